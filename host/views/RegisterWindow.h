// The register window (bar 171): the register table as "Register" and
// "Wert", with the in-place editor over the selected row's value.
#pragma once

#include <QTableView>

#include <memory>

#include "DataWindow.h"

class CInPlaceEdit;
class RegisterModel;

class RegisterListView : public QTableView {
    Q_OBJECT

public:
    RegisterListView(RegisterModel& model, const DataSource& source, QWidget* parent);

    CInPlaceEdit* Editor() { return editor_; }
    int EditedRow() const { return editedRow_; }
    // A click on a row: selects it and opens the editor, or, on the selected
    // row, deselects it.
    void ClickRow(int row);
    void HideEditor();

signals:
    void updateAllRequested();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Commit();
    void PlaceEditor();

    RegisterModel& model_;
    const DataSource& source_;
    CInPlaceEdit* editor_;
    int editedRow_ = -1;
};

class RegisterWindow : public DataWindow {
    Q_OBJECT

public:
    explicit RegisterWindow(const DataSource& source, QWidget* parent = nullptr);
    ~RegisterWindow() override;

    RegisterModel& Model() { return *model_; }
    RegisterListView* List() { return list_; }

protected:
    void DoRefresh(const StoppedProcessor& processor) override;
    QWidget* Content() override;

private:
    std::unique_ptr<RegisterModel> model_;
    RegisterListView* list_;
};

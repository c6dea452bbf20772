// The register window (bar 171): the register table as "Register" and
// "Wert", with the in-place editor over the selected row's value.
#pragma once

#include <QTableView>

#include <memory>

#include "views/DataWindow.h"
#include "views/InPlaceEdit.h"

class RegisterModel;

class RegisterListView : public QTableView, public InPlaceEditing {
    Q_OBJECT

public:
    RegisterListView(RegisterModel& model, const DataSource& source, QWidget* parent);

    int EditedRow() const { return EditRow(); }
    // A click on a row: selects it and opens the editor, or, on the selected
    // row, deselects it.
    void ClickRow(int row);
    // The selection goes with the editor.
    void HideEditor() override;

signals:
    void updateAllRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QRect EditorRect(int row, int column) const override;
    void Commit() override;

    RegisterModel& model_;
    const DataSource& source_;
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

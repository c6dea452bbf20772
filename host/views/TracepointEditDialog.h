// The Tracepoint-Edit dialog (204): the tracepoint's watch expressions, one
// per row with an empty row for a new one, edited in place.
#pragma once

#include <QDialog>

#include <memory>

class CInPlaceEdit;
class CVARNODoc;
class QLabel;
class QPushButton;
class QTableWidget;
class TracepointEditModel;

class TracepointEditDialog : public QDialog {
    Q_OBJECT

public:
    explicit TracepointEditDialog(CVARNODoc& document, QWidget* parent = nullptr);
    ~TracepointEditDialog() override;

    TracepointEditModel& Model() { return *model_; }
    QTableWidget* List() { return list_; }
    CInPlaceEdit* Editor() { return editor_; }
    QLabel* AddressLabel() { return address_; }
    QPushButton* DeleteButton() { return delete_; }

    // A click on a row (-1: outside the rows).
    void ClickRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void accept() override;

private:
    void Show();

    std::unique_ptr<TracepointEditModel> model_;
    QTableWidget* list_;
    CInPlaceEdit* editor_;
    QLabel* address_;
    QPushButton* delete_;
};

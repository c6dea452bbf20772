// The Breakpoints dialog (184): every listed code point, with Delete and
// Toggle on the selected rows. Below the list, the current code
// breakpoint's condition, hit count and log message, checked as they are
// applied.
#pragma once

#include <QDialog>

#include <memory>

class BreakpointsDialogModel;
class CVARNODoc;
class CodePointDisplay;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The 16-pixel images of bitmap 134 the rows show: 1 enabled breakpoint,
// 6 disabled, 11 access break or stimulation point.
QIcon BreakpointIcon(int icon);

class BreakpointsDialog : public QDialog {
    Q_OBJECT

public:
    BreakpointsDialog(CVARNODoc& document, CodePointDisplay& display, QWidget* parent = nullptr);
    ~BreakpointsDialog() override;

    BreakpointsDialogModel& Model() { return *model_; }
    QListWidget* List() { return list_; }
    void Delete();
    void Toggle();
    // The rule fields of the current row, and Apply.
    QLineEdit* ConditionField() { return condition_; }
    QLineEdit* HitCountField() { return hitCount_; }
    QLineEdit* LogMessageField() { return logMessage_; }
    QLabel* HitsLabel() { return hits_; }
    // Why the last Apply was refused; empty after one that was taken.
    QLabel* ReasonLabel() { return reason_; }
    bool ApplyRule();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Show();
    void TakeSelection();
    void ShowRuleOf(int row);

    std::unique_ptr<BreakpointsDialogModel> model_;
    QListWidget* list_;
    QLineEdit* condition_;
    QLineEdit* hitCount_;
    QLineEdit* logMessage_;
    QLabel* hits_;
    QLabel* reason_;
    QPushButton* apply_;
};

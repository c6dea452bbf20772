// The Breakpoints dialog (184): every listed code point, with Delete and
// Toggle on the selected rows.
#pragma once

#include <QDialog>

#include <memory>

class BreakpointsDialogModel;
class CVARNODoc;
class CodePointDisplay;
class QListWidget;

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

private:
    void Show();
    void TakeSelection();

    std::unique_ptr<BreakpointsDialogModel> model_;
    QListWidget* list_;
};

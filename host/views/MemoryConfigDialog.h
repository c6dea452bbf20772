// The "Memory configuration" dialog (214): the processor's memory ranges as
// rows of "typ", "start" and "end", edited in place, applied with "&Set".
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

#include "app/ProcessorEdit.h"

class CInPlaceEdit;
class CProcessor;
class MemoryConfigurationModel;
class QTableWidget;

class MemoryConfigDialog : public QDialog {
    Q_OBJECT

public:
    // Set and Default change nothing while whenStopped gives no processor.
    explicit MemoryConfigDialog(std::function<std::optional<StoppedProcessor>()> whenStopped,
                                QWidget* parent = nullptr);
    ~MemoryConfigDialog() override;

    MemoryConfigurationModel& Model() { return *model_; }
    QTableWidget* List() { return list_; }
    CInPlaceEdit* Editor() { return editor_; }

    // A click on a cell (row -1: outside the rows).
    void ClickCell(int row, int column);
    void Set();
    void Default();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list and the editor as the model has them.
    void Show();
    void TakeEditorText();
    // Enter and Tab in the editor.
    void Return();
    void Tab(bool backward);

    std::unique_ptr<MemoryConfigurationModel> model_;
    QTableWidget* list_;
    CInPlaceEdit* editor_;
};

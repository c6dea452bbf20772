// The Quick Watch dialog (180): one expression shown expanded, recalculated
// on request or added to the Watch window.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "views/DataWindow.h"

class QLabel;
class QLineEdit;
class QuickWatch;
class WatchList;
class WatchListView;

class QuickWatchDialog : public QDialog {
    Q_OBJECT

public:
    // watchList gives the Watch window's list, creating, floating and showing
    // the window when it does not exist yet. Opened only while the processor
    // is stopped: it shows the expression's value at once.
    QuickWatchDialog(const DataSource& source, const StoppedProcessor& processor, const std::string& expression,
                     std::function<WatchList*()> watchList, QWidget* parent = nullptr);
    ~QuickWatchDialog() override;

    QuickWatch& Model() { return *model_; }
    WatchListView* View() { return view_; }
    QLineEdit* ExpressionField() { return field_; }
    QLabel* StatusLine() { return status_; }

    // UpdateAll while the dialog is open.
    void Refresh();
    void Recalculate();
    void AddWatch();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    const DataSource& source_;
    std::unique_ptr<QuickWatch> model_;
    std::function<WatchList*()> watchList_;
    QLineEdit* field_;
    WatchListView* view_;
    QLabel* status_;
    void ShowStatus();
};

// The docking Locals window (bar 191): the variables of the procedure the
// program counter is in.
#pragma once

#include <memory>

#include "views/DataWindow.h"

class LocalsList;
class WatchListView;

class LocalsWindow : public DataWindow {
    Q_OBJECT

public:
    LocalsWindow(const DataSource& source, QWidget* parent = nullptr);
    ~LocalsWindow() override;

    LocalsList& Locals() { return *locals_; }
    WatchListView* View() { return view_; }
    int FirstColumnWidth() const;
    void SetFirstColumnWidth(int width);

protected:
    void DoRefresh(const StoppedProcessor& processor) override;
    QWidget* Content() override;

private:
    std::unique_ptr<LocalsList> locals_;
    WatchListView* view_;
};

// The list logic of the Quick Watch dialog: one expression, shown expanded,
// recalculated on request or handed to the Watch window.
#pragma once

#include <string>

#include "expr/WatchList.h"

class QuickWatch {
public:
    QuickWatch(DebugDatabase& database, const StoppedProcessor& processor, const std::string& expression);

    WatchList& List() { return list_; }
    const std::string& Expression() const { return expression_; }
    // "&Recalculate", and Enter after the edit field was changed.
    void Recalculate(const StoppedProcessor& processor, const std::string& expression);
    // "&Add  Watch": the expression, not expanded, into the Watch window's list.
    void AddWatch(const StoppedProcessor& processor, WatchList& watch) const;

private:
    std::string expression_;
    WatchList list_;
};

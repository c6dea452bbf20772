#include "expr/QuickWatch.h"

QuickWatch::QuickWatch(DebugDatabase& database, const StoppedProcessor& processor, const std::string& expression)
    : expression_(expression), list_(database, false)
{
    list_.AddWatchRow(processor, expression_, true, nullptr, nullptr, WF_HEX);
    list_.SetLastRowNameEditable(false);
    list_.RefreshAll(processor, true);
}

void QuickWatch::Recalculate(const StoppedProcessor& processor, const std::string& expression)
{
    expression_ = expression;
    list_.ClearRows();
    list_.AddWatchRow(processor, expression_, true, nullptr, nullptr, WF_HEX);
    list_.SetLastRowNameEditable(false);
}

void QuickWatch::AddWatch(const StoppedProcessor& processor, WatchList& watch) const
{
    watch.AddWatchRow(processor, expression_, false, nullptr, nullptr, WF_HEX);
}

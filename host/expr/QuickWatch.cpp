#include "QuickWatch.h"

QuickWatch::QuickWatch(DebugDatabase& database, CProcessor* processor, const std::string& expression)
    : expression_(expression), list_(database, processor, false)
{
    list_.AddWatchRow(expression_, true, nullptr, nullptr, WF_HEX);
    list_.SetLastRowNameEditable(false);
    list_.RefreshAll(true);
}

void QuickWatch::Recalculate(const std::string& expression)
{
    expression_ = expression;
    list_.ClearRows();
    list_.AddWatchRow(expression_, true, nullptr, nullptr, WF_HEX);
    list_.SetLastRowNameEditable(false);
}

void QuickWatch::AddWatch(WatchList& watch) const
{
    watch.AddWatchRow(expression_, false, nullptr, nullptr, WF_HEX);
}

#include "expr/QuickWatch.h"

namespace {

// Structures and pointers open expanded; an array, which may run to
// hundreds of rows, opens closed, a click away.
void AddQuickRow(WatchList& list, const StoppedProcessor& processor, const std::string& expression)
{
    const int row = list.AddWatchRow(processor, expression, false, nullptr, nullptr, WF_HEX);
    if (const WatchRow* added = list.Row(row);
        added != nullptr && added->value.type.IsDescriptor() && KindOf(added->value.type) != TK_ARRAY)
        list.ExpandRow(processor, row);
}

}  // namespace

QuickWatch::QuickWatch(DebugDatabase& database, const StoppedProcessor& processor, const std::string& expression)
    : expression_(expression), list_(database, false)
{
    AddQuickRow(list_, processor, expression_);
    list_.SetLastRowNameEditable(false);
    list_.RefreshAll(processor, true);
}

void QuickWatch::Recalculate(const StoppedProcessor& processor, const std::string& expression)
{
    expression_ = expression;
    list_.ClearRows();
    AddQuickRow(list_, processor, expression_);
    list_.SetLastRowNameEditable(false);
}

void QuickWatch::AddWatch(const StoppedProcessor& processor, WatchList& watch) const
{
    watch.AddWatchRow(processor, expression_, false, nullptr, nullptr, WF_HEX);
}

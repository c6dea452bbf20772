#include <gtest/gtest.h>

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <string>
#include <vector>

#include "debuginfo/DebugDatabase.h"
#include "expr/Locals.h"
#include "expr/QuickWatch.h"
#include "expr/WatchList.h"
#include "tests/expr/PluginProcessor.h"
#include "tests/expr/SdccProgram.h"
#include "tests/expr/StoppedRuns.h"
#include "tests/expr/TypedProgram.h"
#include "views/WatchListModel.h"

namespace {

class Watches : public ::testing::Test {
protected:
    void SetUp() override
    {
        cpu = FreshPluginProcessor();
        ASSERT_TRUE(LoadTypedProgram(db, cpu));
        cpu->SetPC(0x100);
        runs.SetProcessor(cpu);
    }
    StoppedProcessor p() const { return runs.Stopped(); }
    std::vector<std::string> Labels(const WatchList& list)
    {
        std::vector<std::string> labels;
        for (int i = 0; i < list.RowCount(); ++i)
            labels.push_back(list.Row(i)->label);
        return labels;
    }
    CProcessor* cpu = nullptr;
    DebugDatabase db;
    StoppedRuns runs;
};

TEST_F(Watches, NewRowFormatsAndFormatChanges)
{
    WatchList list(db, true);
    ASSERT_EQ(list.RowCount(), 1);  // the empty row to type into
    int row = list.AddWatchRow(p(), "c", false, nullptr, nullptr, WF_HEX);
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Row(row)->valueText, "0x41");
    EXPECT_EQ(list.Row(row)->state, WS_VALUE);
    EXPECT_TRUE(list.Row(row)->valueEditable);
    EXPECT_TRUE(list.Row(1)->nameEditable);
    EXPECT_TRUE(list.ValueMenuFor(row).binaryEnabled);
    list.SetRowFormat(p(), row, WF_DECIMAL);
    EXPECT_EQ(list.Row(row)->valueText, "65");
    list.SetRowFormat(p(), row, WF_BINARY);
    EXPECT_EQ(list.Row(row)->valueText, "01000001B");
    EXPECT_FALSE(list.Row(row)->changed);  // a format change is no change of value

    int s = list.AddWatchRow(p(), "name[0]", false, nullptr, nullptr, WF_HEX);
    EXPECT_EQ(list.Row(s)->valueText, "0x4F 'O'");
    EXPECT_EQ(list.EditText(s, WatchList::ColumnValue), "0x4F");
    list.SetRowFormat(p(), s, WF_DECIMAL);
    EXPECT_EQ(list.Row(s)->valueText, "+79");

    // Every integer and bit-field takes every format.
    int i = list.AddWatchRow(p(), "i", false, nullptr, nullptr, WF_HEX);
    EXPECT_TRUE(list.ValueMenuFor(i).binaryEnabled);
    EXPECT_TRUE(list.ValueMenuFor(i).formatsEnabled);
    list.SetRowFormat(p(), i, WF_BINARY);
    EXPECT_EQ(list.Row(i)->valueText, "0001001000110100B");
    int f = list.AddWatchRow(p(), "r.flags", false, nullptr, nullptr, WF_HEX);
    EXPECT_TRUE(list.ValueMenuFor(f).binaryEnabled);
    list.SetRowFormat(p(), f, WF_DECIMAL);
    EXPECT_EQ(list.Row(f)->valueText, "5");
    int fl = list.AddWatchRow(p(), "fl", false, nullptr, nullptr, WF_HEX);
    EXPECT_FALSE(list.ValueMenuFor(fl).binaryEnabled);
    int r = list.AddWatchRow(p(), "r", false, nullptr, nullptr, WF_HEX);
    EXPECT_FALSE(list.ValueMenuFor(r).formatsEnabled);
}

TEST_F(Watches, AddressRowsAndIllegalRows)
{
    WatchList list(db, true);
    WatchListModel model(list);  // the desktop's view of it
    int row = list.AddWatchRow(p(), "&c", false, nullptr, nullptr, WF_HEX);
    EXPECT_EQ(list.Row(row)->valueText, "D: {0x30}");
    EXPECT_EQ(list.Row(row)->expression, "c");
    EXPECT_TRUE(list.Row(row)->address);
    EXPECT_FALSE(list.CanEdit(row, WatchList::ColumnValue));
    EXPECT_FALSE(list.ExpressionMenuFor(row).changeEnabled);
    list.RefreshAll(p(), true);
    EXPECT_EQ(list.Row(row)->valueText, "D: {0x30}");

    int t = list.AddWatchRow(p(), "~c", false, nullptr, nullptr, WF_HEX);
    EXPECT_EQ(list.Row(t)->valueText, "0xFFBE");  // ~ of the int c promotes to
    EXPECT_FALSE(list.Row(t)->valueEditable);

    // Illegal now, legal once the divisor is not 0.
    int d = list.AddWatchRow(p(), "c/bad", false, nullptr, nullptr, WF_HEX);
    EXPECT_EQ(list.Row(d)->valueText, "0x0000");
    PutBytes(cpu, 0x5D, {0}, MS_DATA);
    list.RefreshAll(p(), true);
    EXPECT_EQ(list.Row(d)->valueText, kIllegalExpression);
    EXPECT_EQ(list.Row(d)->state, WS_ILLEGAL);
    // The row's tool tip says why.
    EXPECT_EQ(model.data(model.index(d, WatchList::ColumnValue), Qt::ToolTipRole).toString(), "division by zero");
    PutBytes(cpu, 0x5D, {1}, MS_DATA);
    list.RefreshAll(p(), true);
    EXPECT_EQ(list.Row(d)->valueText, "0x0041");
    EXPECT_FALSE(model.data(model.index(d, WatchList::ColumnValue), Qt::ToolTipRole).isValid());
    EXPECT_EQ(list.Row(d)->state, WS_VALUE);

    int n = list.AddWatchRow(p(), "nothere", false, nullptr, nullptr, WF_HEX);
    EXPECT_EQ(list.Row(n)->valueText, kIllegalExpression);
    EXPECT_EQ(list.Row(n)->state, WS_ILLEGAL);
    EXPECT_FALSE(list.Row(n)->valueEditable);
    EXPECT_EQ(list.Row(n)->reason, "unknown name 'nothere'");
}

TEST_F(Watches, OnlyTheChangedValueIsMarked)
{
    WatchList list(db, true);
    WatchListModel model(list);  // the desktop's view of it
    int c = list.AddWatchRow(p(), "c", false, nullptr, nullptr, WF_HEX);
    int i = list.AddWatchRow(p(), "i", false, nullptr, nullptr, WF_HEX);
    int s = list.AddWatchRow(p(), "name[0]", false, nullptr, nullptr, WF_HEX);
    PutBytes(cpu, 0x30, {0x42}, MS_DATA);
    PutBytes(cpu, 0x35, {'X'}, MS_DATA);  // only the string after name[0]
    list.RefreshAll(p(), true);
    EXPECT_TRUE(list.Row(c)->changed);
    EXPECT_EQ(list.Row(c)->valueText, "0x42");
    EXPECT_FALSE(list.Row(i)->changed);
    EXPECT_FALSE(list.Row(s)->changed);
    EXPECT_EQ(list.Row(s)->valueText, "0x4F 'O'");
    EXPECT_EQ(model.data(model.index(c, 1), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    list.RefreshAll(p(), true);
    EXPECT_FALSE(list.Row(c)->changed);
    EXPECT_FALSE(model.data(model.index(c, 1), Qt::ForegroundRole).isValid());
    PutBytes(cpu, 0x30, {0x43}, MS_DATA);
    list.RefreshAll(p(), false);  // without highlighting the mark is cleared at once
    EXPECT_FALSE(list.Row(c)->changed);
    EXPECT_EQ(list.Row(c)->valueText, "0x43");
}

TEST_F(Watches, StructureMembersInDeclarationOrder)
{
    WatchList list(db, true);
    int r = list.AddWatchRow(p(), "r", true, nullptr, nullptr, WF_HEX);
    EXPECT_EQ(list.Row(r)->expression, "r.");
    EXPECT_EQ(list.Row(r)->state, WS_EXPANDED);
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"r", "v", "next", "in", "flags", "on", ""}));
    EXPECT_EQ(list.Row(1)->expression, "r.v");
    EXPECT_EQ(list.Row(1)->valueText, "0x1234");
    EXPECT_EQ(list.Row(1)->state, WS_CHILD_VALUE);
    EXPECT_TRUE(list.Row(1)->valueEditable);
    EXPECT_EQ(list.Row(3)->expression, "r.in.");
    EXPECT_EQ(list.Row(3)->state, WS_COLLAPSED_CHILD);
    EXPECT_FALSE(list.Row(3)->valueEditable);
    EXPECT_EQ(list.Row(2)->valueText, "->D: 0x50");
    EXPECT_TRUE(list.Row(2)->valueEditable);
    EXPECT_EQ(list.EditText(2, WatchList::ColumnValue), "0x50");
    EXPECT_EQ(list.Row(5)->valueText, "TRUE");
    EXPECT_TRUE(list.Row(5)->lastChild);
    EXPECT_FALSE(list.Row(4)->lastChild);
    EXPECT_EQ(list.Row(5)->level, 1);
    EXPECT_EQ(list.Row(5)->parent, list.Row(0));

    list.ToggleRow(p(), 3);  // r.in
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"r", "v", "next", "in", "c", "d", "flags", "on", ""}));
    EXPECT_EQ(list.Row(4)->expression, "r.in.c");
    EXPECT_EQ(list.Row(4)->level, 2);
    // in is not the last child, so its branch line goes on beside its members.
    EXPECT_EQ(list.RowImages(5), (std::vector<int>{WI_VERTICAL, WI_CORNER, WS_CHILD_VALUE}));
    EXPECT_EQ(list.RowImages(7), (std::vector<int>{WI_CORNER, WS_CHILD_VALUE}));
    EXPECT_EQ(list.RowImages(0), (std::vector<int>{WS_EXPANDED}));

    list.ToggleRow(p(), 2);  // next: a pointer to a structure expands through it
    EXPECT_EQ(list.Row(4)->expression, "(r.next)->d");
    EXPECT_EQ(list.Row(4)->valueText, "0x22");
    list.CollapseRow(0);
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"r", ""}));
    EXPECT_EQ(list.Row(0)->state, WS_COLLAPSED);
    list.RefreshAll(p(), true);
    EXPECT_EQ(list.Row(0)->valueText, "D: {0x40}");
}

TEST_F(Watches, PointersAndArraysExpand)
{
    WatchList list(db, true);
    list.AddWatchRow(p(), "xp", true, nullptr, nullptr, WF_HEX);
    ASSERT_EQ(Labels(list), (std::vector<std::string>{"xp", "*xp", ""}));
    EXPECT_EQ(list.Row(1)->expression, "*(xp)");
    EXPECT_EQ(list.Row(1)->valueText, "0x1234");
    EXPECT_TRUE(list.Row(1)->valueEditable);
    list.AddWatchRow(p(), "pp", true, nullptr, nullptr, WF_HEX);  // a pointer to a pointer
    ASSERT_EQ(list.RowCount(), 5);
    EXPECT_EQ(list.Row(3)->expression, "*(pp)");
    EXPECT_EQ(list.Row(3)->state, WS_COLLAPSED_CHILD);
    list.ToggleRow(p(), 3);
    ASSERT_EQ(list.RowCount(), 6);
    EXPECT_EQ(list.Row(4)->expression, "*(*(pp))");
    EXPECT_EQ(list.Row(4)->valueText, "0x1234");

    WatchList arrays(db, true);
    arrays.AddWatchRow(p(), "a", true, nullptr, nullptr, WF_HEX);
    EXPECT_EQ(Labels(arrays), (std::vector<std::string>{"a", "[0x00]", "[0x01]", "[0x02]", ""}));
    EXPECT_EQ(arrays.Row(2)->valueText, "XD:{0x0048}");
    arrays.ToggleRow(p(), 2);
    ASSERT_EQ(arrays.RowCount(), 9);
    EXPECT_EQ(arrays.Row(5)->expression, "a[0x01][0x02]");
    EXPECT_EQ(arrays.Row(5)->valueText, "0x0102");
    EXPECT_TRUE(arrays.Row(6)->lastChild);

    WatchList big(db, true);
    big.AddWatchRow(p(), "big", true, nullptr, nullptr, WF_HEX);
    ASSERT_EQ(big.RowCount(), 302);
    EXPECT_EQ(big.Row(1)->label, "[0x00]");
    EXPECT_EQ(big.Row(300)->label, "[0x12B]");
    EXPECT_EQ(big.Row(300)->valueText, "0x2B");
    EXPECT_TRUE(big.Row(300)->lastChild);
    EXPECT_FALSE(big.Row(299)->lastChild);

    PutBytes(cpu, 0x602, {4, 0, 0x50}, MS_XDATA);  // recs[0].next into DATA
    PutBytes(cpu, 0x60A, {9}, MS_XDATA);           // recs[1].next of no memory type
    WatchList recs(db, true);
    recs.AddWatchRow(p(), "recs", true, nullptr, nullptr, WF_HEX);
    EXPECT_EQ(recs.Row(1)->expression, "recs[0x00].");
    recs.ToggleRow(p(), 1);
    ASSERT_EQ(recs.RowCount(), 10);
    EXPECT_EQ(recs.Row(2)->expression, "recs[0x00].v");
    EXPECT_EQ(recs.Row(3)->valueText, "->D: 0x50");
    // A member that cannot be evaluated stops the expansion and marks the row.
    recs.ToggleRow(p(), 7);
    EXPECT_EQ(recs.Row(7)->expression, "recs[0x01].");
    EXPECT_EQ(recs.Row(7)->state, WS_ILLEGAL);
    EXPECT_EQ(recs.Row(8)->expression, "recs[0x01].v");
    EXPECT_EQ(recs.Row(9)->expression, "recs[0x02].");
}

TEST_F(Watches, EditingWritesAndReportsIt)
{
    WatchList list(db, true);
    WatchListModel model(list);  // the desktop's view of it
    int written = 0;
    QObject::connect(&model, &WatchListModel::valueWritten, [&] { ++written; });
    int f = list.AddWatchRow(p(), "flag", false, nullptr, nullptr, WF_HEX);
    EXPECT_TRUE(list.CommitValue(p(), f, "FALSE"));
    list.RefreshAll(p(), true);
    EXPECT_EQ(list.Row(f)->valueText, "FALSE");
    EXPECT_FALSE(list.CommitValue(p(), f, "yes"));
    // Qt's own commit writes nothing until it has a way to the stopped processor.
    EXPECT_FALSE(model.setData(model.index(f, 1), QStringLiteral("TRUE")));
    list.SetStoppedSource([this] { return runs.WhenStopped(); });
    EXPECT_TRUE(model.setData(model.index(f, 1), QStringLiteral("TRUE")));
    list.RefreshAll(p(), true);
    EXPECT_EQ(list.Row(f)->valueText, "TRUE");
    EXPECT_EQ(written, 2);

    int a = list.AddWatchRow(p(), "&c", false, nullptr, nullptr, WF_HEX);
    EXPECT_FALSE(list.CommitValue(p(), a, "1"));
    EXPECT_FALSE(model.flags(model.index(a, 1)) & Qt::ItemIsEditable);

    // A new expression on the empty row adds a row; an empty one deletes.
    int last = list.RowCount() - 1;
    EXPECT_TRUE(list.CommitExpression(p(), last, "i"));
    EXPECT_EQ(list.RowCount(), last + 2);
    EXPECT_EQ(list.Row(last)->valueText, "0x1234");
    EXPECT_FALSE(list.CommitExpression(p(), list.RowCount() - 1, ""));
    EXPECT_TRUE(list.CommitExpression(p(), f, ""));
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"&c", "i", ""}));
    EXPECT_TRUE(list.CommitExpression(p(), 0, "r"));
    EXPECT_EQ(list.Row(0)->valueText, "D: {0x40}");
    EXPECT_EQ(list.Row(0)->state, WS_COLLAPSED);
}

TEST_F(Watches, ContextMenusAndSpaceChange)
{
    WatchList list(db, true);
    int i = list.AddWatchRow(p(), "xc", false, nullptr, nullptr, WF_HEX);
    int c = list.AddWatchRow(p(), "c", false, nullptr, nullptr, WF_HEX);
    ASSERT_TRUE(db.extendedDebugSeen);
    WatchList::ExpressionMenu menu = list.ExpressionMenuFor(i);
    EXPECT_EQ(menu.kind, WatchList::ExpressionMenu::WatchMenu);
    EXPECT_TRUE(menu.deleteEnabled);
    EXPECT_EQ(menu.changeText, "Change to PDATA");
    EXPECT_TRUE(menu.changeEnabled);
    EXPECT_FALSE(list.ExpressionMenuFor(c).changeEnabled);
    EXPECT_EQ(list.ExpressionMenuFor(c).changeText, "Change to ");

    ASSERT_TRUE(list.ChangeSpace(i));
    EXPECT_EQ(db.FindSymbol("xc", -1, nullptr)->space, MS_PDATA);
    // PDATA reads go to the XDATA page P2 selects (FFH after reset).
    PutBytes(cpu, 0xFF20, {0xAB}, MS_XDATA);
    list.RefreshAll(p(), true);
    EXPECT_EQ(list.Row(i)->valueText, "0xAB");
    EXPECT_TRUE(list.Row(i)->changed);
    EXPECT_EQ(list.ExpressionMenuFor(i).changeText, "Change to XDATA");
    ASSERT_TRUE(list.ChangeSpace(i));
    EXPECT_EQ(db.FindSymbol("xc", -1, nullptr)->space, MS_XDATA);

    EXPECT_TRUE(list.DeleteWatch(p(), i));
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"c", ""}));
    WatchList locals(db, false);
    locals.AddWatchRow(p(), "c", false, nullptr, nullptr, WF_HEX);
    EXPECT_FALSE(locals.ExpressionMenuFor(0).deleteEnabled);
    EXPECT_FALSE(locals.DeleteWatch(p(), 0));
}

TEST_F(Watches, ViewDataAs)
{
    db.extendedDebugSeen = false;
    WatchList list(db, true);
    int c = list.AddWatchRow(p(), "c", false, nullptr, nullptr, WF_HEX);
    EXPECT_EQ(list.ExpressionMenuFor(c).kind, WatchList::ExpressionMenu::ViewDataAs);
    EXPECT_EQ(list.ViewDataAsCurrent(c), 3);
    // Cancel applies nothing: the symbol keeps its type.
    EXPECT_EQ(db.FindSymbol("c", -1, nullptr)->type.BasicCode(), 3);

    PutBytes(cpu, 0x31, {0}, MS_DATA);
    ASSERT_TRUE(list.ApplyViewDataAs(p(), c, 2));
    EXPECT_EQ(list.Row(c)->valueText, "0x41 'A'");
    ASSERT_TRUE(list.ApplyViewDataAs(p(), c, 5));
    EXPECT_EQ(list.Row(c)->valueText, "0x4100");
    // unsigned char pointer into DATA: the byte at 0x30 is the address.
    ASSERT_TRUE(list.ApplyViewDataAs(p(), c, 3 | 4 << 8));
    EXPECT_EQ(list.ViewDataAsCurrent(c), 3 | 4 << 8);
    EXPECT_EQ(list.Row(c)->state, WS_COLLAPSED);
    EXPECT_EQ(list.Row(c)->valueText, "->D: 0x41");
    list.ToggleRow(p(), c);
    EXPECT_EQ(list.Row(c + 1)->expression, "*(c)");
    EXPECT_EQ(list.Row(c + 1)->valueText, "0x34");  // DATA 0x41 holds r's second byte
    ASSERT_TRUE(list.ApplyViewDataAs(p(), c, 3));
    EXPECT_EQ(list.Row(c)->valueText, "0x41");
    EXPECT_EQ(list.Row(c)->state, WS_VALUE);
    EXPECT_FALSE(list.ApplyViewDataAs(p(), c, 9));
}

TEST_F(Watches, LocalsFollowTheProgramCounter)
{
    LocalsList locals(db);
    locals.RefreshLocals(p());
    WatchList& list = locals.List();
    WatchListModel model(list);  // the desktop's view of it
    // The code label of main is no local.
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Row(0)->label, "count");
    EXPECT_EQ(list.Row(0)->expression, "prog:main:count");
    EXPECT_EQ(list.Row(0)->valueText, "0x05");
    EXPECT_FALSE(list.Row(1)->nameEditable);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Local Variable"));

    cpu->SetPC(0x110);  // same procedure: rows kept, changes marked
    const WatchRow* kept = list.Row(0);
    PutBytes(cpu, 0x70, {6}, MS_DATA);
    locals.RefreshLocals(p());
    EXPECT_EQ(list.Row(0), kept);
    EXPECT_TRUE(list.Row(0)->changed);
    EXPECT_EQ(list.Row(0)->valueText, "0x06");

    cpu->SetPC(0x125);  // another procedure: its own count
    locals.RefreshLocals(p());
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Row(0)->expression, "prog:other:count");
    EXPECT_EQ(list.Row(0)->valueText, "0x09");

    cpu->SetPC(0x5000);  // outside every procedure
    locals.RefreshLocals(p());
    EXPECT_EQ(list.RowCount(), 1);
    EXPECT_EQ(locals.CurrentProcedure(), nullptr);
}

TEST_F(Watches, QuickWatchOpensExpandedAndAddsToTheWatchList)
{
    QuickWatch quick(db, p(), "r");
    WatchList& list = quick.List();
    EXPECT_EQ(list.Row(0)->state, WS_EXPANDED);
    EXPECT_EQ(list.RowCount(), 7);
    EXPECT_FALSE(list.Row(6)->nameEditable);
    EXPECT_FALSE(list.DeleteAllowed());

    quick.Recalculate(p(), "c");
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Row(0)->valueText, "0x41");
    EXPECT_FALSE(list.Row(1)->nameEditable);

    WatchList watch(db, true);
    quick.AddWatch(p(), watch);
    ASSERT_EQ(watch.RowCount(), 2);
    EXPECT_EQ(watch.Row(0)->label, "c");
    quick.Recalculate(p(), "p");
    quick.AddWatch(p(), watch);
    EXPECT_EQ(watch.Row(1)->state, WS_COLLAPSED);  // not expanded there
    EXPECT_TRUE(watch.Row(2)->nameEditable);
}

// An SDCC program's structures expand into their members, and its Locals
// window lists the register variables of the function executing.
TEST(SdccWatches, StructuresExpandAndLocalsReadTheirRegisters)
{
    SdccProgram program("shapes/shapes");
    ASSERT_TRUE(program.RunToLine("geometry", 20));  // return w * kind, first shape
    ASSERT_TRUE(program.RunToLine("geometry", 20));  // the second: shapes[1]
    StoppedRuns runs(program.cpu);
    auto p = [&runs] { return runs.Stopped(); };
    WatchList list(program.db, true);
    list.AddWatchRow(p(), "shapes[1]", true, nullptr, nullptr, WF_HEX);
    std::vector<std::string> labels;
    for (int i = 0; i < list.RowCount(); ++i)
        labels.push_back(list.Row(i)->label);
    EXPECT_EQ(labels, (std::vector<std::string>{"shapes[1]", "kind", "origin", "area", "next", ""}));
    EXPECT_EQ(list.Row(4)->valueText, "->XD:0x0000");  // not linked yet
    EXPECT_EQ(list.Row(1)->valueText, "0x02");
    list.ToggleRow(p(), 2);  // origin
    ASSERT_EQ(list.Row(4)->expression, "shapes[1].origin.y");
    EXPECT_EQ(list.Row(4)->valueText, "0x012C");

    LocalsList locals(program.db);
    locals.RefreshLocals(p());
    ASSERT_NE(locals.CurrentProcedure(), nullptr);
    EXPECT_EQ(locals.CurrentProcedure()->name, "shape_area");
    std::vector<std::string> values;
    for (int i = 0; i + 1 < locals.List().RowCount(); ++i)
        values.push_back(locals.List().Row(i)->label + "=" + locals.List().Row(i)->valueText);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"s=->XD:0x000F", "w=0x0064"}));
}

}  // namespace

// The watch window on a program built with SDCC (tests/fixtures/sdcc).
#include "app/CommandInterpreter.h"
#include "expr/WatchList.h"
#include "tests/expr/SdccProgram.h"
#include "tests/views/StoppedSource.h"
#include "views/InPlaceEdit.h"
#include "views/MemoryModel.h"
#include "views/MemoryWindow.h"
#include "views/WatchWindow.h"

#include <QTest>

namespace {

// Follows one program over two stops and checks which rows are marked as changed, then opens an
// array of structures down to its members and writes a variable through the editor.
TEST(SdccWatchWindow, RunMarksChangesExpandsStructuresAndArraysAndWrites)
{
    SdccProgram program("shapes/shapes");
    ASSERT_TRUE(program.loaded);
    WindowlessRuns runs(program.cpu);
    // No running flag is passed, so this source never reports a run in progress.
    const DataSource source = runs.Source(&program.db);
    WatchList list(program.db, true);
    int cell = list.AddWatchRow(runs.Stopped(), "grid[1][2]", false, nullptr, nullptr, WF_HEX);
    int count = list.AddWatchRow(runs.Stopped(), "shape_count", false, nullptr, nullptr, WF_HEX);
    int shapes = list.AddWatchRow(runs.Stopped(), "shapes", false, nullptr, nullptr, WF_HEX);
    int x = list.AddWatchRow(runs.Stopped(), "x_char", false, nullptr, nullptr, WF_HEX);
    WatchWindow window(list, source);
    window.resize(460, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ASSERT_TRUE(program.RunToLine("shapes", 104));  // fill_grid();
    // Sets the values that the next refresh compares with. The rows were added before the program
    // ran, so without this step a change made during the start-up could be marked as well.
    window.Refresh();
    ASSERT_TRUE(program.RunToLine("shapes", 105));
    window.Refresh();
    EXPECT_EQ(list.Row(cell)->valueText, "0x000C");  // 1 * 10 + 2
    EXPECT_TRUE(list.Row(cell)->changed);
    EXPECT_EQ(list.Row(count)->valueText, "0x03");
    EXPECT_FALSE(list.Row(count)->changed);

    WatchListView* view = window.View();
    // Opening the array inserts its elements right below it, so element 0 is at shapes + 1 and
    // element 2 at shapes + 3.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->BoxRect(shapes).center());
    ASSERT_EQ(list.Row(shapes)->state, WS_EXPANDED);
    ASSERT_EQ(list.Row(shapes + 1)->label, "[0x00]");
    EXPECT_EQ(list.Row(shapes + 3)->label, "[0x02]");
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->BoxRect(shapes + 1).center());
    ASSERT_EQ(list.Row(shapes + 1)->state, WS_EXPANDED_CHILD);
    std::vector<std::string> members;
    // The array is on level 0, its elements on level 1 and their members on level 2, so the loop
    // ends at the row of the next element.
    for (int r = shapes + 2; r < list.RowCount() && list.Row(r)->level == 2; ++r)
        members.push_back(list.Row(r)->label);
    EXPECT_EQ(members, (std::vector<std::string>{"kind", "origin", "area", "next"}));
    EXPECT_EQ(list.Row(shapes + 2)->valueText, "0x01");  // shapes[0].kind

    // The opened rows have pushed x_char down, so its old index is stale. The last row is the
    // empty one for new watches, which puts x_char second from the end.
    x = list.IndexOf(list.Row(list.RowCount() - 2));
    ASSERT_EQ(list.Row(x)->label, "x_char");
    QRect value = view->visualRect(view->model()->index(x, WatchList::ColumnValue));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, value.center());
    ASSERT_TRUE(view->Editor()->isVisible());
    view->Editor()->selectAll();
    QTest::keyClicks(view->Editor(), "0x11");
    QTest::keyClick(view->Editor(), Qt::Key_Return);
    EXPECT_EQ(program.Text("x_char"), "0x11");
}

// SDCC lays the low byte first: a memory window's Short and Long cells read
// as the watch values do, and an edited cell is written back the same way.
TEST(SdccMemoryWindow, ShortAndLongCellsFollowTheProgramsByteOrder)
{
    SdccProgram program("shapes/shapes");
    ASSERT_TRUE(program.loaded);
    WindowlessRuns runs(program.cpu);
    const DataSource source = runs.Source(&program.db);
    ASSERT_TRUE(program.RunToLine("shapes", 104));
    MemoryWindow window(kFirstMemoryWindowId, MWF_LONG, source);
    window.resize(520, 200);
    window.show();
    // The address is given as an expression, and the title names the memory space it lies in.
    ASSERT_TRUE(window.ApplyAddressText("&x_long"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Memory [XDATA]"));
    // The bytes lie in memory as 78 56 34 12; read high byte first, the cell would show 78563412.
    EXPECT_EQ(window.Model().EditText(0, 1), "12345678");
    window.SetFormat(MWF_SHORT);
    ASSERT_TRUE(window.ApplyAddressText("&x_int"));
    EXPECT_EQ(window.Model().EditText(0, 1), "BEEF");
    // Cell text is hexadecimal without a prefix. "1234" has to be stored as 34 12 for the program
    // to read 0x1234.
    ASSERT_TRUE(window.Model().CommitEdit(0, 1, "1234"));
    EXPECT_EQ(program.Text("x_int"), "0x1234");
}

}  // namespace

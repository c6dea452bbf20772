/*
 * Checks the dialog that edits the processor's memory ranges. Clicks and keys go to the table and
 * its in-place editor, and results are read from the table as well as from the processor's own
 * address check. Edits stay in the dialog until Set applies them, which it does only while no run
 * is in progress. Both tests start from the five rows of an unrestricted processor.
 */
#include <QPushButton>
#include <QTableWidget>

#include "app/MemoryConfiguration.h"
#include "tests/views/ViewsTestSupport.h"
#include "views/InPlaceEdit.h"
#include "views/MemoryConfigDialog.h"

namespace {

class MemoryConfigDialogTest : public ViewsTest {
protected:
    void TearDown() override { cpu->AddMemoryRange(-1, 0, 0); }
    // Columns are the space letter, the first address and the last. Each cell must have an item,
    // because the pointer is used unchecked.
    QStringList Row(MemoryConfigDialog& d, int row)
    {
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << d.List()->item(row, c)->text();
        return cells;
    }
    // The rectangle is in viewport coordinates, so the click goes to the viewport and not to the
    // table itself.
    void Click(MemoryConfigDialog& d, int row, int column)
    {
        QRect cell = d.List()->visualItemRect(d.List()->item(row, column));
        QTest::mouseClick(d.List()->viewport(), Qt::LeftButton, {}, cell.center());
    }
};

TEST_F(MemoryConfigDialogTest, FreshProcessorRestrictedAndBackToDefault)
{
    MemoryConfigDialog dialog(source.whenStopped);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Four ranges, one for each space, and an empty row for a new entry.
    ASSERT_EQ(dialog.List()->rowCount(), 5);
    EXPECT_EQ(Row(dialog, 0), (QStringList{"D", "0x00", "0xFF"}));
    EXPECT_EQ(Row(dialog, 1), (QStringList{"C", "0x0000", "0xFFFF"}));
    EXPECT_EQ(Row(dialog, 2), (QStringList{"X", "0x0000", "0xFFFF"}));
    EXPECT_EQ(Row(dialog, 3), (QStringList{"I", "0x00", "0xFF"}));
    EXPECT_EQ(Row(dialog, 4), (QStringList{"", "", ""}));

    Click(dialog, 0, 1);  // the marker row cannot be opened
    EXPECT_FALSE(dialog.Editor()->isVisible());
    Click(dialog, 2, 2);
    ASSERT_TRUE(dialog.Editor()->isVisible());
    EXPECT_EQ(dialog.Editor()->text(), "0xFFFF");
    dialog.Editor()->selectAll();
    QTest::keyClicks(dialog.Editor(), "7FFF");
    QTest::keyClick(dialog.Editor(), Qt::Key_Return);
    EXPECT_FALSE(dialog.Editor()->isVisible());
    running = true;  // a run in progress: Set changes nothing
    dialog.findChild<QPushButton*>("id1111")->click();
    EXPECT_TRUE(cpu->IsAddressAvailable(0x8000, 'X'));
    running = false;
    dialog.findChild<QPushButton*>("id1111")->click();
    // The row is searched by its letter, so the test does not depend on where Set leaves it.
    int x = -1;
    for (int r = 0; r < dialog.List()->rowCount(); ++r)
        if (dialog.List()->item(r, 0)->text() == "X")
            x = r;
    ASSERT_GE(x, 0);
    // Typed as "7FFF", shown as "0x7FFF" once applied. The last address is inclusive: 0x7FFF is
    // still available and 0x8000 is the first that is not.
    EXPECT_EQ(Row(dialog, x), (QStringList{"X", "0x0000", "0x7FFF"}));
    EXPECT_TRUE(cpu->IsAddressAvailable(0x7FFF, 'X'));
    EXPECT_FALSE(cpu->IsAddressAvailable(0x8000, 'X'));

    // Cancel keeps what Set applied; Default brings the five rows back.
    dialog.findChild<QPushButton*>("id2")->click();
    EXPECT_FALSE(cpu->IsAddressAvailable(0x8000, 'X'));
    // Default reaches the processor at once, without a further Set.
    dialog.findChild<QPushButton*>("id1108")->click();
    EXPECT_EQ(dialog.List()->rowCount(), 5);
    EXPECT_TRUE(cpu->IsAddressAvailable(0x8000, 'X'));
}

TEST_F(MemoryConfigDialogTest, TabAndShiftTabWalkTheCellsAndAppendARow)
{
    MemoryConfigDialog dialog(source.whenStopped);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Row 4 is the empty last row, so the three cells typed here make a new range.
    Click(dialog, 4, 0);
    QTest::keyClicks(dialog.Editor(), "X");
    QTest::keyClick(dialog.Editor(), Qt::Key_Tab);
    EXPECT_EQ(dialog.Model().EditCell(), (CellPosition{4, 1}));
    QTest::keyClicks(dialog.Editor(), "0");
    QTest::keyClick(dialog.Editor(), Qt::Key_Tab);
    QTest::keyClicks(dialog.Editor(), "7FFF");
    QTest::keyClick(dialog.Editor(), Qt::Key_Tab);  // from the last cell of a filled last row: a new row
    EXPECT_EQ(dialog.List()->rowCount(), 6);
    EXPECT_EQ(dialog.Model().EditCell(), (CellPosition{5, 0}));
    // The cells keep the text as typed, "0" and not "0x0000", as Set has not run yet.
    EXPECT_EQ(Row(dialog, 4), (QStringList{"X", "0", "7FFF"}));
    QTest::keyClick(dialog.Editor(), Qt::Key_Tab, Qt::ShiftModifier);
    // Stepping back from the first cell of the new row leads to the last cell of the row before.
    EXPECT_EQ(dialog.Model().EditCell(), (CellPosition{4, 2}));
    Click(dialog, 1, 0);
    QTest::keyClick(dialog.Editor(), Qt::Key_Tab, Qt::ShiftModifier);  // back over the marker: stays
    EXPECT_EQ(dialog.Model().EditCell(), (CellPosition{1, 0}));
    // The second X range merges with the full one: nothing is restricted.
    dialog.Set();
    EXPECT_TRUE(cpu->IsAddressAvailable(0x8000, 'X'));
}

}  // namespace

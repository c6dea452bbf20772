/*
 * Checks the watch window and its relatives, the locals window, the quick watch dialog and the
 * dialog for viewing data as another type. A test usually loads a program, fills a WatchList,
 * opens the window over that list and the shared data source, and then clicks, types or steps the
 * processor. Results are read from the list's rows, from processor memory or from the colours the
 * view's model gives out. A value is marked as changed by comparing two refreshes, so the order of
 * run, write and Refresh matters throughout.
 */
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeView>

#include "expr/Locals.h"
#include "expr/QuickWatch.h"
#include "expr/WatchList.h"
#include "tests/views/ViewsTestSupport.h"
#include "views/InPlaceEdit.h"
#include "views/LocalsWindow.h"
#include "views/QuickWatchDialog.h"
#include "views/ViewDataAsDialog.h"
#include "views/WatchWindow.h"

namespace {

class WatchWindowTest : public ViewsTest {
protected:
    void Open(WatchList& list)
    {
        window = std::make_unique<WatchWindow>(list, source);
        window->resize(420, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // As the open window's view draws the list's value cell.
    QColor ValueColor(WatchList&, int row)
    {
        // The colour is asked of the model, not taken from painted pixels. A cell without a colour
        // of its own counts as black.
        QVariant fg = window->View()->model()->index(row, WatchList::ColumnValue).data(Qt::ForegroundRole);
        return fg.isValid() ? fg.value<QBrush>().color() : QColor(Qt::black);
    }
    // Clicks a cell, types text into the editor that opens and presses Enter.
    void EditCell(int row, int column, const QString& text)
    {
        WatchListView* view = window->View();
        // The place is worked out anew for each edit, because adding or opening rows moves the
        // ones below.
        QRect cell = view->visualRect(view->model()->index(row, column));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center() + QPoint(20, 0));
        ASSERT_TRUE(view->Editor()->isVisible());
        // Typed keys then replace the old content instead of being added to it.
        view->Editor()->selectAll();
        QTest::keyClicks(view->Editor(), text);
        QTest::keyClick(view->Editor(), Qt::Key_Return);
    }
    std::unique_ptr<WatchWindow> window;
};

TEST_F(WatchWindowTest, ExampleRunMarksOnlyChangedWatchesRed)
{
    LoadExample();
    WatchList list(db, true);
    int ticks = list.AddWatchRow(runs->Stopped(), "ticks", false, nullptr, nullptr, WF_HEX);
    int slot = list.AddWatchRow(runs->Stopped(), "next_slot", false, nullptr, nullptr, WF_HEX);
    Open(list);
    // Both watches must have a value first. An illegal expression would keep the same text through
    // the run, and the black check on next_slot would then prove nothing.
    ASSERT_NE(list.Row(ticks)->valueText, kIllegalExpression);
    ASSERT_NE(list.Row(slot)->valueText, kIllegalExpression);
    // A run long enough for the timer interrupt to count, far too short for
    // the main loop to move on to its next slot (16 ticks).
    std::string before = list.Row(ticks)->valueText;
    ASSERT_TRUE(Run(4000));
    // The earlier values date from before the run, so this refresh is the one that finds the
    // difference.
    window->Refresh();
    ASSERT_NE(list.Row(ticks)->valueText, before);
    EXPECT_EQ(ValueColor(list, ticks), QColor(Qt::red));
    EXPECT_EQ(ValueColor(list, slot), QColor(Qt::black));
    // A refresh without a run: black again.
    window->Refresh();
    EXPECT_EQ(ValueColor(list, ticks), QColor(Qt::black));
}

// Enter on the empty last row adds the watch and moves the editor to the new
// empty row, so expressions can be typed one after the other.
TEST_F(WatchWindowTest, EnterOnANewWatchMovesToTheNextEmptyRow)
{
    LoadTyped();
    WatchList list(db, true);
    Open(list);
    // A list without watches still has one row, the empty one in which a new expression is typed.
    ASSERT_EQ(list.RowCount(), 1);
    EditCell(0, WatchList::ColumnExpression, QStringLiteral("i"));
    WatchListView* view = window->View();
    ASSERT_EQ(list.RowCount(), 2);
    ASSERT_TRUE(view->Editor()->isVisible());
    EXPECT_EQ(view->EditRow(), 1);
    // The editor is already open on the new row and has no old text, so the keys go straight in
    // without a click.
    QTest::keyClicks(view->Editor(), QStringLiteral("i+1"));
    QTest::keyClick(view->Editor(), Qt::Key_Return);
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.Row(0)->label, "i");
    EXPECT_EQ(list.Row(1)->label, "i+1");
    EXPECT_EQ(view->EditRow(), 2);
    // Enter on the empty row with nothing typed leaves it and closes the editor.
    QTest::keyClick(view->Editor(), Qt::Key_Return);
    EXPECT_EQ(list.RowCount(), 3);
    EXPECT_FALSE(view->Editor()->isVisible());
}

// Covers the two ways an edit can end, written or refused, and the entry of a new watch by mouse
// and keyboard.
TEST_F(WatchWindowTest, EditingAValueWritesMemoryAndAsksForUpdateAll)
{
    LoadTyped();
    WatchList list(db, true);
    int c = list.AddWatchRow(runs->Stopped(), "c", false, nullptr, nullptr, WF_HEX);
    Open(list);
    // Other windows may show the same memory, so a written value has to be announced; one edit
    // gives one signal.
    QSignalSpy updates(window.get(), &DataWindow::updateAllRequested);
    EditCell(c, WatchList::ColumnValue, QStringLiteral("0x7E"));
    // The variable c is the byte at DATA address 0x30, so the write is checked in the processor
    // and not just in the row.
    EXPECT_EQ(ReadByte(0x30, MS_DATA), 0x7Eu);
    EXPECT_EQ(updates.count(), 1);
    EXPECT_FALSE(window->View()->Editor()->isVisible());

    // A text that does not parse writes nothing.
    EditCell(c, WatchList::ColumnValue, QStringLiteral("zz"));
    EXPECT_EQ(ReadByte(0x30, MS_DATA), 0x7Eu);

    // Typing into the empty last row adds a watch and a new empty row.
    EditCell(list.RowCount() - 1, WatchList::ColumnExpression, QStringLiteral("i"));
    ASSERT_EQ(list.RowCount(), 3);
    EXPECT_EQ(list.Row(1)->valueText, "0x1234");
}

// Opening a row inserts its children directly below it, so the index of a later row is out of date
// after each click and the expected counts build on one another.
TEST_F(WatchWindowTest, ClickingTheBoxExpandsStructuresAndArrays)
{
    LoadTyped();
    WatchList list(db, true);
    int r = list.AddWatchRow(runs->Stopped(), "r", false, nullptr, nullptr, WF_HEX);
    int a = list.AddWatchRow(runs->Stopped(), "name", false, nullptr, nullptr, WF_HEX);
    Open(list);
    WatchListView* view = window->View();
    ASSERT_EQ(list.Row(r)->state, WS_COLLAPSED);
    // The box has its own click area: hitting it opens or closes the row and must not start an
    // edit.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->BoxRect(r).center());
    EXPECT_EQ(list.Row(r)->state, WS_EXPANDED);
    EXPECT_EQ(list.RowCount(), 3 + 5);  // five members
    EXPECT_FALSE(view->Editor()->isVisible());
    // The five member rows moved "name" from index 1 to 1 + 5 = 6.
    a = list.IndexOf(list.Row(a + 5));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->BoxRect(a).center());
    // Three rows at the start (r, name and the empty one), five members and four array elements
    // make 12.
    ASSERT_EQ(list.RowCount(), 3 + 5 + 4);
    EXPECT_EQ(list.Row(a + 1)->label, "[0x00]");
    // Only the first four characters are compared, which leaves open what follows the number.
    EXPECT_EQ(list.Row(a + 1)->valueText.substr(0, 4), "0x4F");
    // The member rows are drawn one level in, the last with a corner.
    EXPECT_EQ(list.RowImages(a + 4), (std::vector<int>{WI_CORNER, WS_CHILD_VALUE}));
    // Closing r takes away its five members, 12 - 5 = 7, while the array below stays open.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->BoxRect(r).center());
    EXPECT_EQ(list.RowCount(), 3 + 4);
}

TEST_F(WatchWindowTest, ContextMenusCarryTheirCommands)
{
    LoadTyped();
    WatchList list(db, true);
    int c = list.AddWatchRow(runs->Stopped(), "c", false, nullptr, nullptr, WF_HEX);
    int r = list.AddWatchRow(runs->Stopped(), "r", false, nullptr, nullptr, WF_HEX);
    Open(list);
    // The menu is built for a given cell and handed over to the caller, so its actions can be
    // triggered without popping it up.
    std::unique_ptr<QMenu> menu(window->View()->ContextMenuFor(c, WatchList::ColumnValue));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    EXPECT_EQ(texts, (QStringList{"Decimal", "Hexadecimal", "Binary", "Float Window", "Dock Window"}));
    EXPECT_NE(menu->findChild<QAction*>("id32837"), nullptr);
    // The third action is Binary. The value 0x41 is 64 + 1 and so reads 01000001B.
    menu->actions().at(2)->trigger();
    EXPECT_EQ(list.Row(c)->valueText, "01000001B");

    std::unique_ptr<QMenu> structure(window->View()->ContextMenuFor(r, WatchList::ColumnValue));
    EXPECT_FALSE(structure->actions().at(0)->isEnabled());  // no formats for a structure

    // The typed program has extended debug information: "Delete Watch".
    std::unique_ptr<QMenu> expression(window->View()->ContextMenuFor(c, WatchList::ColumnExpression));
    ASSERT_NE(expression, nullptr);
    EXPECT_EQ(expression->actions().at(0)->text(), "Delete Watch");
    EXPECT_FALSE(expression->actions().at(1)->isEnabled());  // DATA: no "Change to "
    // This comes last because it removes the row at c: r moves up to index 0, and with the empty
    // row two rows remain.
    expression->actions().at(0)->trigger();
    EXPECT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Row(0)->label, "r");
}

// Goes through the states a window can be in when the processor stops: visible, with an open
// editor, and hidden.
TEST_F(WatchWindowTest, DuringARunNothingIsReadAndTheStopRefreshesOnce)
{
    LoadTyped();
    WatchList list(db, true);
    int c = list.AddWatchRow(runs->Stopped(), "c", false, nullptr, nullptr, WF_HEX);
    Open(list);
    running = true;
    // The byte changes behind the window's back, so a read during the run would show up as 0x55.
    WriteByte(0x30, 0x55, MS_DATA);
    window->Refresh();
    EXPECT_EQ(list.Row(c)->valueText, "0x41");  // the last value stays
    EXPECT_FALSE(window->View()->isEnabled());
    const int last = list.RowCount() - 1;
    // Both editable places are tried: the value of an existing watch and the expression of the
    // empty row.
    for (int column : {int(WatchList::ColumnValue), int(WatchList::ColumnExpression)})
        EXPECT_FALSE(window->View()->BeginEdit(column == WatchList::ColumnValue ? c : last, column)) << column;
    running = false;
    window->Refresh();
    EXPECT_EQ(list.Row(c)->valueText, "0x55");
    EXPECT_TRUE(window->View()->isEnabled());
    // The comparison is with the last value shown, 0x41, although a refresh took place during the
    // run.
    EXPECT_EQ(ValueColor(list, c), QColor(Qt::red));

    // An expression typed before the run and entered during it waits in the
    // editor; it is evaluated when entered after the stop.
    WatchListView* view = window->View();
    ASSERT_TRUE(view->BeginEdit(list.RowCount() - 1, WatchList::ColumnExpression));
    QTest::keyClicks(view->Editor(), "c");
    running = true;
    // Entering during the run neither adds a row nor drops the text. The second Enter, after the
    // stop, uses the same text without typing it again.
    QTest::keyClick(view->Editor(), Qt::Key_Return);
    EXPECT_TRUE(view->Editor()->isVisible());
    EXPECT_EQ(list.RowCount(), 2);
    running = false;
    QTest::keyClick(view->Editor(), Qt::Key_Return);
    ASSERT_EQ(list.RowCount(), 3);
    // The new watch is a second row for c and shows the byte as it is now.
    EXPECT_EQ(list.Row(1)->valueText, "0x55");

    // Hidden at the stop: refreshed when shown.
    window->hide();
    WriteByte(0x30, 0x56, MS_DATA);
    // A hidden window does not read, so the row keeps 0x55. Showing the window catches up without
    // another call to Refresh.
    window->Refresh();
    EXPECT_EQ(list.Row(c)->valueText, "0x55");
    window->show();
    EXPECT_EQ(list.Row(c)->valueText, "0x56");
}

// The choice packs two numbers: the type in the low eight bits and, for a pointer, the memory
// space above them. Type 3 with space 2 gives 3 + 512 = 515; without a pointer the upper part is 0
// and the choice is just 3.
TEST_F(WatchWindowTest, ViewDataAsDialogShowsAndReturnsTheChoice)
{
    ViewDataAsDialog plain(3, nullptr);
    EXPECT_EQ(plain.Choice(), 3);
    // The spaces can be chosen only while the pointer box is checked.
    EXPECT_FALSE(plain.Spaces()->button(2)->isEnabled());
    plain.PointerBox()->setChecked(true);
    EXPECT_TRUE(plain.Spaces()->button(5)->isChecked());  // checking selects CODE
    plain.Spaces()->button(2)->setChecked(true);
    EXPECT_EQ(plain.Choice(), 3 | (2 << 8));
    plain.PointerBox()->setChecked(false);
    // A button group reports -1 when none of its buttons is checked, so unchecking the box also
    // drops the space.
    EXPECT_EQ(plain.Spaces()->checkedId(), -1);
    EXPECT_EQ(plain.Choice(), 3);

    // The way back: a space above the low eight bits checks the pointer box, and both numbers find
    // their buttons.
    ViewDataAsDialog pointer(5 | (4 << 8), nullptr);
    EXPECT_TRUE(pointer.PointerBox()->isChecked());
    EXPECT_TRUE(pointer.Spaces()->button(4)->isChecked());
    EXPECT_TRUE(pointer.Types()->button(5)->isChecked());
}

TEST_F(WatchWindowTest, LocalsFollowTheProgramCounter)
{
    LoadTyped();
    LocalsWindow locals(source);
    locals.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&locals));
    // The same list is refilled by each refresh, so this reference stays good for the whole test.
    WatchList& list = locals.Locals().List();
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Row(0)->label, "count");
    EXPECT_EQ(locals.View()->model()->headerData(0, Qt::Horizontal).toString(), "Local Variable");
    // Another address needs a Refresh before the rows follow the program counter.
    cpu->SetPC(0x120);
    locals.Refresh();
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Row(0)->valueText, "0x09");
    cpu->SetPC(0x800);  // no procedure
    locals.Refresh();
    // Outside a procedure there are no variables, and one row is left instead of two.
    EXPECT_EQ(list.RowCount(), 1);
}

TEST_F(WatchWindowTest, QuickWatchRecalculatesOnEnterAndAddsToTheWatchWindow)
{
    LoadTyped();
    WatchList watch(db, true);
    int asked = 0;
    // The dialog gets a function, not the list, and calls it when a watch is to be added. The
    // function holds references to asked and watch, which are declared first and so outlive the
    // dialog.
    QuickWatchDialog dialog(source, runs->Stopped(), "r", [&] {
        ++asked;
        return &watch;
    });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    WatchList& list = dialog.Model().List();
    // A structure given at the start is opened at once.
    EXPECT_EQ(list.Row(0)->state, WS_EXPANDED);
    EXPECT_EQ(dialog.View()->palette().color(QPalette::Base), QColor(0xE0, 0xE0, 0xE0));
    // Enter without a change does nothing and never closes the dialog.
    QTest::keyClick(dialog.ExpressionField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    dialog.ExpressionField()->selectAll();
    QTest::keyClicks(dialog.ExpressionField(), "c");
    QTest::keyClick(dialog.ExpressionField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Row(0)->valueText, "0x41");
    // The dialog shows one expression, taken from its own field, so the last row accepts no new
    // one as it would in the watch window.
    EXPECT_FALSE(list.CanEdit(1, WatchList::ColumnExpression));
    // The status line says why an expression has no value, and clears.
    QLabel* status = dialog.findChild<QLabel*>("id1030");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), "");
    dialog.ExpressionField()->selectAll();
    // c is 0x41, so the divisor is 0x41 - 0x41 = 0.
    QTest::keyClicks(dialog.ExpressionField(), "c / (c - 0x41)");
    QTest::keyClick(dialog.ExpressionField(), Qt::Key_Return);
    EXPECT_EQ(list.Row(0)->valueText, "illegal expression");
    EXPECT_EQ(status->text(), "division by zero");
    dialog.ExpressionField()->selectAll();
    QTest::keyClicks(dialog.ExpressionField(), "c");
    QTest::keyClick(dialog.ExpressionField(), Qt::Key_Return);
    EXPECT_EQ(status->text(), "");
    // The first click that needs the watch list: the function has been called once by now, and the
    // list holds the current expression "c" plus its empty row.
    dialog.findChild<QPushButton*>("id1025")->click();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(watch.RowCount(), 2);
    EXPECT_EQ(watch.Row(0)->label, "c");
    dialog.findChild<QPushButton*>("id1029")->click();
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace

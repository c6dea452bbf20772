#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>

#include <memory>

#include "app/AppMessages.h"
#include "app/CommandInterpreter.h"
#include "tests/views/ViewsTestSupport.h"
#include "views/InPlaceEdit.h"
#include "views/MemoryModel.h"
#include "views/MemoryWindow.h"

namespace {

// Keeps the text of each box and answers Ok at once, so a test never waits for a user.
class RecordingBoxes : public AppMessages {
public:
    std::vector<std::string> texts;
    BoxAnswer ShowMessage(const std::string& text, const std::string&, BoxIcon, BoxButtons) override
    {
        texts.push_back(text);
        return BoxAnswer::Ok;
    }
};

class MemoryWindowTest : public ViewsTest {
protected:
    // Waits until the window is exposed, because the cell rectangles used for clicking need a
    // finished layout. An empty address leaves the window at its initial start. A failed assertion
    // in here leaves this helper, not the calling test.
    void Open(const std::string& address, int format = MWF_BYTE)
    {
        window = std::make_unique<MemoryWindow>(kFirstMemoryWindowId, format, source);
        window->resize(520, 260);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (!address.empty()) {
            ASSERT_TRUE(window->ApplyAddressText(address));
        }
    }
    // Enters the text key by key and confirms with Return, so the field's own handling is tested
    // as well; Open applies its address directly.
    void TypeAddress(const QString& text)
    {
        window->AddressField()->selectAll();
        QTest::keyClicks(window->AddressField(), text);
        QTest::keyClick(window->AddressField(), Qt::Key_Return);
    }
    // Column 0 holds the row's address and the data begins in column 1. In byte format, column 5
    // of the first row is therefore the start address plus 4.
    void ClickCell(int row, int column)
    {
        MemoryListView* list = window->List();
        QRect cell = list->visualRect(list->model()->index(row, column));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }
    MemoryModel& Model() { return window->Model(); }
    CInPlaceEdit* Editor() { return window->List()->Editor(); }
    std::unique_ptr<MemoryWindow> window;
};

TEST_F(MemoryWindowTest, AddressFieldTakesNumbersSpacesAndExpressions)
{
    LoadTyped();
    Open("");
    struct Case {
        const char* typed;
        const char* field;
        uint32_t start;
        int32_t space;
    };
    const Case cases[] = {
        {"20", "0x0014", 0x14, 0},             // decimal digits
        {"0x20", "0x0020", 0x20, 0},           // hexadecimal
        {"0x20 /d", "0x20 /d", 0x20, 'd'},     // two digits for data memory
        {"0x100/x", "0x0100 /x", 0x100, 'x'},  // typed without the blank
        {"ff", "0x00FF", 0xFF, 0},             // letters A-F are a number
    };
    for (const Case& c : cases) {
        TypeAddress(c.typed);
        EXPECT_EQ(window->AddressField()->text().toStdString(), c.field) << c.typed;
        EXPECT_EQ(Model().Start(), c.start) << c.typed;
        EXPECT_EQ(Model().Space(), c.space) << c.typed;
        EXPECT_FALSE(Model().ExpressionMode());
    }
    // Neither a number nor an expression: the window stays.
    TypeAddress("nosuch+");
    EXPECT_EQ(Model().Start(), 0xFFu);
    EXPECT_EQ(Model().Space(), 0);

    // An expression follows its value at each refresh.
    TypeAddress("&c");
    EXPECT_TRUE(Model().ExpressionMode());
    EXPECT_EQ(window->AddressField()->text(), "&c");
    EXPECT_EQ(Model().Start(), 0x30u);
    EXPECT_EQ(Model().Space(), 'd');
    EXPECT_EQ(Model().CellText(0, 1), "u41");
    TypeAddress("p");  // a pointer's value: where it points
    EXPECT_EQ(Model().Start(), 0x40u);
    WriteByte(0x38, 0x50, MS_DATA);
    window->Refresh();
    EXPECT_EQ(Model().Start(), 0x50u);
}

TEST_F(MemoryWindowTest, FormatsAndCellsAddressing)
{
    LoadTyped();
    Open("0x100 /x");
    EXPECT_EQ(Model().CellText(0, 1), "u12");  // int i = 0x1234, high byte first
    EXPECT_EQ(Model().data(Model().index(0, 0)).toString(), "0x0100");
    window->SetFormat(MWF_SHORT);
    EXPECT_EQ(Model().CellText(0, 1), "u1234");
    // Short cells take two bytes: column 2 is one cell past the start, so 0x100 + 1 * 2 = 0x102.
    EXPECT_EQ(Model().CellAddress(0, 2), 0x102u);
    window->SetFormat(MWF_LONG);
    // The state prefix and eight hexadecimal digits for four bytes make nine characters.
    EXPECT_EQ(Model().CellText(0, 1).size(), 9u);
    window->ApplyAddressText("0x34 /d");
    window->SetFormat(MWF_ASCII);
    EXPECT_EQ(Model().CellText(0, 1), "uO");
    EXPECT_EQ(Model().CellText(0, 2), "uK");
    EXPECT_EQ(Model().CellText(0, 3), "u.");
    EXPECT_EQ(Model().ToolTip(0, 1), "O=0x4F");
    // During a run the tip is asked for too: it tells the value shown, read
    // before the run, not what the running program has written since.
    running = true;
    WriteByte(0x34, 'P', MS_DATA);
    EXPECT_EQ(Model().ToolTip(0, 1), "O=0x4F");
    running = false;
    // Puts the original byte back, so that the byte-format tip below shows 0x4F, which is 79 and
    // 'O'.
    WriteByte(0x34, 'O', MS_DATA);
    window->SetFormat(MWF_BYTE);
    EXPECT_EQ(Model().ToolTip(0, 1), "0x4F=79='O'");
    // The columns follow the width; the rows stop at the space's end.
    int wide = Model().Columns();
    window->resize(300, 260);
    // The column count follows the resize event, which has to be delivered before it is read.
    QApplication::processEvents();
    EXPECT_LT(Model().Columns(), wide);
    // Every column is inside the list, none cut at its right edge.
    MemoryListView* list = window->List();
    // Columns() counts the data columns and, as column 0 is the address, is also the index of the
    // last one. Its left position plus its width is the right edge of the table.
    EXPECT_LE(list->columnViewportPosition(Model().Columns()) + list->columnWidth(Model().Columns()),
              list->viewport()->width());
    window->ApplyAddressText("0xF8 /d");
    // From 0xF8 to 0xFF there are 8 bytes: with 8 columns 7 / 8 + 1 gives one row, with 4 columns
    // 7 / 4 + 1 gives two.
    EXPECT_LE(Model().RowCount(), (0xFF - 0xF8) / Model().Columns() + 1);
}

// Rows hold 16 or 8 bytes whatever the width, fewer only when 8 do not fit;
// hexadecimal formats leave room for the character column.
TEST(MemoryRowWidth, SixteenOrEightBytesARow)
{
    struct Case {
        int format, width, columns;
    } cases[] = {
        {MWF_BYTE, 200, 16},
        {MWF_BYTE, 8 + 16 * 3 + 17, 16},
        {MWF_BYTE, 8 + 16 * 3 + 16, 8},
        {MWF_BYTE, 60, 8},
        {MWF_BYTE, 41, 8},
        {MWF_BYTE, 40, 4},
        {MWF_SHORT, 200, 8},
        {MWF_SHORT, 50, 4},
        {MWF_LONG, 200, 4},
        {MWF_LONG, 40, 2},
        {MWF_ASCII, 200, 64},
        {MWF_ASCII, 40, 32},
        {MWF_BYTE, 5, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemoryModel::ColumnsForWidth(c.format, 0xFFFF, c.width), c.columns) << c.format << " at " << c.width;
}

// Beside the hexadecimal bytes a column shows them as characters; the title
// names the space; the view stops at the space's end rather than wrapping.
TEST_F(MemoryWindowTest, CharacterColumnSpaceTitleAndNoWrap)
{
    LoadTyped();
    Open("0x34 /d");
    const int bytes = Model().Columns() * Model().BytesPerCell();
    EXPECT_TRUE(bytes == 8 || bytes == 16) << bytes;
    ASSERT_TRUE(Model().HasCharacterColumn());
    EXPECT_EQ(Model().columnCount(), Model().Columns() + 2);
    const QString characters = Model().data(Model().index(0, Model().CharacterColumn())).toString();
    EXPECT_EQ(characters.size(), bytes);
    EXPECT_TRUE(characters.startsWith(QStringLiteral("OK."))) << characters.toStdString();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Memory [DATA]"));
    window->SetFormat(MWF_SHORT);
    EXPECT_EQ(Model().data(Model().index(0, Model().CharacterColumn())).toString(), characters);
    window->ApplyAddressText("0x100 /x");
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Memory [XDATA]"));

    window->SetFormat(MWF_ASCII);
    EXPECT_FALSE(Model().HasCharacterColumn());
    window->ApplyAddressText("0xF8 /d");
    // The row ends at 0xFF: what lies past it is empty, not 0x00 again.
    ASSERT_GT(Model().Columns(), 8);
    EXPECT_EQ(Model().RowCount(), 1);
    EXPECT_NE(Model().EditText(0, 8), "  ");
    EXPECT_EQ(Model().EditText(0, 9), "  ");
}

TEST_F(MemoryWindowTest, EditingACellWritesItsBytesOnly)
{
    LoadTyped();
    Open("0x30 /d");
    QSignalSpy updates(window->List(), &MemoryListView::updateAllRequested);
    uint32_t next = ReadByte(0x31, MS_DATA);
    ClickCell(0, 1);
    ASSERT_TRUE(Editor()->isVisible());
    EXPECT_EQ(Editor()->text(), "41");
    Editor()->selectAll();
    QTest::keyClicks(Editor(), "1FF");
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(ReadByte(0x30, MS_DATA), 0xFFu);  // the low byte of the value
    EXPECT_EQ(ReadByte(0x31, MS_DATA), next);   // untouched
    EXPECT_EQ(updates.count(), 1);
    EXPECT_FALSE(Editor()->isVisible());

    // Not hexadecimal, or unmodified: nothing is written.
    ClickCell(0, 2);
    Editor()->selectAll();
    QTest::keyClicks(Editor(), "xy");
    QTest::keyClick(Editor(), Qt::Key_Return);
    ClickCell(0, 2);
    QTest::keyClick(Editor(), Qt::Key_Return);
    EXPECT_EQ(ReadByte(0x31, MS_DATA), next);
    EXPECT_EQ(updates.count(), 1);

    // The arrows move the editor without writing; left from column 1 goes
    // to the end of the row before.
    ClickCell(1, 1);
    QTest::keyClick(Editor(), Qt::Key_Left);
    EXPECT_EQ(window->List()->EditRow(), 0);
    EXPECT_EQ(window->List()->EditColumn(), Model().Columns());
    QTest::keyClick(Editor(), Qt::Key_Right);
    EXPECT_EQ(window->List()->EditRow(), 1);
    EXPECT_EQ(window->List()->EditColumn(), 1);
    // Down from the last row appends a row and keeps the editor on it. In
    // the code space, so that the appended row stays inside the space
    // whatever number of rows and columns the font lets the window show.
    ASSERT_TRUE(window->ApplyAddressText("0x30"));
    int rows = Model().RowCount();
    ClickCell(rows - 1, 1);
    QTest::keyClick(Editor(), Qt::Key_Down);
    EXPECT_EQ(Model().RowCount(), rows + 1);
    EXPECT_EQ(window->List()->EditRow(), rows);
    EXPECT_EQ(Model().CellAddress(rows, 1), 0x30u + uint32_t(rows * Model().Columns()));
    // A click on the address column hides the editor.
    ClickCell(1, 0);
    EXPECT_FALSE(Editor()->isVisible());
}

TEST_F(MemoryWindowTest, ChangedCellsAreRedForOneRefresh)
{
    LoadTyped();
    Open("0x30 /d");
    WriteByte(0x31, 0x12, MS_DATA);
    window->Refresh();
    EXPECT_EQ(Model().CellText(0, 2), "c12");
    EXPECT_EQ(Model().data(Model().index(0, 2), Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    EXPECT_EQ(Model().CellText(0, 1), "u41");
    // This refresh compares with the reading of the one before, which already held 0x12, so the
    // mark goes away.
    window->Refresh();
    EXPECT_EQ(Model().CellText(0, 2), "u12");
    // During a run nothing is read; the stop's refresh catches up.
    running = true;
    WriteByte(0x31, 0x13, MS_DATA);
    window->Refresh();
    EXPECT_EQ(Model().CellText(0, 2), "u12");
    EXPECT_FALSE(window->List()->isEnabled());
    running = false;
    window->Refresh();
    // The refresh during the run did not replace the old reading, so the comparison is still with
    // 0x12 and the change is noticed.
    EXPECT_EQ(Model().CellText(0, 2), "c13");
}

TEST_F(MemoryWindowTest, PasteWritesBytesOrText)
{
    LoadTyped();
    Open("0x100 /x");
    // The bytes just behind each of the two pastes, read first to show that neither writes too
    // far.
    uint32_t after = ReadByte(0x103, MS_XDATA), stop = ReadByte(0x106, MS_XDATA);
    QApplication::clipboard()->setText("41 42 43");
    window->List()->setFocus();
    // No cell is being edited, so the list takes the key itself and pastes from the window's start
    // address.
    QTest::keyClick(window->List(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ReadByte(0x100, MS_XDATA), 0x41u);
    EXPECT_EQ(ReadByte(0x101, MS_XDATA), 0x42u);
    EXPECT_EQ(ReadByte(0x102, MS_XDATA), 0x43u);
    EXPECT_EQ(ReadByte(0x103, MS_XDATA), after);
    // Pasted into the edited cell: from that cell on; an invalid group ends it.
    QApplication::clipboard()->setText("01 02 zz 04");
    // Column 5 is address 0x104. The groups 01 and 02 are written there and at 0x105; zz stops the
    // paste, so 04 is not written either.
    ClickCell(0, 5);
    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_EQ(ReadByte(0x104, MS_XDATA), 0x01u);
    EXPECT_EQ(ReadByte(0x105, MS_XDATA), 0x02u);
    EXPECT_EQ(ReadByte(0x106, MS_XDATA), stop);
    // ASCII: the characters and a zero byte.
    window->SetFormat(MWF_ASCII);
    QApplication::clipboard()->setText("ABC");
    window->List()->PasteAtStart();
    EXPECT_EQ(ReadByte(0x100, MS_XDATA), 0x41u);
    EXPECT_EQ(ReadByte(0x102, MS_XDATA), 0x43u);
    // The terminating zero lands on 0x103, behind the three characters.
    EXPECT_EQ(ReadByte(0x103, MS_XDATA), 0x00u);
    // Short format writes nothing, and the menu greys Paste.
    window->SetFormat(MWF_SHORT);
    std::unique_ptr<QMenu> menu(window->List()->BuildContextMenu());
    EXPECT_FALSE(menu->findChild<QAction*>("id32856")->isEnabled());
    EXPECT_TRUE(menu->findChild<QAction*>("id32833")->isChecked());
    // The returned count is 0 even when the model is called directly, so the refusal does not rest
    // on the greyed menu entry.
    EXPECT_EQ(Model().PasteText(0x100, "99 99"), 0);
}

TEST_F(MemoryWindowTest, CtrlRAndCtrlWToggleAccessBreaksShownOrange)
{
    LoadTyped();
    Open("0x30 /d");
    ClickCell(0, 3);
    QTest::keyClick(Editor(), Qt::Key_R, Qt::ControlModifier);
    // Column 3 is address 0x32. The mask leaves out the other flags, so just the read and write
    // breaks are compared.
    EXPECT_EQ(cpu->GetRawFlags(0x32, 'd') & (CPF_READ | CPF_WRITE), CPF_READ);
    // The shortcut closes the editor, which is why a cell is clicked again before each further
    // key.
    EXPECT_FALSE(Editor()->isVisible());
    EXPECT_EQ(Model().data(Model().index(0, 3), Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 192, 0));
    ClickCell(0, 3);
    std::unique_ptr<QMenu> menu(Editor()->BuildContextMenu());
    EXPECT_TRUE(menu->findChild<QAction*>("id33040")->isChecked());
    EXPECT_FALSE(menu->findChild<QAction*>("id33041")->isChecked());
    QTest::keyClick(Editor(), Qt::Key_W, Qt::ControlModifier);
    // Toggling the write break leaves the read break set; the two are independent bits.
    EXPECT_EQ(cpu->GetRawFlags(0x32, 'd') & (CPF_READ | CPF_WRITE), CPF_READ | CPF_WRITE);
    ClickCell(0, 3);
    QTest::keyClick(Editor(), Qt::Key_R, Qt::ControlModifier);
    ClickCell(0, 3);
    QTest::keyClick(Editor(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(cpu->GetRawFlags(0x32, 'd') & (CPF_READ | CPF_WRITE), 0);
    // With both breaks off the model gives no background at all, so the cell is painted in the
    // normal colour.
    EXPECT_FALSE(Model().data(Model().index(0, 3), Qt::BackgroundRole).isValid());
}

TEST_F(MemoryWindowTest, TenWindowsAtMostAndClosedNumbersAreReused)
{
    LoadTyped();
    RecordingBoxes boxes;
    // The callback shows each new window. That matters because a hidden window counts as closed at
    // the next refresh.
    MemoryWindows windows(source, boxes, [](MemoryWindow* w) { w->show(); }, {});
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(windows.Create(-1, MWF_BYTE, "0x30 /d"), nullptr);
    // The eleventh request gives null and one message box; the ten existing windows keep the
    // numbers 193 to 202.
    EXPECT_EQ(windows.Create(-1, MWF_BYTE, "0"), nullptr);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Only 10 memory windows are possible !"});
    EXPECT_EQ(windows.Ids().front(), 193);
    EXPECT_EQ(windows.Ids().back(), 202);
    windows.List()[3]->hide();  // the user closed number 196
    // Drops the hidden window and returns how many are left, which frees number 196 for the next
    // Create.
    EXPECT_EQ(windows.RefreshMemoryWindows(nullptr, false), 9);
    MemoryWindow* again = windows.Create(-1, MWF_SHORT, "0x100 /x");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Number(), 196);
    EXPECT_EQ(again->objectName(), "id196");
    EXPECT_EQ(again->Model().Format(), MWF_SHORT);
}

}  // namespace

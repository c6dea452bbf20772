/*
 * Drives a register window with simulated clicks and keys and checks both ends of an edit: the
 * processor's memory and the text the model shows. The fixture builds the window over the base
 * class's data source, finds rows by name and types through the in-place editor. A byte written
 * straight to the processor reaches an open window through Refresh, so the tests write, refresh
 * and then compare. The running flag, which the source reads too, stands for a run in progress.
 * The literal parser is tested by itself, without a window.
 */
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>

#include <cstring>
#include <memory>

#include "tests/views/ViewsTestSupport.h"
#include "views/InPlaceEdit.h"
#include "views/RegisterModel.h"
#include "views/RegisterWindow.h"

namespace {

class RegisterWindowTest : public ViewsTest {
protected:
    void Open()
    {
        // Bytes written before Open are in the first display; bytes written later need a Refresh.
        window = std::make_unique<RegisterWindow>(source);
        window->resize(220, 420);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    int RowOf(const std::string& name)
    {
        // The whole name must match, leading blanks included: " PSW" has one, its flag rows have
        // two.
        for (int r = 0; r < window->Model().RowCount(); ++r)
            if (window->Model().Name(r) == name)
                return r;
        // An unknown name fails the test but does not stop it, and the caller goes on with -1. To
        // check that a row is absent, the tests use the model's RowOfName, which returns -1
        // without a failure.
        ADD_FAILURE() << name;
        return -1;
    }
    // Clicks the row, types into the editor and presses Enter.
    void Edit(int row, const QString& text)
    {
        RegisterListView* list = window->List();
        QRect cell = list->visualRect(list->model()->index(row, 0));
        // A click on a row that is already selected would deselect it and hide the editor. Editing
        // one row twice works because Enter leaves nothing selected.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        // A failed ASSERT returns from this helper only; the calling test runs on.
        ASSERT_TRUE(list->Editor()->isVisible());
        list->Editor()->selectAll();
        QTest::keyClicks(list->Editor(), text);
        QTest::keyClick(list->Editor(), Qt::Key_Return);
    }
    std::unique_ptr<RegisterWindow> window;
};

// Plain digits are decimal, 0x or 0X starts a hexadecimal number and a final b or B marks a binary
// one: "101b" is 4 + 1 = 5. "12B" is refused because 2 is no binary digit, and "FF" because it
// lacks the prefix.
TEST(RegisterLiteral, Forms)
{
    struct Case {
        const char* text;
        bool ok;
        uint64_t value;
    } cases[] = {{"255", true, 255}, {"0x1FF", true, 0x1FF}, {"0XfF", true, 0xFF}, {"101b", true, 5},
                 {"101B", true, 5},  {"12B", false, 0},      {"0x", false, 0},     {"", false, 0},
                 {"-1", false, 0},   {"1 2", false, 0},      {"FF", false, 0}};
    for (const Case& c : cases) {
        uint64_t v = 0;
        EXPECT_EQ(ParseRegisterLiteral(c.text, v), c.ok) << c.text;
        // The value counts only after a success; what a refused text leaves in v is left open.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// A value too wide for its register is refused whole, not cut down: 0x1FF is 511, above the 255 a
// byte holds, and memory keeps its old content.
TEST_F(RegisterWindowTest, EditingRefusesWhatDoesNotFitAndWritesWhatDoes)
{
    Open();
    int acc = RowOf("AKKU");
    QSignalSpy updates(window.get(), &DataWindow::updateAllRequested);
    uint8_t before = uint8_t(ReadByte(0xE0, MS_DATA));
    Edit(acc, "0x1FF");
    EXPECT_EQ(ReadByte(0xE0, MS_DATA), before);
    Edit(acc, "abc");
    EXPECT_EQ(ReadByte(0xE0, MS_DATA), before);
    EXPECT_EQ(updates.count(), 2);  // UpdateAll follows in every case
    Edit(acc, "255");
    EXPECT_EQ(ReadByte(0xE0, MS_DATA), 0xFFu);
    // Entered in decimal, shown in hexadecimal.
    EXPECT_EQ(window->Model().ValueText(acc), "0xFF");
    EXPECT_FALSE(window->List()->Editor()->isVisible());
    EXPECT_EQ(window->List()->EditedRow(), -1);
    int dptr = RowOf("DPTR");
    // The 16-bit row is written as two bytes, 0x34 at 0x82 and 0x12 at 0x83. 0x10000 needs 17
    // bits, so the later edit leaves both as they are.
    Edit(dptr, "0x1234");
    EXPECT_EQ(ReadByte(0x82, MS_DATA), 0x34u);  // DPL
    EXPECT_EQ(ReadByte(0x83, MS_DATA), 0x12u);  // DPH
    Edit(dptr, "0x10000");
    EXPECT_EQ(window->Model().ValueText(dptr), "0x1234");
}

// The bank number sits in bits 3 and 4 of PSW and a bank has eight registers. 0x08 selects bank 1,
// so R0 lies at 1 * 8 = 0x08, and address 0x00, R0 of bank 0, must not take the value.
TEST_F(RegisterWindowTest, BankRelativeRegistersFollowTheBank)
{
    Open();
    WriteByte(0xD0, 0x08, MS_DATA);  // PSW: register bank 1
    window->Refresh();
    int r0 = RowOf("R0");
    Edit(r0, "0x5A");
    EXPECT_EQ(ReadByte(0x08, MS_DATA), 0x5Au);
    EXPECT_NE(ReadByte(0x00, MS_DATA), 0x5Au);
    EXPECT_EQ(window->Model().ValueText(r0), "0x5A");
    WriteByte(0xE0, 0x01, MS_DATA);  // odd parity: P stays set
    // 0x81 is CY (0x80) plus P (0x01). P follows the accumulator's parity, so the accumulator is
    // given its single set bit first.
    WriteByte(0xD0, 0x81, MS_DATA);
    window->Refresh();
    EXPECT_EQ(window->Model().ValueText(RowOf(" PSW")), "10000001B");
}

// PSW's flags each have a named row that reads and writes their bit; the
// SFR group, closed at first, lists the special function registers the
// table does not, reads them from their direct addresses and writes them.
TEST_F(RegisterWindowTest, PswFlagRowsAndTheSfrGroup)
{
    LoadTyped();
    WriteByte(0xE0, 0x01, MS_DATA);  // odd parity: P is set
    WriteByte(0xD0, 0x81, MS_DATA);  // CY and P
    Open();
    const int psw = RowOf(" PSW");
    std::vector<std::string> flags;
    // The seven rows after PSW run from bit 7 down to bit 0; bit 1 has no row.
    for (int r = psw + 1; r <= psw + 7; ++r)
        flags.push_back(window->Model().Name(r) + "=" + window->Model().ValueText(r));
    EXPECT_EQ(flags, (std::vector<std::string>{"  CY=1", "  AC=0", "  F0=0", "  RS1=0", "  RS0=0", "  OV=0", "  P=1"}));
    // RS0 is bit 3: 0x81 | 0x08 = 0x89. Clearing CY, bit 7, then leaves 0x09, so an edit of one
    // flag keeps the others.
    Edit(RowOf("  RS0"), "1");
    EXPECT_EQ(ReadByte(0xD0, MS_DATA), 0x89u);
    // After Enter nothing stays highlighted.
    EXPECT_FALSE(window->List()->selectionModel()->hasSelection());
    Edit(RowOf("  CY"), "0");
    EXPECT_EQ(ReadByte(0xD0, MS_DATA), 0x09u);
    EXPECT_EQ(window->Model().ValueText(psw), "00001001B");
    Edit(RowOf("  F0"), "2");  // not a bit: nothing written
    EXPECT_EQ(ReadByte(0xD0, MS_DATA), 0x09u);

    const int group = RowOf("SFR");
    EXPECT_EQ(group, window->Model().RowCount() - 1);
    EXPECT_EQ(window->Model().ValueText(group), "[+]");
    RegisterListView* list = window->List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(group, 0)).center());
    // The rows looked up below exist only while the group is open, so the test stops here if the
    // click did not open it.
    ASSERT_TRUE(window->Model().SfrGroupOpen());
    EXPECT_FALSE(list->Editor()->isVisible());
    WriteByte(0x89, 0x21, MS_DATA);
    window->Refresh();
    for (const char* name : {"  IE", "  IP", "  TCON", "  SCON", "  TH0", "  TL1", "  P0", "  P3"})
        EXPECT_GE(window->Model().RowOfName(name), 0) << name;
    EXPECT_EQ(window->Model().ValueText(RowOf("  TMOD")), "0x21");
    EXPECT_EQ(window->Model().RowOfName("  SP"), -1);  // the table lists it already
    Edit(RowOf("  IE"), "0x82");
    EXPECT_EQ(ReadByte(0xA8, MS_DATA), 0x82u);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(RowOf("SFR"), 0)).center());
    EXPECT_EQ(window->Model().RowOfName("  IE"), -1);
}

// A mark compares a value with the one from the refresh before: the first refresh finds 0x42 new
// and marks it, the second finds it again and clears the mark.
TEST_F(RegisterWindowTest, ChangedRegistersAreRedForOneRefreshAndNothingIsReadDuringARun)
{
    Open();
    int b = RowOf("B");
    WriteByte(0xF0, 0x42, MS_DATA);
    window->Refresh();
    EXPECT_TRUE(window->Model().Changed(b));
    EXPECT_EQ(window->Model().index(b, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    EXPECT_FALSE(window->Model().Changed(RowOf("SP")));
    window->Refresh();
    EXPECT_FALSE(window->Model().Changed(b));
    // With the flag set, Refresh keeps the old 0x42 and disables the list. The 0x43 written
    // meanwhile appears at the first refresh after the flag is cleared.
    running = true;
    WriteByte(0xF0, 0x43, MS_DATA);
    window->Refresh();
    EXPECT_EQ(window->Model().ValueText(b), "0x42");
    EXPECT_FALSE(window->List()->isEnabled());
    running = false;
    window->Refresh();
    EXPECT_EQ(window->Model().ValueText(b), "0x43");
    // A click on the selected row deselects it and hides the editor.
    RegisterListView* list = window->List();
    QRect cell = list->visualRect(list->model()->index(b, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(list->Editor()->isVisible());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(list->Editor()->isVisible());
    EXPECT_EQ(window->Model().headerData(1, Qt::Horizontal).toString(), "Wert");
}

// The focus leaving the list ends the edit: the typed text is not written and
// the row is no longer selected.
TEST_F(RegisterWindowTest, LeavingTheListDropsTheEdit)
{
    Open();
    RegisterListView* list = window->List();
    const int acc = RowOf("AKKU");
    const uint8_t before = uint8_t(ReadByte(0xE0, MS_DATA));
    // The focus needs another widget in the same window to go to. Being a local, it is destroyed
    // before the fixture's window, its parent, which therefore does not delete it again.
    QLineEdit elsewhere(window.get());
    elsewhere.show();
    // Edit is not used here because it ends with Enter, which would write the text.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(acc, 0)).center());
    ASSERT_TRUE(list->Editor()->isVisible());
    list->Editor()->selectAll();
    QTest::keyClicks(list->Editor(), "0x55");
    elsewhere.setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(list->Editor()->isVisible());
    EXPECT_EQ(list->EditedRow(), -1);
    EXPECT_FALSE(list->selectionModel()->hasSelection());
    EXPECT_EQ(ReadByte(0xE0, MS_DATA), before);
}

}  // namespace

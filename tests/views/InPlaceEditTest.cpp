/*
 * Sends key presses to a single-line cell editor and checks what it reports to the widget that
 * owns it. The owner records each message with its parameter and writes its answer into the event,
 * which decides whether the editor pastes by itself and which menu entries carry a check mark. The
 * last test builds the context menu without opening it and triggers an entry directly.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>

#include <memory>
#include <vector>

#include "InPlaceEdit.h"
#include "ViewIds.h"
#include "WindowMessage.h"

namespace {

// A list that records what its editor reports and answers as told.
class RecordingOwner : public QWidget {
public:
    // The defaulted comparison lets a whole vector of messages be compared at once, so order,
    // number and parameters are checked together.
    struct Message {
        int message;
        intptr_t wParam;
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> messages;
    intptr_t pasteAnswer = 0;
    int checkedId = 0;

    // Events of other types go on to QWidget, which needs them for showing, painting and focus.
    // For a window message the answer is left in the event's result; messages other than paste and
    // checked keep the result they arrived with.
    bool event(QEvent* e) override
    {
        if (e->type() != WindowMessageEvent::EventType())
            return QWidget::event(e);
        auto* m = static_cast<WindowMessageEvent*>(e);
        messages.push_back({m->message, m->wParam});
        if (m->message == MSG_EDIT_PASTE)
            m->result = pasteAnswer;
        // wParam is the id of the menu entry asked about, so one entry at most is answered with 1.
        if (m->message == MSG_EDIT_CHECKED)
            m->result = m->wParam == checkedId;
        return true;
    }
};

class InPlaceEditTest : public ::testing::Test {
protected:
    // The owner is shown first because a child widget is visible only while its parent is. The
    // editor then takes the focus and starts with the text "12", which the tests expect to find.
    void SetUp() override
    {
        owner.resize(200, 50);
        owner.show();
        editor = new CInPlaceEdit(&owner, &owner);
        editor->setGeometry(0, 0, 150, 20);
        editor->show();
        editor->setFocus();
        editor->SetText("12");
    }
    RecordingOwner owner;
    CInPlaceEdit* editor = nullptr;
};

TEST_F(InPlaceEditTest, KeysAreReportedToTheOwner)
{
    using M = RecordingOwner::Message;
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClick(editor, Qt::Key_Down);
    QTest::keyClick(editor, Qt::Key_Tab);
    QTest::keyClick(editor, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
    // Return and plain Tab carry 0, Shift+Tab carries kTabShift, and a Ctrl combination carries
    // its key code. Key_Down must arrive as an arrow too, although the field has one line.
    EXPECT_EQ(owner.messages, (std::vector<M>{{MSG_EDIT_RETURN, 0},
                                              {MSG_EDIT_ARROW, kArrowLeft},
                                              {MSG_EDIT_ARROW, kArrowDown},
                                              {MSG_EDIT_TAB, 0},
                                              {MSG_EDIT_TAB, kTabShift},
                                              {MSG_EDIT_CONTROL, Qt::Key_R}}));
}

TEST_F(InPlaceEditTest, EscapeIsSwallowedAndCtrlCCopiesAndReports)
{
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), "12");
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "12");
    // Counted after both keys: the single message belongs to Ctrl+C, which proves that Escape
    // reported nothing.
    ASSERT_EQ(owner.messages.size(), 1u);
    EXPECT_EQ(owner.messages[0].message, MSG_EDIT_CONTROL);
    EXPECT_EQ(owner.messages[0].wParam, Qt::Key_C);
}

TEST_F(InPlaceEditTest, PasteAsksTheOwnerFirst)
{
    QApplication::clipboard()->setText("AB");
    // With the old text selected, a paste replaces it; otherwise "AB" would be inserted into "12".
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), "AB");
    EXPECT_EQ(owner.messages.back().message, MSG_EDIT_PASTE);

    // With 1 the owner says that it has dealt with the paste, so the editor leaves its text alone.
    // With the 0 used above, the editor inserted the clipboard itself.
    owner.pasteAnswer = 1;
    editor->SetText("12");
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(editor->text(), "12");
    // SetText remembers the text it replaces: the field held "AB" from the first paste when "12"
    // was set again.
    EXPECT_EQ(editor->PreviousText(), "AB");
}

TEST_F(InPlaceEditTest, ContextMenuHasTheEditItemsThenTheOwnersWithChecks)
{
    editor->SetContextMenu(212, {{ID_TOGGLE_READ_BREAK, "Toggle &Read Breakpoint"},
                                 {ID_TOGGLE_WRITE_BREAK, "Toggle &Write Break"}});
    owner.checkedId = ID_TOGGLE_WRITE_BREAK;
    editor->deselect();
    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(editor->BuildContextMenu());
    QStringList names;
    // Separators have no id to compare, so they are listed as "-", which lets one string list
    // check grouping and order together.
    for (QAction* a : menu->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(names, (QStringList{"id57643", "-", "id57635", "id57634", "id57637", "id57632", "-", "id57642", "-",
                                  "id33040", "id33041"}));
    EXPECT_FALSE(menu->findChild<QAction*>("id57635")->isEnabled());  // no selection to cut
    EXPECT_TRUE(menu->findChild<QAction*>("id57642")->isEnabled());
    // The owner was asked about both of its entries and confirmed just the write one.
    EXPECT_FALSE(menu->findChild<QAction*>("id33040")->isChecked());
    EXPECT_TRUE(menu->findChild<QAction*>("id33041")->isChecked());
    int chosen = 0;
    QObject::connect(editor, &CInPlaceEdit::commandChosen, [&](int id) { chosen = id; });
    // Triggering the action goes through the same signal as a click by the user, without running
    // the menu's event loop.
    menu->findChild<QAction*>("id33040")->trigger();
    EXPECT_EQ(chosen, ID_TOGGLE_READ_BREAK);
}

}  // namespace

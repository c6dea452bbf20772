/*
 * Sends keys, clipboard contents and focus changes to the in-place editor and checks what it tells
 * its owner. The fixture connects the editor's signals to one list of reports, so a test compares
 * their order as well as their kind. Nothing in the fixture acts on a report, which shows what the
 * editor does by itself: its text, its visibility and its menu are checked directly.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "views/InPlaceEdit.h"
#include "views/ViewIds.h"

namespace {

// What the editor reported to its list, in order.
struct Report {
    const char* what;
    // The key for arrow and control reports, 0 for the others.
    int key;
    // Compares the text and not the pointers, since equal literals need not share one address.
    bool operator==(const Report& other) const { return std::string(what) == other.what && key == other.key; }
};

class InPlaceEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.resize(200, 50);
        owner.show();
        editor = new CInPlaceEdit(&owner, &owner);
        editor->setGeometry(0, 0, 150, 20);
        editor->show();
        editor->setFocus();
        editor->SetText("12");
        // Connected after the editor is shown, focused and filled, so signals sent during those
        // calls are not recorded.
        QObject::connect(editor, &CInPlaceEdit::committed, [this] { reports.push_back({"committed", 0}); });
        QObject::connect(editor, &CInPlaceEdit::cancelled, [this] { reports.push_back({"cancelled", 0}); });
        QObject::connect(editor, &CInPlaceEdit::arrowPressed, [this](Qt::Key k) { reports.push_back({"arrow", k}); });
        QObject::connect(editor, &CInPlaceEdit::nextCellRequested, [this] { reports.push_back({"next", 0}); });
        QObject::connect(editor, &CInPlaceEdit::previousCellRequested, [this] { reports.push_back({"previous", 0}); });
        QObject::connect(editor, &CInPlaceEdit::controlKeyPressed, [this](Qt::Key k) {
            reports.push_back({"control", k});
        });
    }
    QWidget owner;
    CInPlaceEdit* editor = nullptr;
    std::vector<Report> reports;
};

// Return is only reported and nobody closes the editor, so one editor can take all six keys in a
// row. Shift+Tab arrives as Tab with a modifier and must become "previous", and Ctrl+R is reported
// with the bare key.
TEST_F(InPlaceEditTest, KeysAreReportedToTheOwner)
{
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClick(editor, Qt::Key_Down);
    QTest::keyClick(editor, Qt::Key_Tab);
    QTest::keyClick(editor, Qt::Key_Tab, Qt::ShiftModifier);
    QTest::keyClick(editor, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(reports, (std::vector<Report>{{"committed", 0},
                                            {"arrow", Qt::Key_Left},
                                            {"arrow", Qt::Key_Down},
                                            {"next", 0},
                                            {"previous", 0},
                                            {"control", Qt::Key_R}}));
}

TEST_F(InPlaceEditTest, EscapeIsSwallowedAndCtrlCCopiesAndReports)
{
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), "12");
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "12");
    // Ctrl+C is the only report: Escape sent neither "cancelled" nor anything else.
    EXPECT_EQ(reports, (std::vector<Report>{{"control", Qt::Key_C}}));
}

TEST_F(InPlaceEditTest, PasteAsksTheOwnerFirst)
{
    bool taken = false;
    int asked = 0;
    // The answer decides who pastes: false lets the editor insert the text itself, true means the
    // owner has taken it and the field stays as it is. The variables are captured by reference, so
    // changing taken below needs no second call.
    editor->SetPasteTaker([&] {
        ++asked;
        return taken;
    });
    QApplication::clipboard()->setText("AB");
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->text(), "AB");
    EXPECT_EQ(asked, 1);

    taken = true;
    editor->SetText("12");
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(editor->text(), "12");
    // "AB" is what the field held before SetText put "12" there; the paste the owner took did not
    // alter it.
    EXPECT_EQ(editor->PreviousText(), "AB");
    EXPECT_EQ(asked, 2);
}

TEST_F(InPlaceEditTest, FocusOnAnotherWidgetCancelsTheEditButTheOwnerKeepsIt)
{
    owner.setFocusPolicy(Qt::StrongFocus);
    auto* other = new QLineEdit(&owner);
    other->show();
    owner.setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(reports.empty());
    // The editor needs the focus again, so that the next change is a loss to a widget other than
    // the owner.
    editor->setFocus();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(reports, (std::vector<Report>{{"cancelled", 0}}));
}

TEST_F(InPlaceEditTest, ContextMenuHasTheEditItemsThenTheOwnersWithChecks)
{
    int checkedId = ID_TOGGLE_WRITE_BREAK;
    // Each owner item brings a function that tells whether it is checked. With checkedId on the
    // write item, id33041 is checked and id33040 is not.
    editor->SetContextMenu(
        212, {{ID_TOGGLE_READ_BREAK, "Toggle &Read Breakpoint", [&] { return checkedId == ID_TOGGLE_READ_BREAK; }},
              {ID_TOGGLE_WRITE_BREAK, "Toggle &Write Break", [&] { return checkedId == ID_TOGGLE_WRITE_BREAK; }}});
    editor->deselect();
    // The caller owns the menu that is built, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(editor->BuildContextMenu());
    QStringList names;
    for (QAction* a : menu->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(names, (QStringList{"id57643", "-", "id57635", "id57634", "id57637", "id57632", "-", "id57642", "-",
                                  "id33040", "id33041"}));
    EXPECT_FALSE(menu->findChild<QAction*>("id57635")->isEnabled());  // no selection to cut
    EXPECT_TRUE(menu->findChild<QAction*>("id57642")->isEnabled());
    EXPECT_FALSE(menu->findChild<QAction*>("id33040")->isChecked());
    EXPECT_TRUE(menu->findChild<QAction*>("id33041")->isChecked());
    int chosen = 0;
    QObject::connect(editor, &CInPlaceEdit::commandChosen, [&](int id) { chosen = id; });
    // The menu does not carry out the owner's command; it only sends the id through commandChosen.
    menu->findChild<QAction*>("id33040")->trigger();
    EXPECT_EQ(chosen, ID_TOGGLE_READ_BREAK);
}

}  // namespace

// The debugger window on the bundled example: listings, function keys, run
// control, call stack, project tree, command field, bad input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <memory>
#include <thread>

#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "common/HostExports.h"
#include "debuginfo/DebugDatabase.h"
#include "framework/CommandIds.h"
#include "framework/DesktopMain.h"
#include "framework/DesktopSession.h"
#include "framework/Dialogs.h"
#include "framework/MainFrame.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "views/CallStackWindow.h"
#include "views/CommandField.h"
#include "views/ListingView.h"
#include "views/MarkImages.h"
#include "views/ProjectWindow.h"
#include "views/UnknownCodeView.h"

namespace {

class DesktopTest : public DesktopFixture {
protected:
    CVARNOView* View() const { return session->ActiveView(); }
    // HLL rows are the source lines.
    static int RowOfLine(int line) { return line - 1; }

    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(View(), Qt::Key(key), modifiers);
    }
    // Puts the cursor on a source line of the active HLL listing.
    void SelectLine(int line) { View()->SelectRow(RowOfLine(line)); }
    uint32_t LineAddress(int line) const { return View()->Rows().At(RowOfLine(line)).address; }
    std::string ProcedureAtPc() const
    {
        const ProcedureInfo* p = session->TheSession().Database().ProcedureForAddress(Cpu()->GetPC());
        return p ? p->name : "";
    }
};

// The command line's language reaches the session's binding at start-up.
TEST(DesktopArguments, LanguageOption)
{
    struct Case {
        std::vector<const char*> argv;
        bool valid;
        std::optional<int32_t> language;
    } cases[] = {
        {{"zemo", "--language", "de", "blink.ihx"}, true, kPluginGerman},
        {{"zemo", "--language", "EN"}, true, kPluginEnglish},
        {{"zemo", "blink.ihx"}, true, std::nullopt},
        {{"zemo", "--language", "fr"}, false, std::nullopt},
        {{"zemo", "--language"}, false, std::nullopt},
    };
    for (Case& c : cases) {
        const std::optional<DesktopArguments> a =
            ParseDesktopArguments(int(c.argv.size()), const_cast<char**>(c.argv.data()));
        ASSERT_EQ(a.has_value(), c.valid) << c.argv.back();
        if (a) {
            EXPECT_EQ(a->language, c.language) << c.argv.back();
        }
    }
}

TEST_F(DesktopTest, OpensTheExampleWithMainInHll)
{
    ASSERT_TRUE(Open("blink.omf"));
    CVARNOView* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Mode(), VM_HLL);
    ASSERT_NE(view->Module(), nullptr);
    EXPECT_EQ(view->Module()->name, "blink");
    const int row = view->CurrentRow();
    ASSERT_GE(row, 0);
    uint32_t main = 0;
    ASSERT_TRUE(session->TheSession().Database().AddressOfName("main", main, -1, nullptr));
    EXPECT_EQ(view->Rows().At(row).address, main);
    EXPECT_GE(row, RowOfLine(66));
    EXPECT_LE(row, RowOfLine(70));
    EXPECT_EQ(frame->ProcessorPaneText().isEmpty(), false);
    EXPECT_TRUE(frame->Action(CMD_RUN)->isEnabled());
    EXPECT_TRUE(frame->Action(CMD_VIEW_HLL)->isChecked());
    // Widgets carry their numbers.
    EXPECT_NE(frame->findChild<QDockWidget*>("id183"), nullptr);
    EXPECT_NE(frame->findChild<QDockWidget*>("id181"), nullptr);
    EXPECT_NE(frame->findChild<CommandField*>("id136"), nullptr);
    EXPECT_NE(frame->findChild<QAction*>("id32779"), nullptr);
    EXPECT_TRUE(messages.empty()) << messages.front();
    // The opened file heads the recent-file list, which the settings file keeps.
    ASSERT_FALSE(frame->RecentFiles().isEmpty());
    EXPECT_TRUE(frame->RecentFiles().front().endsWith(QStringLiteral("blink.omf")));
    EXPECT_NE(frame->Action(CMD_FILE_MRU_FIRST), nullptr);
    {
        ScopedProfileSelection settings(SettingsFilePath());
        EXPECT_NE(GetProfileString("Recent File List", "File1", "").find("blink.omf"), std::string::npos);
    }
    EXPECT_TRUE(frame->windowTitle().contains(QStringLiteral("blink.omf")));
}

TEST_F(DesktopTest, F9SetsAndClearsABreakpointAndF5RunsToIt)
{
    ASSERT_TRUE(Open("blink.omf"));
    // Line 75 (EA = 1;): the program gets there before it waits on the serial line.
    SelectLine(75);
    ASSERT_TRUE(View()->Rows().CanCarryProgramCounter(RowOfLine(75)));
    Key(Qt::Key_F9);
    EXPECT_EQ(View()->MarksOf(RowOfLine(75)).image, MI_BREAKPOINT);
    Key(Qt::Key_F9);
    EXPECT_EQ(View()->MarksOf(RowOfLine(75)).image, -1);
    Key(Qt::Key_F9, Qt::ControlModifier);
    EXPECT_EQ(View()->MarksOf(RowOfLine(75)).image, MI_DISABLED_BREAKPOINT);
    Key(Qt::Key_F9, Qt::ControlModifier);
    EXPECT_EQ(View()->MarksOf(RowOfLine(75)).image, MI_BREAKPOINT);

    Key(Qt::Key_F5);
    ASSERT_TRUE(WaitStopped());
    const uint32_t address = LineAddress(75);
    EXPECT_EQ(Cpu()->GetPC(), address);
    EXPECT_EQ(frame->PcPaneText(), QString::asprintf("PC:0x%04X", address));
    EXPECT_EQ(View()->MarksOf(RowOfLine(75)).overlay, MI_PROGRAM_COUNTER);
    EXPECT_EQ(View()->SelectedRow(), RowOfLine(75));
}

TEST_F(DesktopTest, F9OnACommentLineSetsTheNextCodeLine)
{
    ASSERT_TRUE(Open("blink.omf"));
    SelectLine(78);  // empty line before the loop
    Key(Qt::Key_F9);
    EXPECT_EQ(frame->CommandMessageText(), QStringLiteral("*** break is set to the next valid line !"));
    int code = RowOfLine(78);
    while (!(View()->Rows().At(code).flags & LLF_CODE_ROW))
        ++code;
    EXPECT_EQ(View()->MarksOf(code).image, MI_BREAKPOINT);
    // Again on the same line: set again, not cleared.
    Key(Qt::Key_F9);
    EXPECT_EQ(View()->MarksOf(code).image, MI_BREAKPOINT);
}

TEST_F(DesktopTest, StepsThroughSourceAndAssembler)
{
    ASSERT_TRUE(Open("blink.omf"));
    SelectLine(70);  // TMOD = ...
    Key(Qt::Key_F9);
    Key(Qt::Key_F5);
    ASSERT_TRUE(WaitStopped());
    ASSERT_EQ(Cpu()->GetPC(), LineAddress(70));
    Key(Qt::Key_F10);
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(Cpu()->GetPC(), LineAddress(71));
    EXPECT_EQ(View()->SelectedRow(), RowOfLine(71));

    SelectLine(76);  // serial_init();
    Key(Qt::Key_F8);
    ASSERT_TRUE(WaitStopped());
    ASSERT_EQ(Cpu()->GetPC(), LineAddress(76));
    Key(Qt::Key_F11);
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(ProcedureAtPc(), "serial_init");
    Key(Qt::Key_F12);
    ASSERT_TRUE(WaitStopped());
    // Back in main after the call, where the next line's code begins.
    EXPECT_EQ(ProcedureAtPc(), "main");
    EXPECT_EQ(Cpu()->GetPC(), LineAddress(77));

    session->HandleCommand(CMD_VIEW_ASM);
    ASSERT_EQ(View()->Mode(), VM_ASM);
    const uint32_t before = Cpu()->GetPC();
    const uint32_t length = uint32_t(Cpu()->Disassemble(before, nullptr, 0));
    Key(Qt::Key_F11);
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(Cpu()->GetPC(), before + length);
    const int row = View()->SelectedRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(View()->Rows().At(row).address, Cpu()->GetPC());
}

TEST_F(DesktopTest, RunToCursorStopsOnTheRow)
{
    ASSERT_TRUE(Open("blink.omf"));
    SelectLine(77);
    Key(Qt::Key_F8);
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(Cpu()->GetPC(), LineAddress(77));
}

TEST_F(DesktopTest, MixAndAsmViews)
{
    ASSERT_TRUE(Open("blink.omf"));
    session->HandleCommand(CMD_VIEW_MIX);
    CVARNOView* view = View();
    ASSERT_EQ(view->Mode(), VM_MIX);
    int disassembly = 0, labelled = 0;
    for (const ListingRow& row : view->Rows().Rows()) {
        disassembly += row.kind == LRK_DISASSEMBLY;
        labelled += row.label == "L66:" || row.label == "L76:";
    }
    EXPECT_GT(disassembly, 50);
    EXPECT_GE(labelled, 1);
    // F9 on a source row of MIX sets the breakpoint on the line's first
    // instruction, the row under it, and says so; again F9 clears it.
    int source = 0;
    while (!(view->Rows().At(source).flags & LLF_CODE_ROW && view->Rows().At(source).flags & LLF_SOURCE_ROW))
        ++source;
    const int first = source + 1;
    ASSERT_EQ(view->Rows().At(first).kind, LRK_DISASSEMBLY);
    const uint32_t address = view->Rows().At(first).address;
    view->SelectRow(source);
    Key(Qt::Key_F9);
    EXPECT_EQ(frame->CommandMessageText(),
              QString::asprintf("*** break is set to the line's first instruction, 0x%04X", address));
    EXPECT_TRUE(Cpu()->GetCodePointFlags(address, 0, MS_CODE) & CPF_BREAK);
    EXPECT_EQ(view->MarksOf(source).image, -1);
    view->SelectRow(source);
    Key(Qt::Key_F9);
    EXPECT_FALSE(Cpu()->GetCodePointFlags(address, 0, MS_CODE) & CPF_BREAK);
    frame->UpdateCommandStates();
    EXPECT_TRUE(frame->Action(CMD_VIEW_MIX)->isChecked());
    EXPECT_FALSE(frame->Action(CMD_VIEW_HLL)->isChecked());

    session->HandleCommand(CMD_VIEW_ASM);
    ASSERT_EQ(view->Mode(), VM_ASM);
    for (const ListingRow& row : view->Rows().Rows())
        ASSERT_EQ(row.kind, LRK_CODE);
    EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Command"));
    session->HandleCommand(CMD_VIEW_HLL);
    EXPECT_EQ(view->Mode(), VM_HLL);
}

TEST_F(DesktopTest, CtrlCCopiesAPickedText)
{
    ASSERT_TRUE(Open("blink.omf"));
    CVARNOView* view = View();
    const int row = RowOfLine(66);  // "void main(void)"
    view->scrollTo(view->model()->index(row, 0));
    const QRect text = view->TextRect(row);
    const int cw = view->CharacterWidth();
    const int y = text.center().y();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(text.left() + 5 * cw + 1, y));
    QTest::mouseMove(view->viewport(), QPoint(text.left() + 9 * cw + 1, y));
    QMouseEvent move(QEvent::MouseMove, QPointF(text.left() + 9 * cw + 1, y),
                     view->viewport()->mapToGlobal(QPointF(text.left() + 9 * cw + 1, y)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(text.left() + 9 * cw + 1, y));
    EXPECT_EQ(view->SelectedText(), QStringLiteral("main"));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    view->setFocus();
    QApplication::clipboard()->clear();
    frame->UpdateCommandStates();
    EXPECT_TRUE(frame->Action(CMD_EDIT_COPY)->isEnabled());
    EXPECT_FALSE(frame->Action(CMD_EDIT_CUT)->isEnabled());
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("main"));

    // A double click takes the word, with its module and procedure only when
    // it names a local of that procedure: main is global.
    const QPoint onWord(text.left() + 6 * cw + 1, y);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onWord);  // cancels the selection
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, onWord);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, onWord);
    EXPECT_EQ(view->SelectedText(), QStringLiteral("main"));
}

TEST_F(DesktopTest, CallStackShowsTheCallAndADoubleClickMarksTheCaller)
{
    ASSERT_TRUE(Open("blink.omf"));
    SelectLine(28);  // SCON = 0x50; in serial_init
    Key(Qt::Key_F9);
    Key(Qt::Key_F5);
    ASSERT_TRUE(WaitStopped());
    CallStackWindow* stack = session->CallStack();
    ASSERT_NE(stack, nullptr);
    ASSERT_TRUE(stack->Available());
    // The newest call first; an interrupt taken on the way may sit below.
    ASSERT_GE(stack->List()->count(), 2);
    EXPECT_EQ(stack->List()->item(0)->text(), QStringLiteral("Program Counter"));
    EXPECT_TRUE(stack->List()->item(1)->text().startsWith(QStringLiteral(" serial_init(..)  called from:  0x")))
        << stack->List()->item(1)->text().toStdString();

    stack->Activate(1);
    CVARNOView* view = View();
    EXPECT_EQ(view->MarkedRow(), RowOfLine(76));
    EXPECT_EQ(view->MarksOf(RowOfLine(76)).overlay, MI_MARKED_ROW);
    stack->Activate(1);
    EXPECT_FALSE(view->HasMark());

    // While running, the list gives way to the message.
    Key(Qt::Key_F5);
    EXPECT_FALSE(stack->Available());
    session->HandleCommand(CMD_STOP);
    ASSERT_TRUE(WaitStopped());
    EXPECT_TRUE(stack->Available());
}

TEST_F(DesktopTest, ProjectTreeListsModulesAndProcedures)
{
    ASSERT_TRUE(Open("blink.omf"));
    ProjectItemModel& items = session->ProjectView()->Items();
    ASSERT_EQ(items.rowCount(), 1);
    const QModelIndex root = items.index(0, 0);
    EXPECT_EQ(items.data(root, Qt::DisplayRole).toString(), QStringLiteral("blink"));
    QStringList modules;
    QModelIndex blink;
    for (int i = 0; i < items.rowCount(root); ++i) {
        const QModelIndex m = items.index(i, 0, root);
        modules << items.data(m, Qt::DisplayRole).toString();
        if (modules.back() == "blink")
            blink = m;
    }
    ASSERT_TRUE(blink.isValid()) << modules.join(',').toStdString();
    QStringList procedures;
    for (int i = 0; i < items.rowCount(blink); ++i)
        procedures << items.data(items.index(i, 0, blink), Qt::DisplayRole).toString();
    EXPECT_TRUE(procedures.contains("main"));
    EXPECT_TRUE(procedures.contains("put_char"));
    EXPECT_TRUE(procedures.contains("serial_init"));

    // A double click on a procedure shows it with its row selected.
    const int serial = int(procedures.indexOf("serial_init"));
    session->ProjectView()->Activate(items.index(serial, 0, blink));
    const int row = View()->SelectedRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(session->TheSession().Database().ProcedureForAddress(View()->Rows().At(row).address)->name,
              "serial_init");
}

TEST_F(DesktopTest, HexFileOpensInTheLightGreenUnknownCodeView)
{
    // A program image without debug information beside it.
    ASSERT_TRUE(QFile::copy(dir.filePath("blink.ihx"), dir.filePath("plain.hex")));
    ASSERT_TRUE(Open("plain.hex"));
    CViewUnknown* unknown = session->UnknownView();
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(View(), unknown);
    EXPECT_EQ(unknown->Background(), QColor(0xD0, 0xFF, 0xD0));
    ASSERT_GT(unknown->Rows().Count(), 10);
    EXPECT_EQ(unknown->Rows().At(0).address, Cpu()->GetStartAddress());
    EXPECT_EQ(unknown->MarksOf(0).overlay, MI_PROGRAM_COUNTER);
    EXPECT_EQ(unknown->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Adresse"));
    // The same address again leaves the rows alone; one of the last ten
    // bytes adds exactly one row; one below the first rebuilds from there.
    const int rows = unknown->Rows().Count();
    unknown->ShowAddress(unknown->FirstAddress() + 1);
    EXPECT_EQ(unknown->Rows().Count(), rows);
    unknown->ShowAddress(unknown->EndAddress() - 1);
    EXPECT_EQ(unknown->Rows().Count(), rows + 1);
    Key(Qt::Key_F11);
    ASSERT_TRUE(WaitStopped());
    EXPECT_NE(Cpu()->GetPC(), Cpu()->GetStartAddress());
    // A single step is no run: the call stack stays readable.
    EXPECT_TRUE(session->CallStack()->Available());
}

TEST_F(DesktopTest, StopEndsARunThatNeverStopsAndTheWindowAnswersMeanwhile)
{
    ASSERT_TRUE(Open("blink.omf"));
    Key(Qt::Key_F5);
    ASSERT_TRUE(session->RunInProgress());
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    // The event loop keeps serving while the run goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 5; }, 10000));
    ASSERT_TRUE(session->RunInProgress());
    frame->UpdateCommandStates();
    EXPECT_FALSE(frame->Action(CMD_RUN)->isEnabled());
    EXPECT_FALSE(frame->Action(CMD_STEP_INTO)->isEnabled());
    EXPECT_FALSE(frame->Action(CMD_RESET)->isEnabled());
    EXPECT_FALSE(frame->Action(CMD_VIEW_ASM)->isEnabled());
    EXPECT_TRUE(frame->Action(CMD_STOP)->isEnabled());
    // Keys that would change the processor do nothing meanwhile.
    Key(Qt::Key_F10);
    Key(Qt::Key_F9);
    session->HandleCommand(CMD_RESET);
    EXPECT_TRUE(session->RunInProgress());
    Key(Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_TRUE(WaitStopped());
    frame->UpdateCommandStates();
    EXPECT_TRUE(frame->Action(CMD_RUN)->isEnabled());
    EXPECT_FALSE(frame->Action(CMD_STOP)->isEnabled());
    EXPECT_TRUE(frame->PcPaneText().startsWith(QStringLiteral("PC:0x")));
}

TEST_F(DesktopTest, PluginWindowsOpenInTheirBarsAndFollowUpdateAll)
{
    ASSERT_TRUE(Open("blink.omf"));
    ASSERT_EQ(session->PluginRecordCount(), 3);
    EXPECT_EQ(session->PluginRecords()[1].id, 222u);
    session->HandleCommand(CMD_PLUGIN_FIRST + 1);
    QWidget* interrupts = session->PluginRecords()[1].content;
    ASSERT_NE(interrupts, nullptr);
    EXPECT_EQ(interrupts->objectName(), "id222");
    EXPECT_TRUE(interrupts->isVisible());
    frame->UpdateCommandStates();
    EXPECT_TRUE(session->PluginRecords()[1].menuItem->isChecked());
    EXPECT_FALSE(session->PluginRecords()[1].button->icon().isNull()) << "the plug-in's picture";

    const uint8_t ie = 0x81;
    Cpu()->Write(0xA8, &ie, MS_DATA);
    session->HandleCommand(CMD_UPDATE_ALL);
    EXPECT_TRUE(frame->findChild<QCheckBox*>(QStringLiteral("id2010"))->isChecked()) << "EX0";
    EXPECT_EQ(session->PromptOf(2011), "Requests external interrupt 0 and sets IE0");

    session->HandleCommand(CMD_PLUGIN_FIRST + 1);
    frame->UpdateCommandStates();
    EXPECT_FALSE(interrupts->isVisible());
    EXPECT_FALSE(session->PluginRecords()[1].menuItem->isChecked());
}

// The run waits for the answer to a memory-access question when the session
// is closed: the question is answered with stop and the close completes.
TEST_F(DesktopTest, ClosingTheSessionWhileTheRunWaitsForAnAccessQuestion)
{
    ASSERT_TRUE(Open("blink.omf"));
    // Every call reads SP.
    ASSERT_EQ(Cpu()->SetCodePoint(0x81, CPF_READ, 'D'), 1);
    bool asked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() && !asked) {
            asked = true;
            session->CloseDocument();
        }
    });
    poll.start(5);
    Key(Qt::Key_F5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked && !session->SessionOpen(); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    EXPECT_FALSE(session->RunInProgress());
}

// The messages the event stream carries, for a front end that shows them.
class MessageLog : public SessionEventSink {
public:
    std::vector<std::string> texts;
    void OnSessionEvent(const SessionEvent& event) override
    {
        if (event.kind == SessionEventKind::Message)
            texts.push_back(event.text);
    }
};

// The listing's own message reaches the event stream once, like every
// message of the command box.
TEST_F(DesktopTest, AMissingSourceShowsTheAssemblerListingWithAMessage)
{
    MessageLog log;
    session->TheSession().Events().Subscribe(&log);
    ASSERT_TRUE(QFile::remove(dir.filePath("blink.c")));
    ASSERT_TRUE(Open("blink.omf"));
    session->TheSession().Events().Unsubscribe(&log);
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->Mode(), VM_ASM);
    EXPECT_GT(View()->Rows().Count(), 50);
    const QString shown = frame->CommandMessageText();
    EXPECT_TRUE(shown.contains(QStringLiteral("not found"))) << shown.toStdString();
    EXPECT_EQ(std::count(log.texts.begin(), log.texts.end(), shown.toStdString()), 1);
}

// The message names the C file the program was built from, whole in the
// message line; the Source Folder found later is kept in the workspace, so
// the next open finds the source there at once. A hex program with its
// SDCC debug file the same.
TEST_F(DesktopTest, AMissingSourceIsNamedAndFoundInTheSourceFolder)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("src"));
    ASSERT_TRUE(QFile::rename(dir.filePath("blink.c"), dir.filePath("src/blink.c")));
    auto* line = frame->findChild<QLabel*>(QStringLiteral("commandMessage"));
    ASSERT_NE(line, nullptr);
    for (const char* program : {"blink.omf", "blink.ihx"}) {
        SCOPED_TRACE(program);
        ASSERT_TRUE(Open(program));
        ASSERT_NE(View(), nullptr);
        EXPECT_EQ(View()->Mode(), VM_ASM);
        const QString shown = frame->CommandMessageText();
        EXPECT_TRUE(shown.contains(QStringLiteral("blink.c not found"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("c51"))) << shown.toStdString();
        QTest::qWait(10);
        EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(shown)) << shown.toStdString();
        frame->UpdateCommandStates();
        EXPECT_TRUE(frame->Action(CMD_SOURCE_FOLDER)->isEnabled());

        session->SetSourceFolder(dir.filePath("src"));
        EXPECT_EQ(View()->Mode(), VM_HLL);
        EXPECT_TRUE(View()->SourceProblem().isEmpty());
        ASSERT_NE(frame->Mdi()->activeSubWindow(), nullptr);
        EXPECT_EQ(frame->Mdi()->activeSubWindow()->windowTitle(), QStringLiteral("blink"));
        EXPECT_TRUE(frame->CommandMessageText().isEmpty());
        session->CloseDocument();

        QFile workspace(dir.filePath("blink.wsp"));
        ASSERT_TRUE(workspace.open(QIODevice::ReadOnly));
        EXPECT_TRUE(workspace.readAll().contains("SourceFolder=" + dir.filePath("src").toUtf8()));
        workspace.close();
        ASSERT_TRUE(Open(program));
        EXPECT_EQ(View()->Mode(), VM_HLL);
        EXPECT_TRUE(frame->CommandMessageText().isEmpty()) << frame->CommandMessageText().toStdString();
        session->CloseDocument();
        ASSERT_TRUE(QFile::remove(dir.filePath("blink.wsp")));
    }
}

// A text file, and bytes that are no object file whatever their name says,
// are refused before the open program is closed: its listing and Call Stack
// stay.
TEST_F(DesktopTest, AFileThatIsNoProgramLeavesTheSessionAsItWas)
{
    ASSERT_TRUE(Open("blink.omf"));
    CVARNOView* view = View();
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"notes.txt", QByteArray("shopping list\n")},
        {"junk.omf", QByteArray("\x5a\x13\x99\x00\xfe\x41\x77\x08\x10\xc3", 10).repeated(40)},
        {"header.omf", QByteArray("\x02\x13\x99\x00\xfe\x41\x77\x08\x10\xc3", 10).repeated(40)},
    };
    for (const auto& c : cases) {
        messages.clear();
        QFile junk(dir.filePath(c.name));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(c.bytes);
        junk.close();
        EXPECT_FALSE(session->OpenDocument(junk.fileName())) << c.name;
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0], kNoObjectInformationText);
        EXPECT_TRUE(session->SessionOpen());
        EXPECT_EQ(View(), view);
        EXPECT_TRUE(frame->findChild<QDockWidget*>("id183")->isVisible()) << c.name;
    }
}

// A hex file with broken records still loads, and the message line says how
// many records were wrong; an object file cut off says that it ended early.
TEST_F(DesktopTest, FilesThatReadBadlyOpenWithAWord)
{
    QFile hex(dir.filePath("blink.ihx"));
    ASSERT_TRUE(hex.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = hex.readAll().split('\n');
    hex.close();
    ASSERT_GT(lines.size(), 10);
    // Two checksums off by one; a line that is no record at all makes the
    // loader refuse the file, and then the open program stays.
    for (int n : {1, 3})
        lines[n][lines[n].size() - 1] = lines[n].endsWith('0') ? '1' : '0';
    QFile bad(dir.filePath("bad.ihx"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(lines.join('\n'));
    bad.close();
    ASSERT_TRUE(Open("bad.ihx"));
    EXPECT_TRUE(frame->CommandMessageText().startsWith(QStringLiteral("*** bad.ihx: 2 of ")))
        << frame->CommandMessageText().toStdString();
    ASSERT_TRUE(Open("blink.ihx"));
    EXPECT_EQ(frame->CommandMessageText(), QString());
    lines[5] = "not a record";
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(lines.join('\n'));
    bad.close();
    messages.clear();
    EXPECT_FALSE(Open("bad.ihx"));
    EXPECT_EQ(messages, std::vector<std::string>{kNoObjectInformationText});
    EXPECT_TRUE(session->SessionOpen());

    QFile omf(dir.filePath("blink.omf"));
    ASSERT_TRUE(omf.open(QIODevice::ReadOnly));
    const QByteArray whole = omf.readAll();
    omf.close();
    QFile cut(dir.filePath("cut.omf"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.left(whole.size() * 2 / 3));
    cut.close();
    messages.clear();
    const bool opened = Open("cut.omf");
    if (opened)
        EXPECT_TRUE(frame->CommandMessageText().contains(QStringLiteral("ended early")))
            << frame->CommandMessageText().toStdString();
    else
        EXPECT_FALSE(messages.empty());
    EXPECT_TRUE(opened);
}

// Recent files are kept absolute, a dead one is removed once it has said so,
// and an entry another running instance wrote meanwhile is kept.
TEST_F(DesktopTest, RecentFilesAreAbsoluteSharedAndLoseDeadEntries)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const bool opened = session->OpenDocument(QStringLiteral("blink.omf"));
    QDir::setCurrent(previous);
    ASSERT_TRUE(opened);
    const QString blink = QFileInfo(dir.filePath("blink.omf")).absoluteFilePath();
    ASSERT_FALSE(frame->RecentFiles().isEmpty());
    EXPECT_EQ(frame->RecentFiles().front(), blink);

    // Another instance opens a file and writes the list.
    const QString other = dir.filePath("other.omf");
    ASSERT_TRUE(QFile::copy(dir.filePath("blink.omf"), other));
    {
        ScopedProfileSelection settings(SettingsFilePath());
        ASSERT_TRUE(WriteProfileString("Recent File List", "File1", other.toStdString().c_str()));
        ASSERT_TRUE(WriteProfileString("Recent File List", "File2", blink.toStdString().c_str()));
    }
    frame->AddRecentFile(dir.filePath("blink.ihx"));
    EXPECT_EQ(frame->RecentFiles(), (QStringList{dir.filePath("blink.ihx"), other, blink}));

    // The other file is deleted; opening its entry says so and drops it.
    ASSERT_TRUE(QFile::remove(other));
    messages.clear();
    frame->RunCommand(CMD_FILE_MRU_FIRST + 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("other.omf"), std::string::npos) << messages[0];
    EXPECT_EQ(frame->RecentFiles(), (QStringList{dir.filePath("blink.ihx"), blink}));
    frame->close();
    ScopedProfileSelection settings(SettingsFilePath());
    EXPECT_EQ(GetProfileString("Recent File List", "File2", ""), blink.toStdString());
    EXPECT_EQ(GetProfileString("Recent File List", "File3", ""), "");
}

TEST(CommandFieldTest, HistoryOfFifteenWithoutMessagesAndRepeats)
{
    CommandField field;
    QStringList run;
    field.SetExecutor([&](const QString& text) { run << text; });
    QLineEdit* edit = field.lineEdit();
    auto enter = [&](const QString& text, bool repeat = false) {
        field.setEditText(text);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(edit, &key);
    };
    for (int i = 1; i <= 16; ++i)
        enter(QStringLiteral("w.r %1").arg(i));
    ASSERT_EQ(field.History().size(), kCommandHistoryLength);
    EXPECT_EQ(field.History().front(), QStringLiteral("w.r 16"));
    EXPECT_EQ(field.History().back(), QStringLiteral("w.r 2"));
    enter(QStringLiteral("***module not available !"));
    EXPECT_EQ(field.History().front(), QStringLiteral("w.r 16"));
    EXPECT_EQ(run.back(), QStringLiteral("***module not available !"));
    enter(QStringLiteral("stop"));
    enter(QStringLiteral("stop"), true);
    enter(QStringLiteral("stop"), true);
    EXPECT_EQ(run.count(QStringLiteral("stop")), 3);
    EXPECT_EQ(field.History().count(QStringLiteral("stop")), 1);
    enter(QStringLiteral("stop"));
    EXPECT_EQ(field.History().count(QStringLiteral("stop")), 2);
}

}  // namespace

namespace {

TEST_F(DesktopTest, DataWindowsOpenInDocksAndComeBackWithTheWorkspace)
{
    ASSERT_TRUE(Open("blink.omf"));
    session->HandleCommand(CMD_REGISTER);
    session->HandleCommand(CMD_WATCH);
    QDockWidget* registers = frame->findChild<QDockWidget*>("id171");
    ASSERT_NE(registers, nullptr);
    EXPECT_TRUE(registers->isVisible());
    ASSERT_NE(frame->findChild<QDockWidget*>("id175"), nullptr);
    frame->UpdateCommandStates();
    EXPECT_TRUE(frame->Action(CMD_REGISTER)->isChecked());
    // The View command hides it again, and shows it once more.
    session->HandleCommand(CMD_REGISTER);
    EXPECT_FALSE(registers->isVisible());
    session->HandleCommand(CMD_REGISTER);
    EXPECT_TRUE(registers->isVisible());
    frame->Docks().DockWindow(registers);
    EXPECT_FALSE(registers->isFloating());

    session->CloseDocument();
    EXPECT_EQ(frame->findChild<QDockWidget*>("id171"), nullptr);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("blink.wsp")));
    ASSERT_TRUE(Open("blink.omf"));
    QDockWidget* again = frame->findChild<QDockWidget*>("id171");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
}

}  // namespace

namespace {

TEST_F(DesktopTest, HoverShowsTheValueOfANameAndNothingForANumber)
{
    ASSERT_TRUE(Open("blink.omf"));
    CVARNOView* view = View();
    auto pointAt = [&](int line, const char* word) {
        const int row = RowOfLine(line);
        view->scrollTo(view->model()->index(row, 0));
        QCoreApplication::processEvents();
        const QRect text = view->TextRect(row);
        const size_t column = view->Rows().At(row).text.find(word);
        return QPoint(text.left() + int(column + 1) * view->CharacterWidth() + 1, text.center().y());
    };
    const QString ticks = view->HoverTextAt(pointAt(80, "ticks"));
    // A file-level variable of the module: its module, its name, its value.
    EXPECT_TRUE(ticks.startsWith(QStringLiteral("blink:ticks = 0x"))) << ticks.toStdString();
    EXPECT_EQ(view->HoverTextAt(pointAt(81, "16")), QString());
    EXPECT_EQ(view->HoverTextAt(pointAt(66, "(")), QString());
}

}  // namespace

namespace {

TEST_F(DesktopTest, ThePluginsMenuItemsAndButtonsComeWithTheSessionAndGoWithIt)
{
    ASSERT_TRUE(Open("blink.omf"));
    ASSERT_EQ(session->PluginRecordCount(), 3);
    QStringList names;
    for (QAction* a : frame->ViewMenu()->actions())
        if (a->objectName().startsWith(QStringLiteral("id330")))
            names << a->text();
    EXPECT_EQ(names.size(), 3);
    EXPECT_TRUE(names.contains(QStringLiteral("Timer")));
    int buttons = 0;
    for (QAction* a : frame->AnalyserToolBar()->actions())
        buttons += a->objectName().startsWith(QStringLiteral("id330"));
    EXPECT_EQ(buttons, 3);
    // The same id again renews the texts of its record.
    const unsigned id = session->PluginRecords()[0].id;
    session->InsertProcMenuItem(id, "Renamed", 0, "tip", "prompt", 2);
    EXPECT_EQ(session->PluginRecordCount(), 3);
    EXPECT_EQ(session->PluginRecords()[0].name, "Renamed");
    EXPECT_EQ(session->PluginRecords()[0].menuItem->text(), QStringLiteral("Renamed"));
    EXPECT_EQ(session->PromptOf(CMD_PLUGIN_FIRST), QStringLiteral("prompt"));
    // A command without a window goes to the end of the Edit menu.
    session->InsertProcMenuItem(999, "Poke", 0, nullptr, nullptr, 4);
    EXPECT_EQ(frame->EditMenu()->actions().back()->text(), QStringLiteral("Poke"));
    for (unsigned i = 0; i < 10; ++i)
        session->InsertProcMenuItem(1000 + i, "More", 0, nullptr, nullptr, 4);
    EXPECT_EQ(session->PluginRecordCount(), kPluginRecords);

    session->CloseDocument();
    EXPECT_EQ(session->PluginRecordCount(), 0);
    for (QAction* a : frame->ViewMenu()->actions())
        EXPECT_FALSE(a->objectName().startsWith(QStringLiteral("id330")));
}

// The plug-in asks for a refresh from whatever thread it runs on; the
// windows are refreshed on the GUI thread, at once when asked there and by a
// queued call when asked from elsewhere.
TEST_F(DesktopTest, ThePluginsRefreshIsCarriedOutOnTheGuiThread)
{
    ASSERT_TRUE(Open("blink.omf"));
    Cpu()->SetPC(0x0123);
    UpdateAllWatches();
    EXPECT_EQ(frame->PcPaneText(), QStringLiteral("PC:0x0123"));
    Cpu()->SetPC(0x0456);
    std::thread([] { UpdateAllWatches(); }).join();
    EXPECT_EQ(frame->PcPaneText(), QStringLiteral("PC:0x0123")) << "refreshed on the asking thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->PcPaneText(), QStringLiteral("PC:0x0456"));
}

// The Window menu lists the open listings and brings the chosen one up;
// Cascade leaves each most of the area; Close All closes them.
TEST_F(DesktopTest, TheWindowMenuListsCascadesAndClosesTheListings)
{
    ASSERT_TRUE(Open("blink.omf"));
    frame->resize(1000, 800);
    QCoreApplication::processEvents();
    session->TheSession().InterpretCommand("d.p 0x0000", nullptr);  // the start: no module's code
    QCoreApplication::processEvents();
    const QList<QMdiSubWindow*> children = frame->Mdi()->subWindowList();
    ASSERT_EQ(children.size(), 2);
    QMenu* menu = frame->findChild<QMenu*>(QStringLiteral("menuWindow"));
    ASSERT_NE(menu, nullptr);
    auto listed = [&] {
        QList<QAction*> items;
        for (QAction* a : menu->actions())
            if (a->objectName() == QStringLiteral("windowListItem"))
                items.push_back(a);
        return items;
    };
    emit menu->aboutToShow();
    emit menu->aboutToShow();  // shown again: listed once
    QList<QAction*> items = listed();
    ASSERT_EQ(items.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(items[i]->text(), QStringLiteral("&%1 ").arg(i + 1) + children[i]->windowTitle());
        EXPECT_EQ(items[i]->isChecked(), children[i] == frame->Mdi()->activeSubWindow());
    }
    const int other = children[0] == frame->Mdi()->activeSubWindow() ? 1 : 0;
    items[other]->trigger();
    EXPECT_EQ(frame->Mdi()->activeSubWindow(), children[other]);

    frame->Action(CMD_WINDOW_CASCADE)->trigger();
    const QSize area = frame->Mdi()->viewport()->size();
    for (QMdiSubWindow* child : children) {
        EXPECT_GE(child->width(), area.width() * 2 / 3) << child->windowTitle().toStdString();
        EXPECT_GE(child->height(), area.height() * 2 / 3);
        EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(child->geometry())) << child->windowTitle().toStdString();
    }
    EXPECT_NE(children[0]->pos(), children[1]->pos());

    const QPointer<QWidget> listing(children[0]->widget());
    frame->Action(CMD_WINDOW_CLOSE_ALL)->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the event loop would
    EXPECT_TRUE(frame->Mdi()->subWindowList().isEmpty());
    EXPECT_TRUE(listing.isNull()) << "closed listings are deleted";
    emit menu->aboutToShow();
    EXPECT_TRUE(listed().isEmpty());
}

TEST_F(DesktopTest, AMaximizedListingStaysMaximizedForTheNextSession)
{
    ASSERT_TRUE(Open("blink.omf"));
    QMdiSubWindow* child = frame->Mdi()->activeSubWindow();
    ASSERT_NE(child, nullptr);
    child->showNormal();
    EXPECT_FALSE(frame->ChildrenMaximized());
    child->showMaximized();
    EXPECT_TRUE(frame->ChildrenMaximized());
    session->CloseDocument();
    ASSERT_TRUE(Open("blink.omf"));
    ASSERT_NE(frame->Mdi()->activeSubWindow(), nullptr);
    EXPECT_TRUE(frame->Mdi()->activeSubWindow()->isMaximized());
}

TEST_F(DesktopTest, SelectProcessorDropsALibraryThatIsNoProcessorAndBindsTheOther)
{
    QFile ini(dir.filePath("zemo.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Processors]\nProc0=" PLUGIN_PATH "\nProc1=/nonexistent/broken.so\n");
    ini.close();
    ProcessorBinding& binding = session->TheSession().Binding();
    SelectProcessorDialog dialog(binding, *session, true, frame.get());
    ASSERT_EQ(dialog.List()->count(), 2);
    EXPECT_EQ(dialog.List()->item(1)->text(), QStringLiteral("broken"));
    dialog.List()->setCurrentRow(1);
    dialog.Ok();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], kNotValidProcessorText);
    EXPECT_EQ(dialog.List()->count(), 1);
    EXPECT_FALSE(binding.IsBound());
    dialog.List()->setCurrentRow(0);
    dialog.Ok();
    EXPECT_TRUE(binding.IsBound());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Browsing to a file that is no processor adds nothing.
    dialog.Browse(dir.filePath("blink.c"));
    EXPECT_EQ(dialog.List()->count(), 1);
}

TEST(AboutBoxTest, TextsAndTheMovingPicture)
{
    AboutBox box(nullptr);
    box.show();
    EXPECT_EQ(box.findChild<QLabel*>("id1104")->text(), QStringLiteral("ZEMO, Version 3.16"));
    EXPECT_EQ(box.findChild<QLabel*>("id1101")->text(), QStringLiteral("Nov 20 1998"));
    const int x = box.PictureX();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.PictureX() != x; }, 5000));
}

}  // namespace

namespace {

TEST_F(DesktopTest, TheCallStackLabelGoesWhenTheBarFloats)
{
    ASSERT_TRUE(Open("blink.omf"));
    QDockWidget* dock = frame->findChild<QDockWidget*>("id183");
    ASSERT_NE(dock, nullptr);
    QWidget* label = dock->findChild<QWidget*>("id1046");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    frame->Docks().FloatWindow(dock);
    EXPECT_TRUE(dock->isFloating());
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(session->CallStack()->List()->geometry().top(), 0);
    frame->Docks().DockWindow(dock);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(session->CallStack()->List()->geometry().top(), 16);
}

}  // namespace

namespace {

TEST_F(DesktopTest, NarrowColumnsSnapBack)
{
    ASSERT_TRUE(Open("blink.omf"));
    CVARNOView* view = View();
    view->header()->resizeSection(0, 20);
    EXPECT_EQ(view->header()->sectionSize(0), 40);
    session->HandleCommand(CMD_VIEW_ASM);
    view->header()->resizeSection(1, 50);
    EXPECT_EQ(view->header()->sectionSize(1), 80);
    view->header()->resizeSection(1, 120);
    EXPECT_EQ(view->header()->sectionSize(1), 120);
}

}  // namespace

namespace {

TEST_F(DesktopTest, ABreakpointTypedInTheCommandFieldShowsAndTheStopIsReported)
{
    ASSERT_TRUE(Open("blink.omf"));
    CommandField* field = frame->CommandBox();
    field->setEditText(QStringLiteral("b.s 0x%1 C C").arg(LineAddress(75), 4, 16, QLatin1Char('0')));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(View()->MarksOf(RowOfLine(75)).image, MI_BREAKPOINT);
    EXPECT_EQ(field->History().size(), 1);
    Key(Qt::Key_F5);
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(frame->MessagePaneText(),
              QString::asprintf("Stopped at 0x%04X: breakpoint (main, line 75)", LineAddress(75)));
}

// A workspace saved on a larger screen reopens the frame inside this one's
// free area, shrunk, with its toolbars and status bar in reach; a smaller
// saved frame keeps its size.
TEST_F(DesktopTest, ARestoredFrameIsFittedIntoTheScreen)
{
    const QRect area = frame->screen()->availableGeometry();
    session->PlaceMainWindow(ScreenRect{area.left() + 20, area.top() + 20, area.left() + 20 + area.width() + 560,
                                        area.top() + 20 + area.height() + 528});
    EXPECT_TRUE(area.contains(frame->geometry())) << frame->geometry().width() << "x" << frame->geometry().height();
    EXPECT_EQ(frame->geometry().size(), area.size());
    session->PlaceMainWindow(ScreenRect{area.left() + 30, area.top() + 40, area.left() + 430, area.top() + 340});
    EXPECT_EQ(frame->geometry(), QRect(area.left() + 30, area.top() + 40, 400, 300));
    // What the workspace writes back is the fitted size.
    const ScreenRect kept = session->MainWindowRect();
    EXPECT_EQ(kept.right - kept.left, 400);
}

// A stop on a row out of view shows it with lines of context below, not as
// the last visible row.
TEST_F(DesktopTest, TheStopRowIsShownWithContext)
{
    ASSERT_TRUE(Open("blink.omf"));
    SelectLine(75);
    Key(Qt::Key_F9);
    View()->scrollToTop();
    ASSERT_LT(View()->indexAt(QPoint(1, View()->viewport()->height() - 1)).row(), RowOfLine(75));
    Key(Qt::Key_F5);
    ASSERT_TRUE(WaitStopped());
    const QRect pc = View()->visualRect(View()->model()->index(RowOfLine(75), 0));
    ASSERT_TRUE(pc.isValid());
    EXPECT_GE(View()->viewport()->height() - pc.bottom(), 3 * pc.height());
    EXPECT_GE(pc.top(), 3 * pc.height());
}

// Enter empties the field, so the next command is typed on its own; what a
// command says goes to the message line, spaced after the stars, and is gone
// once the session closes.
TEST_F(DesktopTest, TheCommandFieldEmptiesAfterEnterAndMessagesGoToTheMessageLine)
{
    ASSERT_TRUE(Open("blink.omf"));
    CommandField* field = frame->CommandBox();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("b.s main"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(field->Text(), QString());
    EXPECT_EQ(field->History(), QStringList{QStringLiteral("b.s main")});
    QTest::keyClicks(field->lineEdit(), QStringLiteral("b.s nosuchname"));
    EXPECT_EQ(field->Text(), QStringLiteral("b.s nosuchname"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(field->Text(), QString());
    const QString message = frame->CommandMessageText();
    EXPECT_TRUE(message.startsWith(QStringLiteral("*** nosuchname"))) << message.toStdString();
    // A held Enter repeats the command the field no longer shows.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    frame->SetCommandMessage(QString());
    QApplication::sendEvent(field->lineEdit(), &repeat);
    EXPECT_EQ(frame->CommandMessageText(), message);
    EXPECT_EQ(field->History().size(), 2);
    session->CloseDocument();
    EXPECT_EQ(frame->CommandMessageText(), QString());
}

}  // namespace

#include <QDockWidget>
#include <QMainWindow>
#include <QScreen>
#include <QTextEdit>

#include <memory>

#include "app/Analyser.h"
#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "app/SessionDocument.h"
#include "app/SessionState.h"
#include "app/TraceLog.h"
#include "expr/WatchList.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/QuietFrame.h"
#include "tests/views/ViewsTestSupport.h"
#include "views/DataWindowSet.h"
#include "views/DockLayout.h"
#include "views/LocalsWindow.h"
#include "views/MemoryModel.h"
#include "views/MemoryWindow.h"
#include "views/RegisterWindow.h"
#include "views/TraceViewer.h"
#include "views/WatchWindow.h"

namespace {

// Answers the analyser without any user: no stimulation file is chosen, and requests to edit a
// tracepoint or reload the viewer end here.
class NoHost : public AnalyserHost {
public:
    apptest::RecordingMessages messages;
    AppMessages& Messages() override { return messages; }
    std::optional<std::string> ChooseStimulationFile() override { return std::nullopt; }
    void EditTracepoint() override {}
    void ReloadTraceViewer() override {}
};

// Drops each command, so nothing the analyser sends for interpretation has an effect in these
// tests.
class NoSink : public CommandSink {
public:
    void InterpretCommand(const std::string&) override {}
};

// One main window with the data windows of a session in its docks.
struct Frame {
    // Size and position are fixed, so two frames in one test start alike and the geometry of their
    // windows can be compared.
    Frame(const DataSource& source, Analyser& analyser, AppMessages& messages)
    {
        main.resize(1000, 700);
        main.move(10, 10);
        main.setCentralWidget(new QWidget(&main));
        main.show();
        windows = std::make_unique<DataWindowSet>(main, source, messages, analyser, "no-trace.log");
    }
    // Docks are found by object name, "id" and the number, so Dock(175) looks for "id175". The
    // result is null when there is no such dock, which one test uses to see that a closed window
    // is really gone.
    QDockWidget* Dock(int id) { return main.findChild<QDockWidget*>(QStringLiteral("id%1").arg(id)); }
    // Declared before the window set because members are destroyed in reverse order: the set goes
    // first, while the main window it was given still exists.
    QMainWindow main;
    std::unique_ptr<DataWindowSet> windows;
};

class DockLayoutTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        LoadTyped();
        // A fatal failure here keeps the test body from running, so no test works with a processor
        // library that did not load.
        ASSERT_TRUE(binding.LoadProcessorLibrary(CTRLCORE_PATH));
    }
    // Runs after the frames of the test body are gone and before the fixture's members are
    // destroyed, so the analyser shuts down while its document, trace, host and sink are still
    // there.
    void TearDown() override { analyser.Destroy(); }

    // What the workspace keeps of a frame, written to an INI text and read
    // back as the restore reads it.
    struct Saved {
        std::vector<WorkspaceWindow> windows;
        DockState dock;
    };
    // Only the dock state passes through the INI text; the window list is handed over as
    // collected. Serializing and parsing make the test see what survives as text. The state is
    // repaired on both sides, once before it is written and once after it is read.
    Saved Save(Frame& f)
    {
        Saved saved;
        f.windows->AppendWorkspaceWindows(saved.windows);
        DockState state = SaveDockLayout(f.main);
        RepairDockState(state);
        ProfileDocument file;
        WriteDockState(
            state, [&](const std::string& s, const std::string& k, const std::string& v) { return file.Set(s, k, v); });
        saved.dock = ReadDockState(ProfileDocument::Parse(file.Serialize()));
        RepairDockState(saved.dock);
        return saved;
    }
    // The restore: every window command with its placement, then the dock state.
    void Restore(Frame& f, const Saved& saved)
    {
        // The windows are made first, since the dock state applied after the loop can only place
        // docks that exist by then.
        for (const WorkspaceWindow& w : saved.windows) {
            WindowPlacement p;
            p.floatSizeX = w.bar.floatSizeX;
            p.floatSizeY = w.bar.floatSizeY;
            p.horzDockSizeX = w.bar.horzDockSizeX;
            p.horzDockSizeY = w.bar.horzDockSizeY;
            p.vertDockSizeX = w.bar.vertDockSizeX;
            p.vertDockSizeY = w.bar.vertDockSizeY;
            p.dockHorizontal = w.bar.dockHorizontal;
            // The width of the first column travels in the general additionalData field; the 150
            // set on the watch window comes back this way.
            p.additionalData = w.firstColumnWidth;
            p.barId = w.bar.barId;
            switch (w.kind) {
            case WorkspaceWindowKind::Watch: f.windows->ShowWatch(&p); break;
            case WorkspaceWindowKind::Registers: f.windows->ShowRegisters(&p); break;
            case WorkspaceWindowKind::Locals: f.windows->ShowLocals(&p); break;
            case WorkspaceWindowKind::Memory:
                // The saved id is passed instead of -1, so each memory window gets its old number,
                // and with it the dock name it was saved under.
                f.windows->CreateMemoryWindow(w.id, w.memoryFormat, w.addressText, &p);
                break;
            // Other kinds are skipped, so a test that saves one of them will not find it after
            // Restore.
            default: break;
            }
        }
        ApplyDockLayout(f.main, saved.dock);
        // Lets pending layout and geometry events run before the caller reads positions.
        QApplication::processEvents();
    }

    // The plug-in's calls reach the document's database.
    ScopedExportedState exported;
    // The order of these members matters: messages is used by binding, binding by doc, and doc,
    // trace, host and sink by analyser. Each must be declared before the one that takes it.
    apptest::RecordingMessages messages;
    ProcessorBinding binding{messages};
    SessionPaths paths;
    apptest::QuietFrame frame;
    CVARNODoc doc{paths, binding, exported.Database(), frame};
    TraceLog trace{"/dev/null"};
    NoHost host;
    NoSink sink;
    Analyser analyser{doc, trace, host, sink};
};

// The numbers are 175 for the watch, 171 for the registers, 191 for the locals, and 193 and 194
// for the two memory windows. The first memory window is docked and the second floats, so both
// cases are covered for the same kind.
TEST_F(DockLayoutTest, ThreeDockedAndTwoFloatingReopenAsTheyWere)
{
    Frame first(source, analyser, messages);
    first.windows->ShowWatch(nullptr);
    first.windows->ShowRegisters(nullptr);
    first.windows->ShowLocals(nullptr);
    first.windows->CreateMemoryWindow(-1, MWF_SHORT, "0x30 /d", nullptr);
    first.windows->CreateMemoryWindow(-1, MWF_BYTE, "&c", nullptr);
    // The windows open floating, so each one gets an area and is then taken out of the floating
    // state.
    first.main.addDockWidget(Qt::LeftDockWidgetArea, first.Dock(175));
    first.Dock(175)->setFloating(false);
    first.main.addDockWidget(Qt::RightDockWidgetArea, first.Dock(171));
    first.Dock(171)->setFloating(false);
    first.main.addDockWidget(Qt::BottomDockWidgetArea, first.Dock(193));
    first.Dock(193)->setFloating(false);
    first.Dock(191)->setGeometry(120, 140, 320, 240);
    first.Dock(194)->setGeometry(300, 250, 360, 200);
    first.windows->Watch()->SetFirstColumnWidth(150);
    QApplication::processEvents();
    Saved saved = Save(first);
    ASSERT_EQ(saved.windows.size(), 5u);

    // The first frame stays alive, because the floating geometry is compared with its docks
    // directly.
    Frame second(source, analyser, messages);
    Restore(second, saved);
    // The docks are dereferenced below, so a missing one must end the test here.
    for (int id : {175, 171, 193, 191, 194})
        ASSERT_NE(second.Dock(id), nullptr) << id;
    EXPECT_EQ(second.main.dockWidgetArea(second.Dock(175)), Qt::LeftDockWidgetArea);
    EXPECT_EQ(second.main.dockWidgetArea(second.Dock(171)), Qt::RightDockWidgetArea);
    EXPECT_EQ(second.main.dockWidgetArea(second.Dock(193)), Qt::BottomDockWidgetArea);
    for (int id : {175, 171, 193})
        EXPECT_FALSE(second.Dock(id)->isFloating()) << id;
    for (int id : {191, 194}) {
        EXPECT_TRUE(second.Dock(id)->isFloating()) << id;
        EXPECT_EQ(second.Dock(id)->geometry(), first.Dock(id)->geometry()) << id;
    }
    EXPECT_EQ(second.windows->Watch()->FirstColumnWidth(), 150);
    auto memory = second.windows->Memory().List();
    ASSERT_EQ(memory.size(), 2u);
    // The list keeps the order of creation: entry 0 is window 193 with its short format, entry 1
    // is window 194. The latter must come back as the expression "&c" and not as the address it
    // stood for when saved.
    EXPECT_EQ(memory[0]->Model().Format(), MWF_SHORT);
    EXPECT_EQ(memory[1]->AddressText(), "&c");
    EXPECT_TRUE(memory[1]->Model().ExpressionMode());
}

TEST_F(DockLayoutTest, BrokenDockStateKeepsDefaultPlacesOnScreen)
{
    Frame f(source, analyser, messages);
    f.windows->ShowRegisters(nullptr);
    QDockWidget* dock = f.Dock(171);
    ASSERT_TRUE(dock->isFloating());
    QRect before = dock->geometry();
    DockState broken;
    broken.frameState = "not a layout at all";
    // A refused state must also leave the floating window where it was, not only return false.
    EXPECT_FALSE(ApplyDockLayout(f.main, broken));
    EXPECT_EQ(dock->geometry(), before);
    broken.frameState = "AAAA/w==";  // decodes, but is no saved layout
    EXPECT_FALSE(ApplyDockLayout(f.main, broken));
    // A floating bar left far outside every screen comes back.
    dock->move(-20000, -20000);
    // An empty state restores no layout, but floating windows are still brought back to the
    // screen. Overlapping the screen is enough here; the whole frame need not be inside.
    ApplyDockLayout(f.main, DockState{});
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(dock->frameGeometry()));
}

// Each new floating window opens a step down and right from the last one
// still at the starting point, so none hides another.
TEST_F(DockLayoutTest, FloatingWindowsOpenInACascade)
{
    Frame f(source, analyser, messages);
    // A small frame near the corner leaves room on the screen for the cascade.
    f.main.setGeometry(10, 10, 300, 240);
    f.windows->ShowWatch(nullptr);
    f.windows->ShowRegisters(nullptr);
    f.windows->ShowLocals(nullptr);
    f.windows->CreateMemoryWindow(-1, MWF_BYTE, "0x30 /d", nullptr);
    QApplication::processEvents();
    std::vector<QPoint> at;
    // The ids are listed in the order the windows were opened, so neighbouring entries in the list
    // are neighbouring steps of the cascade.
    for (int id : {175, 171, 191, 193}) {
        ASSERT_TRUE(f.Dock(id)->isFloating()) << id;
        at.push_back(f.Dock(id)->pos());
    }
    // The step is measured and not fixed in the test. It only has to exceed 10 pixels and be equal
    // in both directions.
    const QPoint step = at[1] - at[0];
    EXPECT_GT(step.x(), 10);
    EXPECT_EQ(step.x(), step.y());
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_EQ(at[i] - at[i - 1], step) << i;
    // The Trace Viewer is filled as it opens.
    f.windows->ShowTrace(nullptr);
    auto* trace = f.main.findChild<TraceViewer*>();
    ASSERT_NE(trace, nullptr);
    EXPECT_FALSE(trace->Text()->document()->isEmpty());
    EXPECT_EQ(DockOf(trace)->pos(), at.back() + step);
    // A window that is closed frees its place for the next one.
    f.Dock(171)->hide();
    // The registers were second in the cascade, so hiding them frees the place one step from the
    // start. The new window must take at[1] and not go on behind the Trace Viewer, which stands
    // four steps from the start.
    f.windows->CreateMemoryWindow(-1, MWF_BYTE, "0x40 /d", nullptr);
    EXPECT_EQ(DockOf(f.windows->Memory().List().back())->pos(), at[1]);
}

// A floating window saved larger than the screen comes back shrunk into it;
// one that fits keeps its size.
TEST_F(DockLayoutTest, OversizedFloatingWindowsAreShrunkIntoTheScreen)
{
    Frame f(source, analyser, messages);
    f.windows->ShowWatch(nullptr);
    f.windows->ShowRegisters(nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // This one is 600 wider and 900 higher than the screen, so moving alone cannot make it fit.
    // The check uses the frame geometry, so title bar and borders have to fit too.
    f.Dock(175)->setGeometry(screen.left() + 40, screen.top() + 30, screen.width() + 600, screen.height() + 900);
    f.Dock(171)->setGeometry(screen.left() + 100, screen.top() + 100, 200, 150);
    ApplyDockLayout(f.main, DockState{});
    EXPECT_TRUE(screen.contains(f.Dock(175)->frameGeometry())) << f.Dock(175)->frameGeometry().width();
    EXPECT_EQ(f.Dock(171)->geometry(), QRect(screen.left() + 100, screen.top() + 100, 200, 150));
}

TEST(FitIntoArea, ShrinksAndMovesInNeverGrows)
{
    // Size is cut to the area first, then the position is moved, each axis on its own. For 300 x
    // 200 at (900, 700) the right edge would be 1200 and the bottom 900, so it moves to (700,
    // 600). For 400 x 1200 at (200, 100) only the height is cut to 800, which forces y to 0 while
    // x stays 200.
    const QRect area(0, 0, 1000, 800);
    struct Case {
        QRect wanted, fitted;
    } cases[] = {
        {QRect(20, 20, 1560, 1528), QRect(0, 0, 1000, 800)},    {QRect(100, 50, 300, 200), QRect(100, 50, 300, 200)},
        {QRect(900, 700, 300, 200), QRect(700, 600, 300, 200)}, {QRect(-50, -30, 300, 200), QRect(0, 0, 300, 200)},
        {QRect(200, 100, 400, 1200), QRect(200, 0, 400, 800)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitIntoArea(c.wanted, area), c.fitted) << c.wanted.x() << "," << c.wanted.y();
    // An empty area gives nothing to fit into, so the rectangle comes back unchanged.
    EXPECT_EQ(FitIntoArea(QRect(5, 5, 50, 50), QRect()), QRect(5, 5, 50, 50));
}

TEST_F(DockLayoutTest, WindowCommandsAndUpdateAll)
{
    Frame f(source, analyser, messages);
    EXPECT_TRUE(f.windows->ShowWatch(nullptr));
    EXPECT_FALSE(f.windows->ShowWatch(nullptr));  // made once
    f.windows->AddWatch("c", 1);
    f.windows->AddWatch("i", 2);
    EXPECT_EQ(f.windows->WatchRows().size(), 2u);
    EXPECT_EQ(f.windows->WatchRows()[0].expression, "c");
    EXPECT_EQ(f.windows->WatchRows()[0].format, 1);
    f.windows->ShowAnalyser(nullptr);
    EXPECT_TRUE(analyser.Visible());
    f.windows->ToggleAnalyser();
    EXPECT_FALSE(analyser.Visible());
    EXPECT_TRUE(f.Dock(185)->isHidden());

    f.windows->CreateMemoryWindow(-1, MWF_BYTE, "0x30 /d", nullptr);
    f.windows->CreateMemoryWindow(-1, MWF_BYTE, "0x30 /d", nullptr);
    // Written behind the windows' back: they go on showing the old value until a refresh reads
    // memory.
    WriteByte(0x30, 0x77, MS_DATA);
    running = true;
    f.windows->UpdateAll();  // nothing is read during a run
    // Column 0 is the address, so column 1 is the byte at 0x30. The prefix is "u" for unchanged
    // and "c" for changed since the last read, followed by the value in hexadecimal.
    EXPECT_EQ(f.windows->Memory().List()[0]->Model().CellText(0, 1), "u41");
    running = false;
    f.Dock(193)->hide();  // the user closes the first one
    f.windows->UpdateAll();
    // UpdateAll also drops closed windows, so entry 0 is now window 194, and its refresh finds
    // 0x77 where 0x41 was.
    ASSERT_EQ(f.windows->MemoryWindowIds(), std::vector<int>{194});
    EXPECT_EQ(f.windows->Memory().List()[0]->Model().CellText(0, 1), "c77");
    EXPECT_EQ(f.Dock(193), nullptr);
    f.windows->NewMemoryWindowFromMenu();  // the View command: code memory from 0, floating
    // The new window takes the freed number 193 but goes to the end of the list, so the ids are
    // not sorted.
    EXPECT_EQ(f.windows->MemoryWindowIds(), (std::vector<int>{194, 193}));
    MemoryWindow* fresh = f.windows->Memory().List().back();
    EXPECT_EQ(fresh->AddressText(), "0x0000");
    EXPECT_EQ(fresh->Model().Space(), 0);
    EXPECT_TRUE(f.Dock(193)->isFloating());
    EXPECT_TRUE(f.Dock(193)->isVisible());
}

}  // namespace

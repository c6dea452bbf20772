// The workspace file: a session stored on close comes back the same when it
// opens again, with the real plug-in, the real interpreter and the example.
#include "app/Workspace.h"

#include "app/CommandInterpreter.h"
#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "app/SessionDocument.h"
#include "app/SessionState.h"
#include "debuginfo/DebugDatabase.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/QuietFrame.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using apptest::TempDir;
using K = WorkspaceWindowKind;

std::string Format(const char* format, uint32_t value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A frame that shows nothing.
using QuietFrame = apptest::QuietFrame;

int ControlId(K kind)
{
    switch (kind) {
    case K::Project: return 181;
    case K::Watch: return 175;
    case K::Locals: return 191;
    case K::CallStack: return 183;
    case K::Registers: return 171;
    case K::Analyser: return 185;
    case K::Trace: return 186;
    default: return 0;
    }
}

// The main frame's debug windows without widgets: the "w." commands open
// them, the workspace reads and places them.
class FakeDesk : public CommandWindows, public WorkspaceWindows, public RunStopper {
public:
    struct Window : WorkspaceWindow {
        std::optional<WindowPlacement> placement;
    };
    std::vector<Window> windows;
    std::vector<std::pair<int, int>> pluginRecords;  // id, kind
    std::vector<WorkspaceWatchRow> watches;
    std::string clock = "16";
    std::string stimulationFile;
    bool maximized = false;
    ScreenRect rect{10, 20, 810, 620};
    DockState dock;
    std::optional<DockState> applied;
    std::vector<std::string> events;  // what the restore did, in order
    std::vector<WorkspaceWindow> closed;

    Window* Find(K kind, int id = 0)
    {
        for (Window& w : windows)
            if (w.kind == kind && (kind != K::Plugin || w.id == id))
                return &w;
        return nullptr;
    }
    Window& Open(K kind, const WindowPlacement* p, int id = 0)
    {
        Window* w = Find(kind, id);
        if (!w) {
            windows.emplace_back();
            w = &windows.back();
            w->kind = kind;
            w->id = id;
            w->bar.barId = id ? id : ControlId(kind);
        }
        w->visible = true;
        Place(*w, p);
        return *w;
    }
    static void Place(Window& w, const WindowPlacement* p)
    {
        if (!p)
            return;
        w.placement = *p;
        w.bar = {w.bar.barId,      p->floatSizeX,    p->floatSizeY,    p->horzDockSizeX,
                 p->horzDockSizeY, p->vertDockSizeX, p->vertDockSizeY, p->dockHorizontal};
        if (w.kind == K::Watch || w.kind == K::Locals)
            w.firstColumnWidth = p->additionalData;
    }

    // CommandWindows
    void ShowAnalyser(const WindowPlacement* p) override { Open(K::Analyser, p); }
    void ShowProject(const WindowPlacement* p) override { Open(K::Project, p); }
    void ShowLocals(const WindowPlacement* p) override { Open(K::Locals, p); }
    void ShowRegisters(const WindowPlacement* p) override { Open(K::Registers, p); }
    void ShowCallStack(const WindowPlacement* p) override { Open(K::CallStack, p); }
    void ShowTrace(const WindowPlacement* p) override { Open(K::Trace, p); }
    bool ShowWatch(const WindowPlacement* p) override
    {
        const bool created = Find(K::Watch) == nullptr;
        Open(K::Watch, p);
        return created;
    }
    void AddWatch(const std::string& expression, int format) override { watches.push_back({expression, format}); }
    std::vector<int> MemoryWindowIds() override
    {
        std::vector<int> ids;
        for (const Window& w : windows)
            if (w.kind == K::Memory)
                ids.push_back(w.id);
        return ids;
    }
    void CreateMemoryWindow(int id, int format, const std::string& addressText, const WindowPlacement* p) override
    {
        Window w;
        w.kind = K::Memory;
        w.visible = true;
        w.id = id;
        w.bar.barId = id;
        w.memoryFormat = format;
        w.addressText = addressText;
        Place(w, p);
        windows.push_back(w);
    }
    void ShowPluginWindow(int id, const WindowPlacement* p) override
    {
        for (auto [recordId, kind] : pluginRecords)
            if (recordId == id)
                Open(K::Plugin, p, id).pluginKind = kind;
    }
    void OpenPluginWindowByMenu(int) override {}
    std::string CommandBoxText() override { return {}; }

    // RunStopper
    void StopRun() override {}
    bool RunThreadExecuting() override { return false; }

    // WorkspaceWindows
    void RecalcLayout() override {}
    bool MainWindowMaximized() override { return maximized; }
    ScreenRect MainWindowRect() override { return rect; }
    void ShowMainWindowMaximized() override
    {
        maximized = true;
        events.push_back("maximize");
    }
    void PlaceMainWindow(const ScreenRect& r) override
    {
        rect = r;
        events.push_back("place");
    }
    std::vector<WorkspaceWindow> Windows() override { return {windows.begin(), windows.end()}; }
    void CloseHiddenWindow(const WorkspaceWindow& window) override
    {
        closed.push_back(window);
        std::erase_if(windows, [&](const Window& w) { return w.kind == window.kind && w.id == window.id; });
    }
    std::vector<WorkspaceWatchRow> WatchRows() override { return watches; }
    std::string AnalyserClockText() override { return clock; }
    std::string AnalyserStimulationFile() override { return stimulationFile; }
    void SetAnalyserClockText(const std::string& text) override
    {
        clock = text;
        events.push_back("clock " + text);
    }
    void SetAnalyserStimulationFile(const std::string& path) override
    {
        stimulationFile = path;
        events.push_back("stimulation file " + path);
    }
    DockState SaveDockState() override { return dock; }
    void ApplyDockState(const DockState& state) override
    {
        applied = state;
        events.push_back("dock");
    }
};

// Records the replayed commands with their placements.
class RecordingSink : public WorkspaceCommandSink {
public:
    explicit RecordingSink(FakeDesk& desk) : desk_(desk) {}
    std::vector<std::pair<std::string, std::optional<WindowPlacement>>> commands;
    void Interpret(const std::string& text, const WindowPlacement* placement) override
    {
        commands.emplace_back(text, placement ? std::optional(*placement) : std::nullopt);
        desk_.events.push_back("cmd " + text);
    }

private:
    FakeDesk& desk_;
};

// One session on the example with its own desk and interpreter.
struct Session {
    Session(SessionPaths& paths, ProcessorBinding& binding, DebugDatabase& database)
        : doc(paths, binding, database, frame),
          interpreter(doc, desk, desk),
          sink(interpreter),
          workspace(doc, desk, sink)
    {
        doc.SetWorkspaceStore(&workspace);
    }
    void Do(const std::string& command) { interpreter.InterpretCommand(command); }

    FakeDesk desk;
    QuietFrame frame;
    CVARNODoc doc;
    CommandInterpreter interpreter;
    InterpreterWorkspaceSink sink;
    Workspace workspace;
};

struct Listed {
    int32_t address;
    int32_t flags;
    int32_t space;
    bool operator<(const Listed& o) const { return std::tie(address, space) < std::tie(o.address, o.space); }
    bool operator==(const Listed&) const = default;
};

std::vector<Listed> ListedCodePoints(CProcessor& p)
{
    std::vector<Listed> listed;
    intptr_t cursor = 0;
    CodePointEntry e{};
    while (p.EnumCodePoints(&cursor, &e)) {
        listed.push_back({e.address, e.flags, e.space});
        if (cursor == 0)
            break;
    }
    std::sort(listed.begin(), listed.end());
    return listed;
}

std::vector<std::tuple<int, int, int>> MemoryRanges(CProcessor& p)
{
    std::vector<std::tuple<int, int, int>> ranges;
    MemoryRange r{};
    for (int i = 0; (i = p.GetMemoryRange(&r, i)) != -1;)
        ranges.emplace_back(r.space, r.first, r.last);
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSettingsFilePath(dir.File("zemo.ini"));
        PutProfileInForce(SettingsFilePath());
        std::filesystem::copy_file(FIXTURE_DIR "/../../examples/blink.omf", dir.File("blink.omf"));
        AppendProcessorEntry(CTRLCORE_PATH);
    }
    void TearDown() override
    {
        if (session)
            session->doc.Close();
        session.reset();
    }
    Session& Open(const std::vector<std::pair<int, int>>& pluginRecords = {})
    {
        if (session)
            session->doc.Close();
        session = std::make_unique<Session>(paths, binding, exported.Database());
        session->desk.pluginRecords = pluginRecords;
        EXPECT_TRUE(session->doc.Open(dir.File("blink.omf")));
        return *session;
    }
    std::string WorkspacePath() const { return dir.File("blink.wsp"); }

    ScopedExportedState exported;
    TempDir dir;
    SessionPaths paths;
    apptest::RecordingMessages bindingMessages;
    ProcessorBinding binding{bindingMessages};
    std::unique_ptr<Session> session;
};

TEST_F(WorkspaceTest, CloseAndOpenGiveBackTheSameSetup)
{
    apptest::WriteText(WorkspacePath(), "[Project]\nPROCDLL=" CTRLCORE_PATH "\n");
    const std::vector<std::pair<int, int>> records = {{0xDE, 2}, {0xDF, 1}};
    Session& s = Open(records);
    CProcessor& p = *s.doc.Binding().Processor();
    const uint32_t main = exported.Database().ProcedureByName("main")->start;

    // Breakpoints of every kind; one shares its address with the stimulation
    // point, one with the measure point; the disabled one is not kept.
    for (const std::string& c :
         {Format("b.a 0x%X", main), std::string("b.a 0x120"), std::string("b.a 0x130"), std::string("b.d 0x140"),
          std::string("b.s 0x10 W x"), std::string("b.s 0x20 R i"), std::string("b.s 0x30 B x")})
        s.Do(c);
    s.doc.measurePoint.measuringOn = true;  // measuring on: the point marks the code word
    for (const char* c :
         {"stm 0x120", "m. 0x130", "t.s 0x150", "t.a counter", "t.a P1 & 0x0F", "s. X 0 0", "s. X 0 0x7FFF", "w.x.0xDE",
          "w.x.0xDF", "w.b", "w.w", "w.r", "w.a", "w.t", "w.l", "w.m.s 0x20", "w.m.a 0x100"})
        s.Do(c);
    const std::vector<Listed> listed = ListedCodePoints(p);
    const auto ranges = MemoryRanges(p);

    FakeDesk& d = s.desk;
    d.Find(K::Project)->visible = false;  // hidden windows are closed, not stored
    d.Find(K::Trace)->visible = false;
    d.watches = {{"counter", 1}, {"P1", 4}, {"leds[1]", 2}};
    d.clock = "11.0592";
    d.stimulationFile = dir.File("steps.stm");
    d.rect = {5, 6, 1005, 706};
    int size = 100;
    for (FakeDesk::Window& w : d.windows) {
        w.bar = {w.bar.barId, size, size + 1, size + 2, size + 3, size + 4, size + 5, size % 2};
        if (w.kind == K::Watch || w.kind == K::Locals)
            w.firstColumnWidth = size + 6;
        DockBarState record;
        record.barId = w.bar.barId;
        record.mruDockId = 0xE81B;
        record.mruDockLeft = size + 7;
        record.mruDockTop = size + 8;
        record.mruDockRight = size + 9;
        record.mruDockBottom = size + 10;
        record.mruFloatX = size + 11;
        record.mruFloatY = size + 12;
        d.dock.bars.push_back(record);
        size += 100;
    }
    DockBarState left;
    left.barId = 0xE81B;
    left.dockSide = true;
    left.bars = {0, 175, 0, 171, 175, 0};
    d.dock.bars.push_back(left);
    d.dock.frameState = "AAEC";
    std::vector<FakeDesk::Window> stored;
    for (const FakeDesk::Window& w : d.windows)
        if (w.visible)
            stored.push_back(w);
    const Tracepoint tracepoint = s.doc.tracepoint;
    const std::vector<WorkspaceWatchRow> watches = d.watches;
    const DockState dock = d.dock;

    s.doc.Close();
    EXPECT_EQ(d.closed.size(), 2u);
    p.AddMemoryRange(-1, 0, 0);  // the next session starts from the defaults

    Session& t = Open(records);
    EXPECT_EQ(t.desk.rect.left, 5);
    EXPECT_EQ(t.desk.rect.bottom, 706);
    std::vector<Listed> kept = {{0x10, CPF_WRITE, 'x'},
                                {0x20, CPF_READ, 'i'},
                                {0x30, CPF_READ | CPF_WRITE, 'x'},
                                {int32_t(main), CPF_BREAK, 'c'},
                                {0x120, CPF_BREAK | CPF_STIMULATE, 'c'},
                                {0x130, CPF_BREAK, 'c'}};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(ListedCodePoints(p), kept);
    EXPECT_EQ(listed.size(), 7u);  // the disabled one was listed before
    EXPECT_EQ(p.GetRawFlags(0x120, 'C') & 0xFF00, CPF_BREAK | CPF_STIMULATE);
    EXPECT_EQ(MemoryRanges(p), ranges);
    EXPECT_TRUE(t.doc.tracepoint.set);
    EXPECT_EQ(t.doc.tracepoint.address, tracepoint.address);
    EXPECT_EQ(t.doc.tracepoint.expressions, tracepoint.expressions);
    EXPECT_TRUE(t.doc.measurePoint.Set());
    EXPECT_EQ(t.doc.measurePoint.statistics.address, 0x130);
    EXPECT_TRUE(t.doc.stimulationPoint.set);
    EXPECT_EQ(t.doc.stimulationPoint.address, 0x120u);
    EXPECT_EQ(t.desk.clock, "11.0592");
    EXPECT_EQ(t.desk.stimulationFile, dir.File("steps.stm"));
    ASSERT_EQ(t.desk.watches.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t.desk.watches[i].expression, watches[i].expression);
        EXPECT_EQ(t.desk.watches[i].format, watches[i].format);
    }

    // The windows come back in the stored order with their sizes, and each
    // sizeable one with the dock record of its bar.
    ASSERT_EQ(t.desk.windows.size(), stored.size());
    const std::vector<K> order = {K::Plugin,    K::Plugin,   K::Watch,  K::Locals,
                                  K::Registers, K::Analyser, K::Memory, K::Memory};
    for (size_t i = 0; i < stored.size(); ++i) {
        const FakeDesk::Window& now = t.desk.windows[i];
        const FakeDesk::Window* was = nullptr;
        for (const FakeDesk::Window& w : stored)
            if (w.kind == now.kind && w.id == now.id)
                was = &w;
        ASSERT_NE(was, nullptr) << i;
        EXPECT_EQ(now.kind, order[i]) << i;
        EXPECT_TRUE(now.visible);
        const bool sizeable = now.kind != K::Analyser && !(now.kind == K::Plugin && now.pluginKind == 1);
        ASSERT_EQ(now.placement.has_value(), sizeable) << i;
        if (!sizeable)
            continue;
        EXPECT_EQ(std::tie(now.bar.floatSizeX, now.bar.floatSizeY, now.bar.horzDockSizeX, now.bar.horzDockSizeY,
                           now.bar.vertDockSizeX, now.bar.vertDockSizeY, now.bar.dockHorizontal),
                  std::tie(was->bar.floatSizeX, was->bar.floatSizeY, was->bar.horzDockSizeX, was->bar.horzDockSizeY,
                           was->bar.vertDockSizeX, was->bar.vertDockSizeY, was->bar.dockHorizontal))
            << i;
        EXPECT_EQ(now.firstColumnWidth, was->firstColumnWidth) << i;
        EXPECT_EQ(now.placement->barId, was->bar.barId);
        EXPECT_EQ(now.placement->mruDockLeft, was->bar.floatSizeX + 7);
        EXPECT_EQ(now.placement->mruFloatY, was->bar.floatSizeX + 12);
        if (now.kind == K::Memory) {
            EXPECT_EQ(now.memoryFormat, was->memoryFormat);
            EXPECT_EQ(now.addressText, was->addressText);
            EXPECT_EQ(now.id, was->id);
        }
    }
    // The dock state comes back repaired: 175 only once in its side.
    DockState repaired = dock;
    repaired.bars.back().bars = {0, 175, 0, 171};
    ASSERT_TRUE(t.desk.applied.has_value());
    EXPECT_EQ(*t.desk.applied, repaired);
}

TEST_F(WorkspaceTest, KnownSetupIsWrittenExactly)
{
    apptest::WriteText(WorkspacePath(), "[Project]\nPROCDLL=" CTRLCORE_PATH "\n");
    Session& s = Open({{0xDE, 2}});
    s.doc.Binding().Processor()->AddMemoryRange(-1, 0, 0);
    for (const char* c : {"b.a 0x120", "b.d 0x121", "b.s 0x10 W x", "stm 0x120", "t.s 0x1A0", "t.s 0x140",
                          "t.a counter", "m. 0x150", "w.w", "w.a", "w.x.0xDE", "w.m.l 0x0020"})
        s.Do(c);
    FakeDesk& d = s.desk;
    d.watches = {{"counter", 1}, {"leds", 2}};
    d.maximized = true;
    d.clock = "16";
    d.Find(K::Watch)->bar = {175, 200, 300, 400, 150, 220, 500, 1};
    d.Find(K::Watch)->firstColumnWidth = 90;
    DockBarState bar;
    bar.barId = 175;
    bar.mruDockLeft = 1;
    d.dock.bars = {bar};

    ASSERT_TRUE(s.workspace.Store(dir.File("known.wsp")));
    const std::string object = dir.File("blink.omf");
    const std::string bars =
        "BarID=175\nVisible=1\nHorz=0\nFloating=0\nDockSide=0\nMRUDockID=0\n"
        "MRUDockLeftPos=1\nMRUDockTopPos=-1\nMRUDockRightPos=-1\nMRUDockBottomPos=-1\n"
        "MRUFloatXPos=-1\nMRUFloatYPos=-1\nXPos=-1\nYPos=-1\n";
    EXPECT_EQ(apptest::ReadText(dir.File("known.wsp")),
              "[Project]\n"
              "Name=" +
                  object +
                  "\n"
                  "MainWnd=M\n"
                  "SourcePath=" +
                  exported.Database().sourcePathPrefix +
                  "\n"
                  "Hexfile=\n"
                  "PROCDLL=" CTRLCORE_PATH
                  "\n"
                  "Controlbar0=w.x.0xDE\n"
                  "Controlbar1=w.w\n"
                  "Controlbar2=w.a\n"
                  "SimClk=16\n"
                  "Stimulationpoint=stm 0x120\n"
                  "Controlbar3=w.m.l 0x0020 \n"
                  "Breakpoint0=b.s 0x10 w x\n"
                  "Breakpoint1=b.s 0x120 p c\n"
                  "MemCfg0=s. I 0x00000000 0x000000FF\n"
                  "MemCfg1=s. X 0x00000000 0x0000FFFF\n"
                  "MemCfg2=s. C 0x00000000 0x0000FFFF\n"
                  "MemCfg3=s. D 0x00000000 0x000000FF\n"
                  "Tracepoint=t.s 0x140\n"
                  "TPExpr0=t.a counter\n"
                  "Measurepoint=m. 0x150\n"
                  "[Controlbar0]\n"
                  "Bar-ID=222\nFloatSizeX=-1\nFloatSizeY=-1\nHorzDockSizeX=-1\nHorzDockSizeY=-1\n"
                  "VertDockSizeX=-1\nVertDockSizeY=-1\nDockHorz=0\n"
                  "[Controlbar1]\n"
                  "Bar-ID=175\nFloatSizeX=200\nFloatSizeY=300\nHorzDockSizeX=400\nHorzDockSizeY=150\n"
                  "VertDockSizeX=220\nVertDockSizeY=500\nDockHorz=1\nAddData=90\n"
                  "[Watches]\n"
                  "expression0=counter $d\n"
                  "expression1=leds\n"
                  "[Controlbar3]\n"
                  "Bar-ID=193\nFloatSizeX=-1\nFloatSizeY=-1\nHorzDockSizeX=-1\nHorzDockSizeY=-1\n"
                  "VertDockSizeX=-1\nVertDockSizeY=-1\nDockHorz=0\n"
                  "[CtrlBars-Summary]\n"
                  "Bars=1\n"
                  "[CtrlBars-Bar0]\n" +
                  bars);
}

// A breakpoint's condition, hit count and log message are commands of keys
// of their own after the breakpoints; a file without them (every older one)
// gives breakpoints without rules, and a session without rules writes none
// (KnownSetupIsWrittenExactly).
TEST_F(WorkspaceTest, BreakpointRulesAreKeptInKeysOfTheirOwn)
{
    apptest::WriteText(WorkspacePath(), "[Project]\nPROCDLL=" CTRLCORE_PATH "\n");
    Session& s = Open();
    for (const char* c : {"b.a 0x120", "b.i 0x120 ticks > 2", "b.h 0x120 %4", "b.l 0x120  c={ticks} \\{x\\}",
                          "b.d 0x140", "b.i 0x140 ticks == 1", "b.h 0x150 >=2"})
        s.Do(c);
    const BreakRule rule{"ticks > 2", "%4", " c={ticks} \\{x\\}"};
    ASSERT_EQ(s.doc.breakRules.At(0x120), rule);
    s.doc.Close();
    const std::string text = apptest::ReadText(WorkspacePath());
    EXPECT_NE(text.find("Breakpoint0=b.s 0x120 p c\n"
                        "Breakpoint1=b.s 0x150 p c\n"
                        "Breakrule0=b.i 0x120 ticks > 2\n"
                        "Breakrule1=b.h 0x120 %4\n"
                        "Breakrule2=b.l 0x120  c={ticks} \\{x\\}\n"
                        "Breakrule3=b.h 0x150 >=2\n"
                        "MemCfg0="),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("0x140"), std::string::npos) << "a disabled breakpoint and its rule are not kept";

    Session& t = Open();
    EXPECT_EQ(t.doc.breakRules.At(0x120), rule);
    EXPECT_EQ(t.doc.breakRules.At(0x150), (BreakRule{"", ">=2", ""}));
    EXPECT_EQ(t.doc.breakRules.List().size(), 2u);
    EXPECT_EQ(t.doc.WhenStopped()->Get()->GetRawFlags(0x120, 'C') & 0xFF00, CPF_BREAK);

    apptest::WriteText(dir.File("old.wsp"), "[Project]\nName=x\nMainWnd=M\nBreakpoint0=b.s 0x160 p c\n");
    t.doc.breakRules.ClearAll();
    t.workspace.Restore(dir.File("old.wsp"));
    EXPECT_EQ(t.doc.WhenStopped()->Get()->GetRawFlags(0x160, 'C') & 0xFF00, CPF_BREAK);
    EXPECT_FALSE(t.doc.breakRules.Any());
}

// What is not written, and what a restore then leaves alone.
TEST_F(WorkspaceTest, WhatIsLeftOut)
{
    apptest::WriteText(WorkspacePath(), "[Project]\nPROCDLL=" CTRLCORE_PATH "\n");
    Session& s = Open();
    for (const char* c : {"t.s 0x140", "b.d 0x121", "stm 0x122", "w.a", "w.w"})
        s.Do(c);
    s.desk.stimulationFile = "x.stm";
    s.desk.Find(K::Analyser)->visible = false;
    s.desk.Find(K::Watch)->visible = false;
    ASSERT_TRUE(s.workspace.Store(dir.File("left.wsp")));
    const std::string text = apptest::ReadText(dir.File("left.wsp"));
    for (const char* absent : {"SimClk", "Stimulation", "Tracepoint", "Breakpoint", "[Watches]", "Controlbar"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;

    // Without "MemCfg0" the processor keeps its configuration.
    CProcessor& p = *s.doc.Binding().Processor();
    s.Do("s. X 0 0x7FFF");
    const auto ranges = MemoryRanges(p);
    apptest::WriteText(dir.File("nomem.wsp"), "[Project]\nName=x\nMainWnd=M\nBreakpoint0=b.a 0x33\n");
    s.workspace.Restore(dir.File("nomem.wsp"));
    EXPECT_EQ(MemoryRanges(p), ranges);
    EXPECT_EQ(p.GetRawFlags(0x33, 'C') & 0xFF00, CPF_BREAK);
}

// Without a program the restore ends before anything is changed, the
// plug-in's hook included; without the main window's place the rest is
// restored (the breakpoints were once lost with it).
TEST_F(WorkspaceTest, RestoreStopsWithoutProgramOnly)
{
    static std::vector<std::string> hooked;
    hooked.clear();
    SessionPaths noPaths;
    QuietFrame frame;
    CVARNODoc doc(noPaths, binding, exported.Database(), frame);
    FakeDesk desk;
    RecordingSink sink(desk);
    Workspace workspace(doc, desk, sink);
    workspace.UsePlugin(WorkspacePlugin{std::nullopt, "lib.so", [](const char* path) { hooked.push_back(path); }});

    const std::string file = dir.File("w.wsp");
    struct Case {
        const char* text;
        const char* hexFile;
        bool restored;
    } cases[] = {
        {"[Project]\nName=\nMainWnd=M\nBreakpoint0=b.a 0x10\n", "", false},
        {"[Project]\nName=\nMainWnd=M\nBreakpoint0=b.a 0x10\n", "p.hex", true},
        {"[Project]\nName=p.omf\nBreakpoint0=b.a 0x10\n", "", true},
        {"[Project]\nName=p.omf\nMainWnd= \nBreakpoint0=b.a 0x10\n", "", true},
        {"[Project]\nName=p.omf\nMainWnd=1,2,300,400\nBreakpoint0=b.a 0x10\n", "", true},
    };
    for (const Case& c : cases) {
        apptest::WriteText(file, c.text);
        noPaths.hexFile = c.hexFile;
        desk.events.clear();
        hooked.clear();
        workspace.Restore(file);
        EXPECT_EQ(!desk.events.empty(), c.restored) << c.text;
        EXPECT_EQ(hooked.size(), c.restored ? 1u : 0u) << c.text;
        EXPECT_EQ(ProfileInForce(), SettingsFilePath());
    }
    EXPECT_EQ(hooked.back(), file);
}

TEST_F(WorkspaceTest, MainWindowText)
{
    SessionPaths somePaths;
    somePaths.hexFile = "p.hex";
    QuietFrame frame;
    CVARNODoc doc(somePaths, binding, exported.Database(), frame);
    struct Case {
        const char* value;
        const char* event;  // "" when the window is left where it is
        ScreenRect rect;
    } cases[] = {
        {"M", "maximize", {}},
        {"1,2,300,400", "place", {1, 2, 300, 400}},
        {" -8 , -8,1288, 1008 ", "place", {-8, -8, 1288, 1008}},
        {"1,2,300", "", {}},
        {"a,b,c,d", "", {}},
        {"5,5,5,5", "", {}},  // no area: the window would be out of reach
        {"1,2,99999999999,400", "", {}},
        {"m", "", {}},
    };
    for (const Case& c : cases) {
        FakeDesk desk;
        RecordingSink sink(desk);
        Workspace workspace(doc, desk, sink);
        apptest::WriteText(dir.File("m.wsp"), std::string("[Project]\nMainWnd=") + c.value + "\n");
        workspace.Restore(dir.File("m.wsp"));
        if (*c.event == 0) {
            EXPECT_TRUE(desk.events.empty() || (desk.events[0] != "place" && desk.events[0] != "maximize")) << c.value;
            continue;
        }
        ASSERT_FALSE(desk.events.empty()) << c.value;
        EXPECT_EQ(desk.events[0], c.event) << c.value;
        if (std::string(c.event) == "place") {
            EXPECT_EQ(std::tie(desk.rect.left, desk.rect.top, desk.rect.right, desk.rect.bottom),
                      std::tie(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom))
                << c.value;
        }
    }
}

// The order of the restore, and which window commands get a placement.
TEST_F(WorkspaceTest, RestoreOrderAndPlacements)
{
    static std::vector<std::string>* events = nullptr;
    SessionPaths somePaths;
    somePaths.objectFile = "p.omf";
    QuietFrame frame;
    CVARNODoc doc(somePaths, binding, exported.Database(), frame);
    FakeDesk desk;
    desk.Open(K::Analyser, nullptr);
    RecordingSink sink(desk);
    Workspace workspace(doc, desk, sink);
    events = &desk.events;
    workspace.UsePlugin(WorkspacePlugin{std::nullopt, "", [](const char*) { events->push_back("plug-in"); }});
    apptest::WriteText(dir.File("o.wsp"),
                       "[Project]\nName=p.omf\nMainWnd=M\n"
                       "Controlbar0=w.w\nControlbar1=w.r\nControlbar2=w.l\nControlbar3=w.s\nControlbar4=w.t\n"
                       "Controlbar6=w.b\n"
                       "SimClk=12\nStimulationpoint=stm 0x40\nStimulationfile=s.stm\n"
                       "Breakpoint0=b.s 0x10 p c\nBreakpoint1=b.s 0x20 r x\nBreakpoint3=b.a 0x99\n"
                       "MemCfg0=s. X 0x00000000 0x00007FFF\nMemCfg1=s. D 0x00000000 0x000000FF\n"
                       "Tracepoint=t.s 0x30\nTPExpr0=t.a a\nTPExpr1=t.a b\n"
                       "Measurepoint=m. 0x50\n"
                       "[Controlbar0]\nBar-ID=175\nFloatSizeX=1\nFloatSizeY=2\nHorzDockSizeX=3\nHorzDockSizeY=4\n"
                       "VertDockSizeX=5\nVertDockSizeY=6\nDockHorz=1\nAddData=7\n"
                       "[Controlbar1]\nBar-ID=171\n"   // its record lies beyond the bar count
                       "[Controlbar2]\nBar-ID=0\n"     // no bar id: no placement
                       "[Controlbar3]\nBar-ID=4242\n"  // no record with this id
                       "[CtrlBars-Summary]\nBars=3\n"
                       "[ctrlbars-bar1]\nBarID=175\nMRUDockLeftPos=11\nMRUDockRightPos=12\nMRUDockTopPos=13\n"
                       "MRUDockBottomPos=14\nMRUFloatXPos=15\nMRUFloatYPos=16\n"
                       "[CtrlBars-Bar2]\nBarID=175\nMRUDockLeftPos=99\n"  // a later record of the same bar
                       "[CtrlBars-Bar3]\nBarID=171\n");
    workspace.Restore(dir.File("o.wsp"));
    EXPECT_EQ(desk.events, (std::vector<std::string>{"maximize", "plug-in", "cmd w.w", "cmd w.r", "cmd w.l", "cmd w.s",
                                                     "cmd w.t", "dock", "cmd b.s 0x10 p c", "cmd b.s 0x20 r x",
                                                     "cmd s. X 0x00000000 0x00007FFF", "cmd s. D 0x00000000 0x000000FF",
                                                     "cmd t.s 0x30", "cmd t.a a", "cmd t.a b", "cmd m. 0x50",
                                                     "clock 12", "stimulation file s.stm", "cmd stm 0x40"}));
    ASSERT_TRUE(sink.commands[0].second.has_value());
    const WindowPlacement& w = *sink.commands[0].second;
    EXPECT_EQ(std::vector<int>({w.mruDockLeft, w.mruDockRight, w.mruDockTop, w.mruDockBottom, w.mruFloatX, w.mruFloatY,
                                w.floatSizeX, w.floatSizeY, w.horzDockSizeX, w.horzDockSizeY, w.vertDockSizeX,
                                w.vertDockSizeY, w.dockHorizontal, w.additionalData, w.barId}),
              std::vector<int>({11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 1, 7, 175}));
    for (int n : {1, 2, 3, 4})
        EXPECT_FALSE(sink.commands[size_t(n)].second.has_value()) << n;
    ASSERT_TRUE(desk.applied.has_value());
    EXPECT_EQ(desk.applied->bars.size(), 2u);  // bars 1 and 2; 3 lies beyond the count

    // With the Analyser window hidden its keys are not restored.
    desk.events.clear();
    desk.windows.clear();
    workspace.Restore(dir.File("o.wsp"));
    EXPECT_EQ(std::count(desk.events.begin(), desk.events.end(), "clock 12"), 0);
    EXPECT_EQ(std::count(desk.events.begin(), desk.events.end(), "cmd stm 0x40"), 0);
}

TEST(DockStateRepair, PlaceholdersAndRepeats)
{
    const int hidden = 0xE805 + kHiddenBarPlaceholder;
    struct Case {
        std::vector<int> left, right;  // dock sides 1 and 2
        std::vector<int> wantLeft, wantRight;
    } cases[] = {
        // The hidden bar was last docked on the left: its place stays there only.
        {{0, hidden, 0}, {0, 7, hidden}, {0, hidden}, {0, 7}},
        {{0, 5, 6, 0, 5, 7}, {}, {0, 5, 6, 0, 0, 7}, {}},
        {{5, 0, 0}, {0, 0}, {5}, {}},
        {{hidden, hidden}, {}, {hidden}, {}},
    };
    for (const Case& c : cases) {
        DockState state;
        DockBarState bar;
        bar.barId = 0xE805;
        bar.mruDockId = 1;
        DockBarState left, right;
        left.barId = 1;
        left.dockSide = true;
        left.bars = c.left;
        right.barId = 2;
        right.dockSide = true;
        right.bars = c.right;
        state.bars = {bar, left, right};
        RepairDockState(state);
        EXPECT_EQ(state.bars[1].bars, c.wantLeft);
        EXPECT_EQ(state.bars[2].bars, c.wantRight);
        DockState again = state;
        RepairDockState(again);
        EXPECT_EQ(again, state);
    }
}

TEST(DockStateFile, ReadsBackWhatIsWritten)
{
    DockState state;
    DockBarState bar;
    bar.barId = 175;
    bar.floating = true;
    bar.mruFloatX = 40;
    DockBarState side;
    side.barId = 0xE81B;
    side.dockSide = true;
    side.bars = {0, 175, 0, 171 + kHiddenBarPlaceholder};
    state.bars = {bar, side};
    state.frameState = "AAAA/w==";
    ProfileDocument file;
    WriteDockState(state,
                   [&](const std::string& s, const std::string& k, const std::string& v) { return file.Set(s, k, v); });
    EXPECT_EQ(ReadDockState(file), state);

    // Counts far beyond what the file holds read only what is there.
    ProfileDocument big = ProfileDocument::Parse(
        "[CtrlBars-Summary]\nBars=2000000000\n[CtrlBars-Bar7]\n"
        "BarID=3\nDockSide=1\nBars=2000000000\nBar#2=9\nBar#02=8\n");
    const DockState read = ReadDockState(big);
    ASSERT_EQ(read.bars.size(), 1u);
    EXPECT_EQ(read.bars[0].bars, (std::vector<int>{0, 0, 9}));
}

TEST_F(WorkspaceTest, FailedWriteLeavesTheOldFile)
{
    apptest::WriteText(WorkspacePath(), "[Project]\nPROCDLL=" CTRLCORE_PATH "\n");
    Session& s = Open();
    s.Do("b.a 0x120");

    // Stale keys go: the file is written from scratch.
    const std::string target = dir.File("again.wsp");
    apptest::WriteText(target, "[Project]\nControlbar7=w.r\n[Stale]\nx=1\n");
    ASSERT_TRUE(s.workspace.Store(target));
    std::string text = apptest::ReadText(target);
    EXPECT_EQ(text.find("Stale"), std::string::npos);
    EXPECT_EQ(text.find("Controlbar7"), std::string::npos);
    EXPECT_NE(text.find("Breakpoint0=b.s 0x120 p c"), std::string::npos);

    // A name so long that the temporary file beside it cannot be made.
    // 254 characters: valid itself, but no temporary name beside it fits in 255.
    const std::string longName = dir.File(std::string(250, 'w') + ".wsp");
    apptest::WriteText(longName, "[Project]\nName=old\n");
    EXPECT_FALSE(s.workspace.Store(longName));
    EXPECT_EQ(apptest::ReadText(longName), "[Project]\nName=old\n");
    EXPECT_EQ(ProfileInForce(), dir.File("blink.wsp"));  // the session's workspace is in force again
}

// Inputs the workspace fuzz target found or was seeded with.
TEST_F(WorkspaceTest, FuzzCorpusRestoresCleanly)
{
    SessionPaths somePaths;
    somePaths.hexFile = "p.hex";
    QuietFrame frame;
    CVARNODoc doc(somePaths, binding, exported.Database(), frame);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURE_DIR "/fuzz/workspace")) {
        FakeDesk desk;
        desk.Open(K::Analyser, nullptr);
        RecordingSink sink(desk);
        Workspace workspace(doc, desk, sink);
        workspace.Restore(entry.path().string());
        DockState state = ReadDockState(ProfileFile(entry.path().string()).Load());
        RepairDockState(state);
        ProfileDocument written;
        WriteDockState(state, [&](const std::string& s, const std::string& k, const std::string& v) {
            return written.Set(s, k, v);
        });
        EXPECT_EQ(ReadDockState(written), state) << entry.path();
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace

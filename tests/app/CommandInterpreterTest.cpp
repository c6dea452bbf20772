// The command language on a session of the example program, with the real
// plug-in as processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CodePointCommands.h"
#include "app/CommandInterpreter.h"
#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "app/SessionDocument.h"
#include "app/SessionState.h"
#include "debuginfo/DebugDatabase.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/QuietFrame.h"

namespace {

using apptest::TempDir;

struct QuietFrame : apptest::QuietFrame {
    QuietFrame() { mode = VM_HLL; }
};

// Records each window request as one line.
class RecordingWindows : public CommandWindows {
public:
    std::vector<std::string> calls;
    std::vector<int> memoryIds;
    bool watchExists = false;
    std::string commandBox;

    void Note(const std::string& what, const WindowPlacement* placement)
    {
        calls.push_back(what + (placement ? " placed" : ""));
    }
    void ShowAnalyser(const WindowPlacement* w) override { Note("analyser", w); }
    void ShowProject(const WindowPlacement* w) override { Note("project", w); }
    void ShowLocals(const WindowPlacement* w) override { Note("locals", w); }
    void ShowRegisters(const WindowPlacement* w) override { Note("registers", w); }
    void ShowCallStack(const WindowPlacement* w) override { Note("callstack", w); }
    void ShowTrace(const WindowPlacement* w) override { Note("trace", w); }
    bool ShowWatch(const WindowPlacement* w) override
    {
        Note("watch", w);
        const bool created = !watchExists;
        watchExists = true;
        return created;
    }
    void AddWatch(const std::string& expression, int format) override
    {
        calls.push_back("add " + expression + " " + std::to_string(format));
    }
    std::vector<int> MemoryWindowIds() override { return memoryIds; }
    void CreateMemoryWindow(int id, int format, const std::string& address, const WindowPlacement* w) override
    {
        memoryIds.push_back(id);
        Note("memory " + std::to_string(id) + " " + std::to_string(format) + " [" + address + "]", w);
    }
    void ShowPluginWindow(int id, const WindowPlacement* w) override { Note("plugin " + std::to_string(id), w); }
    void OpenPluginWindowByMenu(int id) override { calls.push_back("menu " + std::to_string(id)); }
    std::string CommandBoxText() override { return commandBox; }
};

class RecordingRun : public RunStopper {
public:
    int stops = 0;
    bool executing = false;
    void StopRun() override { ++stops; }
    bool RunThreadExecuting() override { return executing; }
};

class CommandInterpreterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::PrepareExampleSession(dir, true);
        ASSERT_TRUE(doc.Open(dir.File("blink.omf")));
        p = doc.Binding().Processor();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(exported.Database().AddressOfName("main", mainAddress, -1, nullptr));
    }
    void TearDown() override { doc.Close(); }

    void Run(const std::string& command) { interpreter.InterpretCommand(command); }

    std::vector<CodePointEntry> Listed()
    {
        std::vector<CodePointEntry> entries;
        intptr_t cursor = 0;
        CodePointEntry e{};
        while (p->EnumCodePoints(&cursor, &e)) {
            entries.push_back(e);
            if (cursor == 0)
                break;
        }
        return entries;
    }

    ScopedExportedState exported;
    TempDir dir;
    SessionPaths paths;
    QuietFrame frame;
    apptest::RecordingMessages bindingMessages;
    ProcessorBinding binding{bindingMessages};
    CVARNODoc doc{paths, binding, exported.Database(), frame};
    RecordingWindows windows;
    RecordingRun run;
    CommandInterpreter interpreter{doc, windows, run};
    CProcessor* p = nullptr;
    uint32_t mainAddress = 0;
};

TEST(CommandHex, ReadsAsFarAsItIsValid)
{
    struct Case {
        const char* text;
        uint32_t value;
        size_t end;
    } cases[] = {
        {"0x1F", 0x1F, 4}, {"  1f", 0x1F, 4},    {"0X10zz", 0x10, 4},          {"zz", 0, 0}, {"", 0, 0}, {"0x", 0, 1},
        {"0xg", 0, 1},     {"\t20 30", 0x20, 3}, {"123456789", 0x23456789, 9},  // wraps at 32 bits
    };
    for (const Case& c : cases) {
        size_t end = 99;
        EXPECT_EQ(ReadCommandHex(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end, c.end) << c.text;
    }
}

// Each case starts from the same flags and runs one command.
TEST_F(CommandInterpreterTest, BreakpointCommandsWriteTheFlags)
{
    struct Case {
        const char* command;
        uint32_t address;
        int32_t space;
        int32_t expected;
    } cases[] = {
        {"b.a 0x100", 0x100, 'C', CPF_BREAK},  // the stimulation bit before it is gone
        {"B.a 100", 0x100, 'C', CPF_BREAK},
        {"b.d 0x120", 0x120, 'C', CPF_BREAK | CPF_DISABLED},
        {"b.A 0x130", 0x130, 'C', 0},  // upper-case subcommand: nothing
        {"b.D 0x130", 0x130, 'C', 0},
        {"b.s 0x10 W x", 0x10, 'X', CPF_WRITE},
        {"b.S 0x11 r x", 0x11, 'X', CPF_READ},
        {"b.s 0x30 B i", 0x30, 'I', CPF_READ | CPF_WRITE},
        {"b.s 0x200 C C", 0x200, 'C', CPF_BREAK},
        {"b.s 0x210", 0x210, 'C', CPF_BREAK},   // kind and space missing
        {"b.s 0x220W", 0x220, 'C', CPF_WRITE},  // no blank needed before the kind
        {"b.s zz W x", 0, 'C', 0},              // no number and no name: refused
        {"b.x 0x140", 0x140, 'C', 0},
    };
    for (const Case& c : cases) {
        p->SetCodePoint(0x100, CPF_STIMULATE, 'C');
        Run(c.command);
        EXPECT_EQ(p->GetRawFlags(c.address, c.space), c.expected) << c.command;
        for (const CodePointEntry& e : Listed())
            p->ClearCodePoint(uint32_t(e.address), e.space);
        p->SetCodePoint(0, 0, 'C');
        p->ClearCodePoint(0, 'C');
        p->ClearCodePoint(0x100, 'C');
        p->SetCodePoint(0x100, 0, 'C');
        p->ClearCodePoint(0x100, 'C');
    }
}

TEST_F(CommandInterpreterTest, BreakpointClearTakesALocation)
{
    p->SetCodePoint(mainAddress, CPF_BREAK, 'C');
    p->SetCodePoint(0x200, CPF_BREAK, 'C');
    p->SetCodePoint(0x300, CPF_BREAK, 'C');
    Run("b.c nosuchmodule:main");  // the module does not narrow the lookup
    EXPECT_EQ(p->GetRawFlags(mainAddress, 'C'), 0);
    p->SetCodePoint(mainAddress, CPF_BREAK, 'C');
    Run("B.C   main");
    EXPECT_EQ(p->GetRawFlags(mainAddress, 'C'), 0);
    EXPECT_EQ(interpreter.InterpretCommand("b.c nosuchname"), CommandOutcome::Refused);
    EXPECT_EQ(frame.commandBox, "***nosuchname is neither a number nor a known name");
    EXPECT_EQ(p->GetRawFlags(0x200, 'C'), CPF_BREAK);
    Run("b.c 0x200");
    EXPECT_EQ(p->GetRawFlags(0x200, 'C'), 0);
    EXPECT_EQ(p->GetRawFlags(0x300, 'C'), CPF_BREAK);
}

// Every command that takes a code address takes the program's names too, and
// refuses a word that is neither a number nor a name instead of reading the
// hexadecimal digits it begins with.
TEST_F(CommandInterpreterTest, LocationsAreNamesOrNumbersOrRefused)
{
    const uint32_t line = [&] {
        uint32_t a = 0;
        EXPECT_TRUE(exported.Database().LineToAddress(37, exported.Database().ModuleIndexByName("blink"), a));
        return a;
    }();
    ASSERT_NE(line, 0u);
    EXPECT_EQ(interpreter.InterpretCommand("b.s main"), CommandOutcome::Done);
    EXPECT_EQ(p->GetRawFlags(mainAddress, 'C'), CPF_BREAK);
    EXPECT_EQ(interpreter.InterpretCommand("b.d blink.c:37"), CommandOutcome::Done);
    EXPECT_EQ(p->GetRawFlags(line, 'C'), CPF_BREAK | CPF_DISABLED);
    EXPECT_EQ(interpreter.InterpretCommand("b.s ticks W D"), CommandOutcome::Done);
    uint32_t ticks = 0;
    ASSERT_TRUE(exported.Database().AddressOfName("ticks", ticks, -1, nullptr));
    EXPECT_EQ(p->GetRawFlags(ticks, 'D'), CPF_WRITE);
    Run("t.s main");
    EXPECT_EQ(doc.tracepoint.address, mainAddress);
    doc.measurePoint.measuringOn = true;
    Run("m. blink:37");
    EXPECT_EQ(doc.measurePoint.statistics.address, int32_t(line));
    Run("stm main");
    EXPECT_EQ(doc.stimulationPoint.address, mainAddress);

    for (const char* command :
         {"b.s add_shape", "b.a ma1n", "b.d 0xZ", "t.s mian", "m. mian", "stm mian", "b.s ticks", "d.p mian"}) {
        frame.commandBox.clear();
        const int32_t before = p->GetRawFlags(0xADD, 'C');
        EXPECT_EQ(interpreter.InterpretCommand(command), CommandOutcome::Refused) << command;
        EXPECT_EQ(frame.commandBox.rfind("***", 0), 0u) << command;
        EXPECT_EQ(p->GetRawFlags(0xADD, 'C'), before) << command;
    }
    EXPECT_EQ(doc.tracepoint.address, mainAddress);
    EXPECT_EQ(doc.measurePoint.statistics.address, int32_t(line));
    EXPECT_EQ(doc.stimulationPoint.address, mainAddress);
    EXPECT_TRUE(frame.shown.empty());
}

TEST_F(CommandInterpreterTest, StopIsExactAndAStimulationLineCanEndARun)
{
    for (const char* command : {"STOP", "stop", "Stop"})
        Run(command);
    EXPECT_EQ(run.stops, 3);
    for (const char* command : {" stop", "stop ", "stopp"})
        Run(command);  // passed to the plug-in
    EXPECT_EQ(run.stops, 3);
    // The items of a stimulation line, in order.
    for (const char* item : {"b.a 0x20", "stop"})
        Run(item);
    EXPECT_EQ(p->GetRawFlags(0x20, 'C'), CPF_BREAK);
    EXPECT_EQ(run.stops, 4);
}

// A front end asks the interpreter which lines are commands; the answer must
// be what interpreting the line then does.
TEST_F(CommandInterpreterTest, RecognisesTheLinesItInterprets)
{
    struct Case {
        const char* line;
        bool command;
    } cases[] = {
        {"stop", true},     {"STOP", true},       {" stop", false},      {"stop ", false},     {"stopp", false},
        {"stm 0x20", true}, {" stm 0x20", false}, {"b.s main", true},    {"  B.S main", true}, {"b.c 0x20", true},
        {"t.s 0x20", true}, {"m.", true},         {"d.p 0x20", true},    {"w.w", true},        {"c.x nothing", true},
        {"o.s on", true},   {"O.S", true},        {"o.x", false},        {"o.son", false},     {"x.y", false},
        {"$r", true},       {" $r", false},       {"print main", false}, {"b", false},         {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandInterpreter::Recognises(c.line), c.command) << '"' << c.line << '"';
        if (c.line[0] != 0) {
            EXPECT_EQ(interpreter.InterpretCommand(c.line) != CommandOutcome::NotKnown, c.command)
                << '"' << c.line << '"';
        }
    }
    EXPECT_EQ(run.stops, 2);
}

TEST_F(CommandInterpreterTest, StimulationPointMovesAndKeepsOtherFlags)
{
    Run("stm 0x1234");
    EXPECT_TRUE(doc.stimulationPoint.set);
    EXPECT_EQ(doc.stimulationPoint.address, 0x1234u);
    EXPECT_EQ(p->GetRawFlags(0x1234, 'C'), CPF_STIMULATE);

    p->SetCodePoint(0x34, CPF_BREAK, 'C');
    Run("stm 1234");  // the two characters after "stm " are skipped
    EXPECT_EQ(doc.stimulationPoint.address, 0x34u);
    EXPECT_EQ(p->GetRawFlags(0x34, 'C'), CPF_BREAK | CPF_STIMULATE);
    EXPECT_EQ(p->GetRawFlags(0x1234, 'C'), 0);
    // The old address leaves no empty entry behind; the new one is listed once.
    std::vector<CodePointEntry> listed = Listed();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].address, 0x34);
    EXPECT_EQ(listed[0].flags, CPF_BREAK | CPF_STIMULATE);

    Run(" stm 0x50");  // a leading blank makes it an unknown command
    EXPECT_EQ(doc.stimulationPoint.address, 0x34u);
    Run("stm");
    EXPECT_EQ(doc.stimulationPoint.address, 0u);
    EXPECT_EQ(p->GetRawFlags(0x34, 'C'), CPF_BREAK);
}

TEST_F(CommandInterpreterTest, MeasureAndTracepointCommands)
{
    doc.measurePoint.measuringOn = true;  // measuring on
    doc.measurePoint.statistics.count = 7;
    Run("m. 0x50");
    EXPECT_TRUE(doc.measurePoint.Set());
    EXPECT_EQ(doc.measurePoint.statistics.address, 0x50);
    EXPECT_EQ(doc.measurePoint.statistics.count, 0u);
    EXPECT_EQ(p->GetRawFlags(0x50, 'C'), CPF_MEASURE);
    Run("M.60");
    EXPECT_EQ(p->GetRawFlags(0x50, 'C'), 0);
    EXPECT_EQ(p->GetRawFlags(0x60, 'C'), CPF_MEASURE);
    Run("m.");
    EXPECT_FALSE(doc.measurePoint.Set());
    EXPECT_EQ(p->GetRawFlags(0x60, 'C'), 0);
    doc.measurePoint.measuringOn = false;  // measuring off: the point is only remembered
    Run("m. 0x70");
    EXPECT_TRUE(doc.measurePoint.Set());
    EXPECT_EQ(p->GetRawFlags(0x70, 'C'), 0);

    // m.s marks a measurement's start: a disabled breakpoint, listed, unless
    // a breakpoint is there already; the measure point stays where it is.
    struct StartCase {
        int32_t before;
        int32_t after;
    } starts[] = {
        {0, CPF_BREAK | CPF_DISABLED},
        {CPF_BREAK, CPF_BREAK},
        {CPF_BREAK | CPF_DISABLED, CPF_BREAK | CPF_DISABLED},
        {CPF_STIMULATE, CPF_STIMULATE | CPF_BREAK | CPF_DISABLED},
    };
    for (const StartCase& c : starts) {
        p->ClearCodePoint(0x44, MS_CODE);
        if (c.before)
            p->SetCodePoint(0x44, c.before, MS_CODE);
        Run("m.s 0x44");
        EXPECT_EQ(p->GetRawFlags(0x44, 'C'), c.after) << std::hex << c.before;
        const std::vector<CodePointEntry> listed = ListedCodePoints(*p);
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const CodePointEntry& e) {
            return e.address == 0x44;
        })) << "listed in the Breakpoints dialog";
        EXPECT_EQ(doc.measurePoint.address, 0x70u);
    }
    p->ClearCodePoint(0x44, MS_CODE);

    Run("t.s 0x1A2");
    Run("t.a ticks");
    Run("T.A history[0].tick + 1");
    Run("t.x 5");
    EXPECT_TRUE(doc.tracepoint.set);
    EXPECT_EQ(doc.tracepoint.address, 0x1A2u);
    EXPECT_EQ(doc.tracepoint.expressions, (std::vector<std::string>{"ticks", "history[0].tick + 1"}));
    EXPECT_EQ(p->GetRawFlags(0x1A2, 'C'), 0);  // tracing marks it, not the command
}

TEST_F(CommandInterpreterTest, MemoryConfiguration)
{
    auto ranges = [&] {
        std::string text;
        MemoryRange r{};
        for (int i = 0; p->GetMemoryRange(&r, i) != -1; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "%c %X-%X;", char(r.space), r.first, r.last);
            text += line;
        }
        return text;
    };
    p->AddMemoryRange(-1, 0, 0);  // the plug-in outlives earlier tests of this process
    const std::string defaults = ranges();
    Run("s. X 0 0");
    const std::string withoutX = ranges();
    EXPECT_EQ(withoutX.find('X'), std::string::npos) << withoutX;
    Run("s. X 0x100 0x1FF");
    EXPECT_NE(ranges().find("X 100-1FF"), std::string::npos) << ranges();
    const std::string added = ranges();
    Run("s. X 5 5");  // equal and non-zero: nothing
    Run("s.");        // no space letter: nothing
    EXPECT_EQ(ranges(), added);
    run.executing = true;
    Run("s. 0");
    EXPECT_EQ(ranges(), added);
    EXPECT_EQ(frame.commandBox, kMemoryConfigDuringRunText);
    run.executing = false;  // a stimulation line runs while the run thread waits
    Run("S. 0");
    EXPECT_EQ(ranges(), defaults);
}

TEST_F(CommandInterpreterTest, WindowCommands)
{
    struct Case {
        const char* command;
        const char* call;  // "" when nothing is asked of the windows
    } cases[] = {
        {"w.a", "analyser"},  {"W.B", "project"},        {"w.l", "locals"},          {"w.r", "registers"},
        {"w.S", "callstack"}, {"w.t", "trace"},          {"w.T", "trace"},           {"w.tm", "menu 226"},
        {"w.TM", "menu 226"}, {"w.i", "menu 222"},       {"w.c", "menu 220"},        {"w.q", ""},
        {"w.", ""},           {"w.x.0x1F", "plugin 31"}, {"w.x 0xE2", "plugin 226"},
    };
    for (const Case& c : cases) {
        windows.calls.clear();
        Run(c.command);
        if (*c.call == 0)
            EXPECT_TRUE(windows.calls.empty()) << c.command;
        else
            EXPECT_EQ(windows.calls, std::vector<std::string>{c.call}) << c.command;
    }
    WindowPlacement placement;
    windows.calls.clear();
    interpreter.InterpretCommand("w.r", &placement);
    EXPECT_EQ(windows.calls, std::vector<std::string>{"registers placed"});
}

TEST_F(CommandInterpreterTest, MemoryWindowsTakeFormatNumberAndLimit)
{
    struct Case {
        const char* command;
        const char* call;
    } cases[] = {
        {"w.m 0x0000", "memory 193 1 [0000]"},  // '0' is the format, 'x' is skipped
        {"w.m.a 0x10 ", "memory 194 32 [0x10]"}, {"W.M.L ticks", "memory 195 4 [ticks]"},
        {"w.m.s x", "memory 196 2 [x]"},         {"w.m", "memory 197 1 []"},
    };
    for (const Case& c : cases) {
        windows.calls.clear();
        Run(c.command);
        EXPECT_EQ(windows.calls, std::vector<std::string>{c.call}) << c.command;
    }
    // A closed window's number is used again; a restored one keeps its own.
    windows.memoryIds = {0xC1, 0xC3};
    windows.calls.clear();
    Run("w.m.b 0");
    WindowPlacement placement;
    placement.barId = 0xC9;
    interpreter.InterpretCommand("w.m.b 0", &placement);
    placement.barId = 0xC1;  // taken: the lowest free one instead
    interpreter.InterpretCommand("w.m.b 0", &placement);
    EXPECT_EQ(windows.calls,
              (std::vector<std::string>{"memory 194 1 [0]", "memory 201 1 [0] placed", "memory 196 1 [0] placed"}));

    windows.memoryIds = {193, 194, 195, 196, 197, 198, 199, 200, 201, 202};
    windows.calls.clear();
    Run("w.m 0x0000");
    EXPECT_TRUE(windows.calls.empty());
    ASSERT_EQ(frame.messages.shown.size(), 1u);
    EXPECT_EQ(frame.messages.shown[0].text, kTooManyMemoryWindowsText);
}

TEST_F(CommandInterpreterTest, WatchWindowIsFilledFromTheFileInForce)
{
    // The session's workspace is in force.
    ASSERT_EQ(ProfileInForce(), dir.File("blink.wsp"));
    apptest::WriteText(dir.File("blink.wsp"),
                       "[Watches]\nexpression0=ticks\nexpression1=history $d\nexpression2=next_slot $B\n"
                       "expression3=ticks+1 $x\nexpression4=odd $q\nexpression5=$d\nexpression6=a$d\n"
                       "expression7=\nexpression8=never\n");
    Run("W.W");
    EXPECT_EQ(windows.calls,
              (std::vector<std::string>{"watch", "add ticks 2", "add history 1", "add next_slot 4", "add ticks+1 2"}));
    // The window exists now: the watches are not added a second time.
    windows.calls.clear();
    Run("w.w");
    EXPECT_EQ(windows.calls, std::vector<std::string>{"watch"});
}

TEST_F(CommandInterpreterTest, SymbolDisplaySwitchesExternalDataOnly)
{
    DebugDatabase& db = exported.Database();
    db.AddSymbol(0x10, "xbuffer", SK_GLOBAL, MS_XDATA, 0, nullptr, TypeRef::Basic(3));
    db.AddSymbol(0x30, "dvalue", SK_GLOBAL, MS_DATA, 0, nullptr, TypeRef::Basic(3));
    SymbolInfo* x = db.LookupQualifiedSymbol("xbuffer");
    SymbolInfo* d = db.LookupQualifiedSymbol("dvalue");
    ASSERT_TRUE(x && d);
    struct Case {
        const char* command;
        SymbolInfo* symbol;
        int space;
        int updates;  // UpdateAll calls so far
    } cases[] = {
        {"c.p xbuffer", x, MS_PDATA, 1}, {"c.p   xbuffer", x, MS_PDATA, 2},
        {"C.X xbuffer", x, MS_XDATA, 3}, {"c.x dvalue", d, MS_DATA, 4},    // no bits ORed into another space
        {"c.p dvalue", d, MS_DATA, 5},   {"c.q xbuffer", x, MS_XDATA, 6},  // any letter refreshes
        {"c.p nosuch", x, MS_XDATA, 6},                                    // not found: nothing
        {"c.", x, MS_XDATA, 6},
    };
    for (const Case& c : cases) {
        Run(c.command);
        EXPECT_EQ(c.symbol->space, c.space) << c.command;
        EXPECT_EQ(frame.updates, c.updates) << c.command;
    }
}

TEST_F(CommandInterpreterTest, DisplayShowsAddressesAndSymbols)
{
    const uint32_t blinkMain = [&] {
        uint32_t a = 0;
        int module = exported.Database().ModuleIndexByName("blink");
        EXPECT_NE(module, -1);
        EXPECT_TRUE(exported.Database().AddressOfName("main", a, module, nullptr));
        return a;
    }();
    struct Case {
        const char* command;
        bool shown;
        uint32_t address;
    } cases[] = {
        {"d.p 0x100", true, 0x100},
        {"D.P 256", true, 0x100},
        {"d.p 0x12345", true, 0x2345},
        {"d.p main", true, mainAddress},
        {"d.p blink.main", true, blinkMain},
        {"d.p nosuch", false, 0},
        {"d.p nomodule.main", false, 0},
        {"d.p 12ab", false, 0},
        {"d.p 0x", false, 0},
        {"d.p", false, 0},
        {"d.q 0x100", false, 0},
    };
    for (const Case& c : cases) {
        frame.shown.clear();
        Run(c.command);
        if (c.shown)
            EXPECT_EQ(frame.shown, std::vector<uint32_t>{c.address}) << c.command;
        else
            EXPECT_TRUE(frame.shown.empty()) << c.command;
    }
}

TEST_F(CommandInterpreterTest, UnknownCommandsReachThePlugin)
{
    Run("$m X 10 5");  // the plug-in writes external data
    uint32_t value = 0;
    ASSERT_EQ(p->Read(0x10, &value, 'X'), 1);
    EXPECT_EQ(value, 5u);
    // The command box's text is used when no text is given.
    windows.commandBox = "b.a 0x44";
    interpreter.InterpretCommand(static_cast<const char*>(nullptr));
    EXPECT_EQ(p->GetRawFlags(0x44, 'C'), CPF_BREAK);
    for (const char* command : {"zz", "***module not available !", "x", "b", "b.", "b.x 1", "t.x", "d.q", "w.q"})
        EXPECT_EQ(interpreter.InterpretCommand(command), CommandOutcome::NotKnown) << command;
    for (const char* command : {"", "$m X 10 6", "w.ti"})
        EXPECT_EQ(interpreter.InterpretCommand(command), CommandOutcome::Done) << command;
    EXPECT_TRUE(frame.messages.shown.empty());
}

}  // namespace

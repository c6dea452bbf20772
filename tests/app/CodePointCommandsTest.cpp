// Code points set from the listing rows, and the logic of the Breakpoints and
// Tracepoint-Edit dialogs, on a session of the example with the real plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/CodePointCommands.h"
#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "app/SessionDocument.h"
#include "app/SessionState.h"
#include "debuginfo/DebugDatabase.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/QuietFrame.h"

namespace {

using apptest::TempDir;

using QuietFrame = apptest::QuietFrame;

class RecordingDisplay : public CodePointDisplay {
public:
    std::vector<uint32_t> redrawn;
    int memoryRefreshes = 0;
    bool analyserVisible = true;
    int measureUpdates = 0;
    int stimulationUpdates = 0;

    void RedrawAddress(uint32_t address) override { redrawn.push_back(address); }
    void RefreshMemoryWindows() override { ++memoryRefreshes; }
    bool AnalyserVisible() override { return analyserVisible; }
    void UpdateAnalyserMeasure() override { ++measureUpdates; }
    void UpdateAnalyserStimulation() override { ++stimulationUpdates; }
};

class CodePointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::PrepareExampleSession(dir, true);
        ASSERT_TRUE(doc.Open(dir.File("blink.omf")));
        p = doc.Binding().Processor();
        ASSERT_NE(p, nullptr);
        ProcedureInfo* main = exported.Database().ProcedureByName("main");
        ASSERT_NE(main, nullptr);
        mainAddress = main->start;
    }
    void TearDown() override { doc.Close(); }

    static std::optional<CodeRow> Row(uint32_t address, int row, bool usable = true)
    {
        return CodeRow{address, row, usable, {}};
    }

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
    // The listed entry of a code address, or none.
    std::optional<int32_t> ListedFlags(uint32_t address)
    {
        for (const CodePointEntry& e : Listed())
            if (e.space == 'c' && uint32_t(e.address) == address)
                return e.flags;
        return std::nullopt;
    }

    ScopedExportedState exported;
    TempDir dir;
    SessionPaths paths;
    QuietFrame frame;
    apptest::RecordingMessages bindingMessages;
    ProcessorBinding binding{bindingMessages};
    CVARNODoc doc{paths, binding, exported.Database(), frame};
    RecordingDisplay display;
    CodePointCommands commands{doc, display};
    CProcessor* p = nullptr;
    uint32_t mainAddress = 0;
};

TEST_F(CodePointTest, ToggleBreakpointOnUsableRowsOnly)
{
    commands.ToggleBreakpoint(std::nullopt);
    commands.ToggleBreakpoint(Row(0x100, 3, false));
    commands.SetBreakpoint(Row(0x100, 3, false));
    EXPECT_EQ(p->GetRawFlags(0x100, 'C'), 0);
    EXPECT_TRUE(display.redrawn.empty());

    commands.ToggleBreakpoint(Row(0x100, 3));
    EXPECT_EQ(p->GetRawFlags(0x100, 'C'), CPF_BREAK);
    EXPECT_EQ(ListedFlags(0x100), CPF_BREAK);
    commands.ToggleBreakpoint(Row(0x100, 3));
    EXPECT_EQ(p->GetRawFlags(0x100, 'C'), 0);
    EXPECT_FALSE(ListedFlags(0x100));
    commands.ToggleBreakpoint(Row(0x100, 3));
    EXPECT_EQ(p->GetRawFlags(0x100, 'C'), CPF_BREAK);
    // A disabled breakpoint is a breakpoint: the toggle removes it.
    p->SetCodePoint(0x110, CPF_BREAK | CPF_DISABLED, 'C');
    commands.ToggleBreakpoint(Row(0x110, 4));
    EXPECT_EQ(p->GetRawFlags(0x110, 'C'), 0);
    // Set enables a disabled one.
    p->SetCodePoint(0x120, CPF_BREAK | CPF_DISABLED, 'C');
    commands.SetBreakpoint(Row(0x120, 5));
    EXPECT_EQ(p->GetRawFlags(0x120, 'C'), CPF_BREAK);
    EXPECT_EQ(display.redrawn, (std::vector<uint32_t>{0x100, 0x100, 0x100, 0x110, 0x120}));
}

// A breakpoint on the address of a single point leaves the point as it was,
// and is listed (so the dialog and the workspace see it).
TEST_F(CodePointTest, BreakpointTogglesKeepTheSinglePoints)
{
    struct Case {
        int32_t point;
        bool viaSet;
    } cases[] = {
        {CPF_STIMULATE, false}, {CPF_MEASURE, false}, {CPF_TRACE, false}, {CPF_MEASURE | CPF_STIMULATE, true},
        {CPF_STIMULATE, true},
    };
    uint32_t address = 0x200;
    for (const Case& c : cases) {
        ++address;
        WriteCodeFlags(*p, address, c.point);
        if (c.viaSet)
            commands.SetBreakpoint(Row(address, 1));
        else
            commands.ToggleBreakpoint(Row(address, 1));
        EXPECT_EQ(p->GetRawFlags(address, 'C'), c.point | CPF_BREAK) << std::hex << c.point;
        EXPECT_EQ(ListedFlags(address), (c.point & CPF_STIMULATE) | CPF_BREAK) << std::hex << c.point;
        commands.ToggleBreakpoint(Row(address, 1));
        EXPECT_EQ(p->GetRawFlags(address, 'C'), c.point) << std::hex << c.point;
        // The stimulation point stays listed; nothing else does.
        if (c.point & CPF_STIMULATE)
            EXPECT_EQ(ListedFlags(address), CPF_STIMULATE) << std::hex << c.point;
        else
            EXPECT_FALSE(ListedFlags(address)) << std::hex << c.point;
    }
}

TEST_F(CodePointTest, TracepointMovesAndSwitchesOff)
{
    commands.ToggleTracepoint(std::nullopt);  // none set: nothing to show
    EXPECT_TRUE(frame.shown.empty());
    commands.ToggleTracepoint(Row(0x100, 2));
    EXPECT_TRUE(doc.tracepoint.set);
    commands.ToggleTracepoint(Row(0x140, 6));
    EXPECT_EQ(doc.tracepoint.address, 0x140u);
    EXPECT_EQ(doc.tracepoint.row, 6);
    commands.ToggleTracepoint(Row(0x140, 6));
    EXPECT_FALSE(doc.tracepoint.set);
    EXPECT_EQ(doc.tracepoint.address, 0x140u);  // the address is kept
    EXPECT_FALSE(commands.TracepointState().checked);
    commands.ToggleTracepoint(Row(0x140, 6));
    EXPECT_TRUE(commands.TracepointState().checked);
    commands.ToggleTracepoint(Row(0x160, 8, false));  // unusable: stays where it is
    EXPECT_EQ(doc.tracepoint.address, 0x140u);
    commands.ToggleTracepoint(std::nullopt);
    EXPECT_EQ(frame.shown, std::vector<uint32_t>{0x140});
    EXPECT_EQ(p->GetRawFlags(0x140, 'C'), 0);  // the processor's flags are not touched
}

// The listing's Measure Start Here: a disabled breakpoint on the row, which
// restarts the counter for the measure point without stopping the run.
TEST_F(CodePointTest, MeasureStartMarksTheRowWithADisabledBreakpoint)
{
    doc.measurePoint.measuringOn = true;
    commands.ToggleMeasurePoint(Row(0x180, 9));
    commands.SetMeasureStart(Row(0x100, 2));
    EXPECT_EQ(p->GetRawFlags(0x100, 'C'), CPF_BREAK | CPF_DISABLED);
    EXPECT_EQ(display.redrawn.back(), 0x100u);
    commands.SetMeasureStart(Row(0x180, 9));  // on the measure point itself: kept
    EXPECT_EQ(p->GetRawFlags(0x180, 'C'), CPF_MEASURE | CPF_BREAK | CPF_DISABLED);
    commands.SetBreakpoint(Row(0x120, 4));
    commands.SetMeasureStart(Row(0x120, 4));
    EXPECT_EQ(p->GetRawFlags(0x120, 'C'), CPF_BREAK) << "an enabled breakpoint stays enabled";
    commands.SetMeasureStart(Row(0x140, 6, false));
    EXPECT_EQ(p->GetRawFlags(0x140, 'C'), 0) << "not on a row without code";
}

TEST_F(CodePointTest, MeasurePointFollowsTheAnalysersBox)
{
    MeasurePoint& mp = doc.measurePoint;
    mp.measuringOn = true;
    commands.ToggleMeasurePoint(Row(0x100, 2));
    EXPECT_TRUE(mp.Set());
    EXPECT_EQ(p->GetRawFlags(0x100, 'C'), CPF_MEASURE);
    mp.statistics.count = 5;
    commands.ToggleMeasurePoint(Row(0x180, 9));  // moves, statistics reset
    EXPECT_EQ(p->GetRawFlags(0x100, 'C'), 0);
    EXPECT_EQ(p->GetRawFlags(0x180, 'C'), CPF_MEASURE);
    EXPECT_EQ(mp.statistics.count, 0u);
    commands.ToggleMeasurePoint(Row(0x180, 9));  // off on its own row
    EXPECT_FALSE(mp.Set());
    EXPECT_EQ(p->GetRawFlags(0x180, 'C'), 0);
    mp.measuringOn = false;
    commands.ToggleMeasurePoint(Row(0x180, 9));  // on again, but the box is off
    EXPECT_TRUE(mp.Set());
    EXPECT_EQ(p->GetRawFlags(0x180, 'C'), 0);
    EXPECT_EQ(display.measureUpdates, 4);
    display.analyserVisible = false;
    commands.ToggleMeasurePoint(std::nullopt);
    EXPECT_EQ(frame.shown, std::vector<uint32_t>{0x180});
    EXPECT_EQ(display.measureUpdates, 4);

    // A point placed by a command (no row) leaves no mark behind when it moves.
    mp.measuringOn = true;
    mp.address = 0x1A0;
    mp.statistics.address = 0x1A0;
    mp.row = -1;
    p->SetMeasurePoint(&mp.statistics);
    commands.ToggleMeasurePoint(Row(0x1B0, 3));
    EXPECT_EQ(p->GetRawFlags(0x1A0, 'C'), 0);
    EXPECT_EQ(p->GetRawFlags(0x1B0, 'C'), CPF_MEASURE);
}

TEST_F(CodePointTest, StimulationPointNeedsTheAnalyserAndMoves)
{
    display.analyserVisible = false;
    commands.ToggleStimulationPoint(Row(0x100, 2));
    EXPECT_FALSE(doc.stimulationPoint.set);
    EXPECT_FALSE(commands.StimulationPointState().enabled);
    display.analyserVisible = true;

    p->SetCodePoint(0x100, CPF_BREAK, 'C');
    commands.ToggleStimulationPoint(Row(0x100, 2));
    EXPECT_EQ(p->GetRawFlags(0x100, 'C'), CPF_BREAK | CPF_STIMULATE);
    commands.ToggleStimulationPoint(Row(0x120, 4));
    EXPECT_EQ(p->GetRawFlags(0x100, 'C'), CPF_BREAK);
    EXPECT_EQ(p->GetRawFlags(0x120, 'C'), CPF_STIMULATE);
    EXPECT_EQ(ListedFlags(0x120), CPF_STIMULATE);
    commands.ToggleStimulationPoint(Row(0x120, 4));  // off: no flag, no entry
    EXPECT_FALSE(doc.stimulationPoint.set);
    EXPECT_EQ(p->GetRawFlags(0x120, 'C'), 0);
    EXPECT_FALSE(ListedFlags(0x120));
    commands.ToggleStimulationPoint(Row(0x120, 4));
    EXPECT_TRUE(commands.StimulationPointState().checked);
    EXPECT_EQ(p->GetRawFlags(0x120, 'C'), CPF_STIMULATE);

    // Moved from a point that a command placed (no row): one point only.
    doc.stimulationPoint.row = -1;
    commands.ToggleStimulationPoint(Row(0x130, 5));
    EXPECT_EQ(p->GetRawFlags(0x120, 'C'), 0);
    EXPECT_EQ(p->GetRawFlags(0x130, 'C'), CPF_STIMULATE);
    EXPECT_EQ(display.stimulationUpdates, 5);
}

TEST_F(CodePointTest, DeleteAndDeactivateAllLeaveAccessBreaksAndPoints)
{
    p->SetCodePoint(0x100, CPF_BREAK, 'C');
    p->SetCodePoint(0x10, CPF_BREAK, 'C');
    p->SetCodePoint(0x10, CPF_READ, 'X');  // same number in external data
    WriteCodeFlags(*p, 0x120, CPF_BREAK | CPF_STIMULATE);
    commands.DeactivateAll();
    EXPECT_EQ(p->GetRawFlags(0x100, 'C'), CPF_BREAK | CPF_DISABLED);
    EXPECT_EQ(p->GetRawFlags(0x10, 'C'), CPF_BREAK | CPF_DISABLED);
    EXPECT_EQ(p->GetRawFlags(0x120, 'C'), CPF_BREAK | CPF_DISABLED | CPF_STIMULATE);
    EXPECT_EQ(p->GetRawFlags(0x10, 'X'), CPF_READ);

    BreakpointsDialogModel dialog(doc, display);
    dialog.Open();
    int disabled = 0;
    for (const BreakpointRow& row : dialog.Rows())
        disabled += row.icon == BI_DISABLED;
    EXPECT_EQ(disabled, 3);

    commands.DeleteAll();
    EXPECT_EQ(p->GetRawFlags(0x100, 'C'), 0);
    EXPECT_EQ(p->GetRawFlags(0x10, 'C'), 0);
    EXPECT_EQ(p->GetRawFlags(0x120, 'C'), CPF_STIMULATE);
    EXPECT_EQ(p->GetRawFlags(0x10, 'X'), CPF_READ);
    std::vector<CodePointEntry> left = Listed();
    ASSERT_EQ(left.size(), 2u);
}

TEST_F(CodePointTest, BreakpointsDialogRows)
{
    p->SetCodePoint(mainAddress, CPF_BREAK, 'C');
    p->SetCodePoint(0xF000, CPF_BREAK | CPF_DISABLED, 'C');  // in no module
    p->SetCodePoint(0x10, CPF_READ, 'X');
    p->SetCodePoint(0x30, CPF_READ | CPF_WRITE, 'I');
    p->SetCodePoint(0x10, CPF_BREAK, 'C');
    WriteCodeFlags(*p, 0x300, CPF_STIMULATE);

    BreakpointsDialogModel dialog(doc, display);
    dialog.Open();
    std::vector<std::string> texts;
    for (const BreakpointRow& row : dialog.Rows())
        texts.push_back(row.text + " #" + std::to_string(row.icon));
    // main starts on line 70 of blink.c; the object file names the module
    // blink and no source file.
    std::vector<std::string> expected = {
        ": 0x0300 /c - ?? #11",
        ": 0x30 /i - RW #11",
        ": 0x0010 /x - R #11",
        "main   , blink:70 #1",
        "unknown procedure   , 0xF000 #6",
    };
    // The name of the range that holds 0x10, whatever the example calls it.
    const ProcedureInfo* range = exported.Database().ProcedureForAddress(0x10);
    ASSERT_NE(range, nullptr);
    ASSERT_NE(range->name, "LIB");
    expected.push_back(range->name + "   , 0x0010 #1");
    EXPECT_EQ(texts, expected);

    // Toggle leaves the icon-11 rows alone and flips the others.
    for (int i = 0; i < int(dialog.Rows().size()); ++i)
        dialog.Select(i, true);
    dialog.Toggle();
    EXPECT_EQ(p->GetRawFlags(mainAddress, 'C'), CPF_BREAK | CPF_DISABLED);
    EXPECT_EQ(p->GetRawFlags(0xF000, 'C'), CPF_BREAK);
    EXPECT_EQ(p->GetRawFlags(0x10, 'X'), CPF_READ);
    EXPECT_EQ(dialog.Rows()[3].icon, BI_DISABLED);
    EXPECT_EQ(dialog.Rows()[4].icon, BI_ENABLED);

    // Deleting the external-data break clears it in external data only.
    for (int i = 0; i < int(dialog.Rows().size()); ++i)
        dialog.Select(i, i == 2);
    dialog.Delete();
    EXPECT_EQ(p->GetRawFlags(0x10, 'X'), 0);
    EXPECT_EQ(p->GetRawFlags(0x10, 'C'), CPF_BREAK | CPF_DISABLED);
    EXPECT_EQ(display.memoryRefreshes, 1);
    ASSERT_EQ(dialog.Rows().size(), 5u);

    // A code row is cleared in code memory and its rows redrawn.
    display.redrawn.clear();
    dialog.Select(3, true);  // the 0xF000 row, now fourth
    ASSERT_EQ(dialog.Rows()[3].address, 0xF000u);
    dialog.Delete();
    EXPECT_EQ(p->GetRawFlags(0xF000, 'C'), 0);
    EXPECT_EQ(display.redrawn, std::vector<uint32_t>{0xF000});
    EXPECT_EQ(display.memoryRefreshes, 1);
}

TEST_F(CodePointTest, TracepointEditDialog)
{
    TracepointEditModel dialog(doc);
    dialog.Open();
    EXPECT_EQ(dialog.AddressText(), "");
    EXPECT_EQ(dialog.Rows(), std::vector<std::string>{""});

    doc.tracepoint.set = true;
    doc.tracepoint.address = 0x1A2;
    doc.tracepoint.expressions = {"ticks", "next_slot"};
    dialog.Open();
    EXPECT_EQ(dialog.AddressText(), "0x01A2");
    EXPECT_EQ(dialog.Rows(), (std::vector<std::string>{"ticks", "next_slot", ""}));
    EXPECT_FALSE(dialog.DeleteExpressionEnabled());

    dialog.BeginEdit(2);
    EXPECT_FALSE(dialog.DeleteExpressionEnabled());
    dialog.Return("history[1].level");  // a new row, and the box moves to it
    EXPECT_EQ(dialog.Rows(), (std::vector<std::string>{"ticks", "next_slot", "history[1].level", ""}));
    EXPECT_EQ(dialog.EditedRow(), 3);
    dialog.Return("");  // the empty last row stays
    EXPECT_EQ(dialog.Rows().size(), 4u);

    dialog.BeginEdit(1);
    dialog.Return("ticks * 2");  // replaced; the box goes to the first row
    EXPECT_EQ(dialog.Rows()[1], "ticks * 2");
    EXPECT_EQ(dialog.EditedRow(), 0);
    EXPECT_TRUE(dialog.DeleteExpressionEnabled());
    dialog.DeleteExpression();
    EXPECT_EQ(dialog.EditedRow(), -1);
    EXPECT_EQ(dialog.Rows(), (std::vector<std::string>{"ticks * 2", "history[1].level", ""}));
    dialog.BeginEdit(0);
    dialog.Return("");    // an empty text deletes the row
    dialog.BeginEdit(7);  // outside the rows: no edit box
    EXPECT_EQ(dialog.EditedRow(), -1);
    dialog.Return("ignored");

    dialog.Ok();
    EXPECT_EQ(doc.tracepoint.expressions, std::vector<std::string>{"history[1].level"});
}

}  // namespace

// Run control on the real plug-in: the worker thread, the stepping commands in
// the three view modes, the temporary stops and what they must leave of the
// user's code points, and ending a run by Stop and by closing.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/CodePointCommands.h"
#include "app/ProcessorBinding.h"
#include "app/RunControl.h"
#include "app/SessionState.h"
#include "debuginfo/DebugDatabase.h"
#include "debuginfo/HexLoader.h"
#include "tests/app/AppTestSupport.h"

namespace {

// runsteps.asm
constexpr uint32_t kMain = 0x30;
constexpr uint32_t kCallOuter = 0x33;
constexpr uint32_t kAfterCall = 0x36;
constexpr uint32_t kOuter = 0x50;
constexpr uint32_t kOuterAfterInner = 0x54;
constexpr uint32_t kInner = 0x60;
constexpr uint32_t kSpin = 0x70;

// multi/main.omf
constexpr uint32_t kMainEntry = 0xD5;  // line 39, mov r7,#0 (2 bytes)
constexpr uint32_t kLine40 = 0xD7;     // samples[i].value = scale(i, 10);
constexpr uint32_t kLine41 = 0x106;
constexpr uint32_t kScale = 0x187;          // util.c
constexpr uint32_t kScaleLastLine = 0x190;  // its RET, behind lcall __mulint
constexpr uint32_t kMulInt = 0x1F5;         // the library's __mulint, a leaf

class RecordingHost : public RunControlHost {
public:
    std::vector<uint32_t> shown;
    std::vector<std::string> commandBox;
    std::vector<bool> callStackAvailable;
    int updates = 0;
    int hooks = 0;
    int callStackResets = 0;
    int measureClears = 0;
    std::atomic<int> runEndedPosts{0};
    std::atomic<uint32_t> postedPc{0};
    bool canShow = true;
    std::function<void()> answerWithStop;

    void Clear()
    {
        shown.clear();
        commandBox.clear();
        callStackAvailable.clear();
        updates = hooks = callStackResets = measureClears = 0;
        runEndedPosts = 0;
    }

    bool ShowLocation(uint32_t address) override
    {
        shown.push_back(address);
        return canShow;
    }
    void SetCommandBoxText(const std::string& text) override { commandBox.push_back(text); }
    void UpdateAll() override { ++updates; }
    void RunStartHook() override { ++hooks; }
    void SetCallStackAvailable(bool available) override { callStackAvailable.push_back(available); }
    void ResetCallStack() override { ++callStackResets; }
    void ClearMeasureStatistics(const StoppedProcessor&) override { ++measureClears; }
    void PostRunEnded(uint32_t pc) override
    {
        postedPc = pc;
        ++runEndedPosts;
    }
    void AnswerWaitingQuestionsWithStop() override
    {
        if (answerWithStop)
            answerWithStop();
    }
};

// Passes every operation to the plug-in; tests put their own hook into
// Execute to act during an instruction, as another thread would.
class ForwardingProcessor : public CProcessor {
public:
    explicit ForwardingProcessor(CProcessor& inner) : p_(inner) {}
    std::function<int32_t(int32_t count)> onExecute;  // before the instruction; non-zero replaces it
    std::atomic<int32_t> executed{0};

    int32_t Execute() override
    {
        const int32_t count = ++executed;
        if (onExecute)
            if (int32_t r = onExecute(count))
                return r;
        return p_.Execute();
    }
    const char* GetName() override { return p_.GetName(); }
    int32_t Init(intptr_t o, int32_t l) override { return p_.Init(o, l); }
    int32_t Reset() override { return p_.Reset(); }
    int32_t ReadPointer(uint32_t* a, uint32_t* v, TypeDescriptorFields* t, int32_t s, int32_t* ts) override
    {
        return p_.ReadPointer(a, v, t, s, ts);
    }
    int32_t Disassemble(uint32_t a, char* t, int32_t s) override { return p_.Disassemble(a, t, s); }
    void SetPC(uint32_t a) override { p_.SetPC(a); }
    uint32_t GetPC() override { return p_.GetPC(); }
    uint32_t GetStartAddress() override { return p_.GetStartAddress(); }
    int32_t GetSpaceLimit(int32_t s) override { return p_.GetSpaceLimit(s); }
    int32_t IsLittleEndian() override { return p_.IsLittleEndian(); }
    int32_t IsAddressAvailable(uint32_t a, int32_t s) override { return p_.IsAddressAvailable(a, s); }
    int32_t AddMemoryRange(int32_t s, uint32_t f, uint32_t l) override { return p_.AddMemoryRange(s, f, l); }
    int32_t RemoveMemoryRange(int32_t i, int32_t s) override { return p_.RemoveMemoryRange(i, s); }
    int32_t GetMemoryRange(MemoryRange* r, int32_t i) override { return p_.GetMemoryRange(r, i); }
    uint32_t MapAddress(uint32_t a, int32_t s) override { return p_.MapAddress(a, s); }
    RegisterEntry* GetRegister(int32_t i) override { return p_.GetRegister(i); }
    int32_t GetRegisterBankOffset(int32_t i) override { return p_.GetRegisterBankOffset(i); }
    int32_t SetCodePoint(uint32_t a, int32_t f, int32_t s) override { return p_.SetCodePoint(a, f, s); }
    int32_t ClearCodePoint(uint32_t a, int32_t s) override { return p_.ClearCodePoint(a, s); }
    int32_t GetCodePointFlags(uint32_t a, int32_t m, int32_t s) override { return p_.GetCodePointFlags(a, m, s); }
    int32_t GetRawFlags(uint32_t a, int32_t s) override { return p_.GetRawFlags(a, s); }
    void DeactivateCodePoint(uint32_t a) override { p_.DeactivateCodePoint(a); }
    void ActivateCodePoint(uint32_t a) override { p_.ActivateCodePoint(a); }
    int32_t ClearTemporaryBreakpoint(uint32_t a) override { return p_.ClearTemporaryBreakpoint(a); }
    uint32_t GetStepOverAddress(uint32_t a) override { return p_.GetStepOverAddress(a); }
    int32_t IsReturnInstruction(uint32_t a) override { return p_.IsReturnInstruction(a); }
    int32_t EnumCodePoints(intptr_t* c, CodePointEntry* e) override { return p_.EnumCodePoints(c, e); }
    int32_t Read(uint32_t a, uint32_t* v, int32_t s) override { return p_.Read(a, v, s); }
    int32_t Write(uint32_t a, const uint8_t* v, int32_t s) override { return p_.Write(a, v, s); }
    int32_t LoadCode(uint32_t a, const uint8_t* b, uint32_t l, int32_t s) override { return p_.LoadCode(a, b, l, s); }
    uint32_t GetCycles(int32_t r) override { return p_.GetCycles(r); }
    int32_t SetTraceMode(int32_t o, int32_t m, uint32_t a) override { return p_.SetTraceMode(o, m, a); }
    void SetMeasurePoint(RunStatistics* s) override { p_.SetMeasurePoint(s); }

private:
    CProcessor& p_;
};

class RunControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(binding.LoadProcessorLibrary(CTRLCORE_PATH));
        p = binding.Processor();
        p->Init(0, 0);
        p->Reset();
        // The plug-in stays loaded from test to test: a code point an earlier
        // test left would stand in this one's list.
        for (const CodePointEntry& e : ListedCodePoints(*p))
            p->ClearCodePoint(uint32_t(e.address), e.space);
        run.SetProcessor(p);
    }
    void TearDown() override { run.EndRunForClose(); }

    void LoadSteps()
    {
        std::string path = std::string(FIXTURE_DIR) + "/programs/runsteps.ihx";
        HexLoader loader(*p, nullptr, nullptr);
        ASSERT_EQ(loader.LoadHexFile(path), 1);
    }
    void LoadMulti()
    {
        DebugDatabase& db = exported.Database();
        db.SetProcessor(p);
        ASSERT_EQ(db.ReadAbsoluteFile(std::string(FIXTURE_DIR) + "/debuginfo/multi/main.omf"), 1);
        run.SetDatabase(&db);
    }
    // Runs from the start to a breakpoint that is taken off again.
    void RunTo(uint32_t address)
    {
        p->SetCodePoint(address, CPF_BREAK, MS_CODE);
        ASSERT_TRUE(run.Run());
        ASSERT_EQ(run.WaitForRunEnd(), RR_STOPPED);
        ASSERT_EQ(p->GetPC(), address);
        p->ClearCodePoint(address, MS_CODE);
    }
    uint32_t Register(uint32_t n)
    {
        uint32_t value = 0;
        p->Read(n, &value, MS_DATA);
        return value & 0xFF;
    }
    std::optional<int32_t> Listed(uint32_t address)
    {
        intptr_t cursor = 0;
        CodePointEntry entry{};
        while (p->EnumCodePoints(&cursor, &entry)) {
            if (uint32_t(entry.address) == address && entry.space == 'c')
                return entry.flags;
            if (cursor == 0)
                break;
        }
        return std::nullopt;
    }
    // How the user's marks come about: a breakpoint first, then the other
    // features add their bits to the word.
    void Mark(uint32_t address, int32_t word)
    {
        if (word & (CPF_BREAK | CPF_STIMULATE))
            p->SetCodePoint(address, word & (CPF_BREAK | CPF_DISABLED | CPF_STIMULATE), MS_CODE);
        if (word & (CPF_TRACE | CPF_MEASURE))
            p->SetCodePoint(address, word, MS_CODE);
    }

    ScopedExportedState exported;
    apptest::RecordingMessages messages;
    ProcessorBinding binding{messages};
    CProcessor* p = nullptr;
    RecordingHost host;
    RunControl run{host};
};

const char* Describe(int32_t word)
{
    switch (word) {
    case 0: return "none";
    case CPF_BREAK: return "enabled";
    case CPF_BREAK | CPF_DISABLED: return "disabled";
    case CPF_BREAK | CPF_TRACE: return "enabled+trace";
    case CPF_BREAK | CPF_MEASURE: return "enabled+measure";
    case CPF_BREAK | CPF_STIMULATE: return "enabled+stimulation";
    case CPF_BREAK | CPF_DISABLED | CPF_TRACE: return "disabled+trace";
    case CPF_MEASURE: return "measure";
    default: return "?";
    }
}

// A run from a breakpoint at the program counter steps off it first, and the
// breakpoint stays exactly as it was, listed, whatever else its word holds.
TEST_F(RunControlTest, RunFromABreakpointStepsOffAndKeepsItListed)
{
    LoadSteps();
    for (int32_t word :
         {int32_t(CPF_BREAK), CPF_BREAK | CPF_TRACE, CPF_BREAK | CPF_MEASURE, CPF_BREAK | CPF_STIMULATE}) {
        SCOPED_TRACE(Describe(word));
        p->Reset();
        p->SetPC(kCallOuter);
        Mark(kCallOuter, word);
        const auto listedBefore = Listed(kCallOuter);
        ASSERT_TRUE(listedBefore.has_value());

        ASSERT_TRUE(run.Run());
        EXPECT_EQ(run.WaitForRunEnd(), RR_STOPPED);
        EXPECT_EQ(p->GetPC(), kCallOuter);
        EXPECT_EQ(Register(6), 1u) << "the run went once round the loop";
        EXPECT_EQ(p->GetRawFlags(kCallOuter, MS_CODE), word);
        EXPECT_EQ(Listed(kCallOuter), listedBefore);

        // The same through an assembler Step Into.
        ASSERT_TRUE(run.StepInto(VM_ASM));
        EXPECT_EQ(p->GetPC(), 0x50u);
        EXPECT_EQ(p->GetRawFlags(kCallOuter, MS_CODE), word);
        EXPECT_EQ(Listed(kCallOuter), listedBefore);
        p->ClearCodePoint(kCallOuter, MS_CODE);
        p->SetCodePoint(kCallOuter, 0, MS_CODE);
        p->ClearCodePoint(kCallOuter, MS_CODE);
    }
}

TEST_F(RunControlTest, RunOnATemporaryStopEndsAtOnceAndUsesItUp)
{
    LoadSteps();
    p->SetPC(kCallOuter);
    p->SetCodePoint(kCallOuter, CPF_BREAK | CPF_TEMP, MS_CODE);
    const uint32_t cycles = p->GetCycles(0);
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(run.WaitForRunEnd(), RR_STOPPED);
    EXPECT_EQ(p->GetPC(), kCallOuter);
    EXPECT_EQ(p->GetCycles(0), cycles);
    EXPECT_EQ(p->GetRawFlags(kCallOuter, MS_CODE), 0);
    EXPECT_FALSE(Listed(kCallOuter));
}

// No call under the program counter: Step Over is a Step Into, on this
// thread, without a worker.
TEST_F(RunControlTest, StepOverOfAnInstructionThatIsNoCallStepsInto)
{
    LoadSteps();
    for (int mode : {VM_ASM, VM_MIX}) {
        SCOPED_TRACE(mode);
        host.Clear();
        p->SetPC(kMain);
        ASSERT_TRUE(run.StepOver(mode));
        EXPECT_FALSE(run.IsRunInProgress());
        EXPECT_EQ(host.runEndedPosts, 0);
        EXPECT_EQ(p->GetPC(), kCallOuter);
        EXPECT_EQ(host.shown, (std::vector<uint32_t>{kMain, kCallOuter}));
        EXPECT_EQ(host.updates, 1);
        EXPECT_EQ(host.hooks, 1);
        EXPECT_EQ(host.commandBox, (std::vector<std::string>{""}));
    }
}

TEST_F(RunControlTest, StepIntoReportsALocationNoViewCanShow)
{
    LoadSteps();
    p->SetPC(kMain);
    host.canShow = false;
    ASSERT_TRUE(run.StepInto(VM_ASM));
    EXPECT_EQ(p->GetPC(), kCallOuter);
    ASSERT_FALSE(host.commandBox.empty());
    // Not cleared again by the end of the step.
    EXPECT_EQ(host.commandBox.back(), kModuleNotAvailableText);
}

// Step Over of a call that meets a breakpoint inside: the temporary stop
// behind the call stays and the next run stops there; a disabled breakpoint
// under it comes back as it was.
TEST_F(RunControlTest, StepOverACallWithABreakpointInside)
{
    LoadSteps();
    for (int32_t word : {0, CPF_BREAK | CPF_DISABLED}) {
        SCOPED_TRACE(Describe(word));
        p->Reset();
        p->SetPC(kCallOuter);
        p->SetCodePoint(kInner, CPF_BREAK, MS_CODE);
        Mark(kAfterCall, word);
        const auto listedBefore = Listed(kAfterCall);

        ASSERT_TRUE(run.StepOver(VM_ASM));
        EXPECT_EQ(run.WaitForRunEnd(), RR_STOPPED);
        EXPECT_EQ(p->GetPC(), kInner);
        EXPECT_TRUE(p->GetRawFlags(kAfterCall, MS_CODE) & CPF_TEMP);
        EXPECT_EQ(Listed(kAfterCall), listedBefore);

        ASSERT_TRUE(run.Run());
        EXPECT_EQ(run.WaitForRunEnd(), RR_STOPPED);
        EXPECT_EQ(p->GetPC(), kAfterCall);
        EXPECT_EQ(Register(5), 1u);
        EXPECT_EQ(p->GetRawFlags(kAfterCall, MS_CODE), word);
        EXPECT_EQ(Listed(kAfterCall), listedBefore);
        EXPECT_EQ(p->GetRawFlags(kInner, MS_CODE), CPF_BREAK);
        p->ClearCodePoint(kInner, MS_CODE);
        p->ClearCodePoint(kAfterCall, MS_CODE);
    }
}

// A temporary stop never costs the user a code point: after Step Over or Run
// to Cursor has stopped on it, the address carries what it carried before.
TEST_F(RunControlTest, TemporaryStopsLeaveTheUsersCodePointsAsTheyWere)
{
    LoadSteps();
    struct Command {
        const char* name;
        uint32_t from;
        std::function<bool(RunControl&)> start;
    };
    const std::vector<Command> commands = {
        {"step over", kCallOuter, [](RunControl& r) { return r.StepOver(VM_ASM); }},
        {"run to cursor", kMain,
         [](RunControl& r) {
             return r.RunToCursor(VM_HLL, CursorRow{kAfterCall, true});
         }},
    };
    const int32_t words[] = {0, CPF_BREAK, CPF_BREAK | CPF_DISABLED, CPF_BREAK | CPF_DISABLED | CPF_TRACE, CPF_MEASURE};
    for (const Command& command : commands) {
        for (int32_t word : words) {
            SCOPED_TRACE(std::string(command.name) + " onto " + Describe(word));
            p->Reset();
            p->SetPC(command.from);
            Mark(kAfterCall, word);
            const auto listedBefore = Listed(kAfterCall);

            ASSERT_TRUE(command.start(run));
            EXPECT_EQ(run.WaitForRunEnd(), RR_STOPPED);
            EXPECT_EQ(p->GetPC(), kAfterCall);
            EXPECT_EQ(p->GetRawFlags(kAfterCall, MS_CODE), word);
            EXPECT_EQ(Listed(kAfterCall), listedBefore);
            EXPECT_FALSE(run.Stops().Pending(kAfterCall));
            p->ClearCodePoint(kAfterCall, MS_CODE);
            p->SetCodePoint(kAfterCall, CPF_BREAK, MS_CODE);
            p->ClearCodePoint(kAfterCall, MS_CODE);
        }
    }
}

// A temporary stop used up by an assembler step brings the user's
// breakpoint back too.
TEST_F(RunControlTest, StepIntoOverAPendingTemporaryStopRestoresTheBreakpoint)
{
    LoadSteps();
    p->SetPC(kCallOuter);
    p->SetCodePoint(kInner, CPF_BREAK, MS_CODE);
    p->SetCodePoint(kAfterCall, CPF_BREAK | CPF_DISABLED, MS_CODE);
    ASSERT_TRUE(run.StepOver(VM_ASM));
    ASSERT_EQ(run.WaitForRunEnd(), RR_STOPPED);
    p->SetPC(kAfterCall);  // as a jump there would
    ASSERT_TRUE(run.StepInto(VM_ASM));
    EXPECT_EQ(p->GetPC(), 0x37u);
    EXPECT_EQ(p->GetRawFlags(kAfterCall, MS_CODE), CPF_BREAK | CPF_DISABLED);
    EXPECT_EQ(Listed(kAfterCall), CPF_BREAK | CPF_DISABLED);
}

TEST_F(RunControlTest, RunToCursorOnTheProgramCountersRowGoesRoundTheLoop)
{
    LoadSteps();
    p->SetPC(kCallOuter);
    ASSERT_TRUE(run.RunToCursor(VM_ASM, CursorRow{kCallOuter, false}));
    EXPECT_EQ(run.WaitForRunEnd(), RR_STOPPED);
    EXPECT_EQ(p->GetPC(), kCallOuter);
    EXPECT_EQ(Register(6), 1u);
    EXPECT_EQ(Register(7), 1u);
    EXPECT_EQ(p->GetRawFlags(kCallOuter, MS_CODE), 0);
}

TEST_F(RunControlTest, RunToCursorNeedsAUsableRow)
{
    LoadSteps();
    struct Case {
        int mode;
        std::optional<CursorRow> row;
    };
    const Case cases[] = {
        {VM_ASM, std::nullopt},
        {VM_HLL, CursorRow{kAfterCall, false}},
        {VM_MIX, CursorRow{kAfterCall, false}},
    };
    p->SetPC(kMain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_FALSE(run.RunToCursor(c.mode, c.row));
        EXPECT_FALSE(run.IsRunInProgress());
        EXPECT_EQ(p->GetPC(), kMain);
        EXPECT_EQ(p->GetRawFlags(kAfterCall, MS_CODE), 0);
    }
    EXPECT_EQ(host.runEndedPosts, 0);
}

TEST_F(RunControlTest, StepOutStopsAfterTheReturnAtTheCaller)
{
    LoadSteps();
    p->SetPC(kMain);
    RunTo(kInner);
    ASSERT_TRUE(run.StepOut());
    EXPECT_EQ(run.WaitForRunEnd(), RR_RETURN_EXECUTED);
    EXPECT_EQ(p->GetPC(), kOuterAfterInner);
    ASSERT_TRUE(run.StepOut());
    EXPECT_EQ(run.WaitForRunEnd(), RR_RETURN_EXECUTED);
    EXPECT_EQ(p->GetPC(), kAfterCall);
}

// A return inside a procedure called during the step does not end it.
TEST_F(RunControlTest, StepOutPassesTheReturnsOfNestedCalls)
{
    LoadSteps();
    p->SetPC(kMain);
    RunTo(kOuter);
    ASSERT_TRUE(run.StepOut());
    EXPECT_EQ(run.WaitForRunEnd(), RR_RETURN_EXECUTED);
    EXPECT_EQ(p->GetPC(), kAfterCall);
}

// Stop during a long run; the end is shown and the windows refreshed once.
TEST_F(RunControlTest, StopEndsALongRunAndItsEndIsHandledOnce)
{
    LoadSteps();
    p->SetPC(kSpin);
    ASSERT_TRUE(run.Run());
    EXPECT_TRUE(run.UpdateStopCommand());
    EXPECT_FALSE(run.EndOfRunHandled());
    run.Stop();
    while (run.UpdateStopCommand())
        std::this_thread::yield();
    EXPECT_TRUE(run.EndOfRunHandled());
    EXPECT_EQ(run.LastResult(), RR_STOP_REQUESTED);
    EXPECT_EQ(p->GetPC(), kSpin);
    EXPECT_EQ(host.runEndedPosts, 1);
    EXPECT_EQ(host.postedPc, kSpin);
    EXPECT_EQ(host.shown, (std::vector<uint32_t>{kSpin}));
    EXPECT_EQ(host.updates, 1);
    EXPECT_EQ(host.callStackAvailable, (std::vector<bool>{false, true}));
    EXPECT_FALSE(run.UpdateStopCommand());
    EXPECT_EQ(host.updates, 1);
}

// While the worker owns the processor nothing may step, reset or start.
TEST_F(RunControlTest, CommandsAreRefusedWhileARunIsInProgress)
{
    LoadSteps();
    p->SetPC(kSpin);
    ASSERT_TRUE(run.Run());
    const std::vector<std::pair<const char*, std::function<bool()>>> commands = {
        {"run", [&] { return run.Run(); }},
        {"start run", [&] { return run.StartRun(RM_LINE); }},
        {"step into", [&] { return run.StepInto(VM_ASM); }},
        {"step over", [&] { return run.StepOver(VM_ASM); }},
        {"source step over", [&] { return run.StepOver(VM_HLL); }},
        {"step out", [&] { return run.StepOut(); }},
        {"run to cursor",
         [&] {
             return run.RunToCursor(VM_ASM, CursorRow{kMain, true});
         }},
        {"reset", [&] { return run.Reset(); }},
    };
    for (const auto& [name, command] : commands)
        EXPECT_FALSE(command()) << name;
    EXPECT_TRUE(run.IsRunInProgress());
    run.Stop();
    EXPECT_EQ(run.WaitForRunEnd(), RR_STOP_REQUESTED);
    EXPECT_EQ(p->GetPC(), kSpin);
    EXPECT_EQ(p->GetRawFlags(kMain, MS_CODE), 0);
    EXPECT_EQ(host.hooks, 1);
    EXPECT_EQ(host.callStackResets, 0);
    EXPECT_EQ(host.updates, 1);  // the end of the one run
}

TEST_F(RunControlTest, ResetShowsTheStartAddress)
{
    LoadSteps();
    p->SetPC(kMain);
    RunTo(kInner);
    host.Clear();
    ASSERT_TRUE(run.Reset());
    EXPECT_EQ(p->GetPC(), p->GetStartAddress());
    EXPECT_EQ(host.shown, (std::vector<uint32_t>{p->GetStartAddress()}));
    EXPECT_EQ(host.measureClears, 1);
    EXPECT_EQ(host.updates, 1);
    EXPECT_EQ(host.callStackResets, 1);
}

// The flag is tested after every instruction: a Stop that arrives during an
// instruction ends the run right after it.
TEST_F(RunControlTest, StopIsSeenAfterTheInstructionInProgress)
{
    LoadSteps();
    ForwardingProcessor fake(*p);
    fake.onExecute = [&](int32_t count) {
        if (count == 5)
            run.Stop();
        return 0;
    };
    run.SetProcessor(&fake);
    fake.SetPC(kSpin);
    ASSERT_TRUE(run.Run());
    EXPECT_EQ(run.WaitForRunEnd(), RR_STOP_REQUESTED);
    EXPECT_EQ(fake.executed, 5);
}

// A run with an instruction limit counts every instruction in its own tight
// loop: a mailbox delivery in the middle neither loses nor adds one, and the
// stop flag, a stop of the plug-in and another result still end it at once.
TEST_F(RunControlTest, ALimitedRunCountsEveryInstruction)
{
    enum Event { NONE, MAIL, STOP, RESULT, PLUGIN_STOP };
    struct Case {
        uint64_t limit;
        Event event;
        int32_t at;
        int expected;
        int32_t executed;
    };
    const Case cases[] = {
        {1, NONE, 0, RR_LIMIT, 1},
        {1000, NONE, 0, RR_LIMIT, 1000},
        {1000, MAIL, 500, RR_LIMIT, 1000},
        {1000, MAIL, 1000, RR_LIMIT, 1000},
        {1000, STOP, 400, RR_STOP_REQUESTED, 400},
        {1000, RESULT, 300, 7, 300},
        {1000, RESULT, 1000, 7, 1000},  // the last instruction's own result wins over the limit
        {1000, PLUGIN_STOP, 1000, RR_STOPPED, 1000},
    };
    LoadSteps();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", event " << c.event << " at " << c.at);
        ForwardingProcessor fake(*p);
        int applied = 0;
        fake.onExecute = [&](int32_t count) -> int32_t {
            if (count != c.at)
                return 0;
            switch (c.event) {
            case MAIL: EXPECT_FALSE(run.Edit(fake, [&](CProcessor&) { ++applied; })); return 0;
            case STOP: run.Stop(); return 0;
            case RESULT: return 7;
            case PLUGIN_STOP: return -1;
            default: return 0;
            }
        };
        run.SetProcessor(&fake);
        fake.SetPC(kSpin);
        run.SetNextRunLimit(c.limit);
        ASSERT_TRUE(run.Run());
        EXPECT_EQ(run.WaitForRunEnd(), c.expected);
        EXPECT_EQ(fake.executed, c.executed);
        EXPECT_EQ(applied, c.event == MAIL ? 1 : 0);
        while (run.UpdateStopCommand())
            std::this_thread::yield();
    }
    run.SetProcessor(p);
}

// A result other than 0 and -1 ends the run with it, and the run counts as
// ended: the flag is clear and the end is handled.
TEST_F(RunControlTest, AnotherExecuteResultEndsTheRunWithIt)
{
    LoadSteps();
    ForwardingProcessor fake(*p);
    fake.onExecute = [](int32_t count) { return count == 3 ? 7 : 0; };
    run.SetProcessor(&fake);
    fake.SetPC(kSpin);
    ASSERT_TRUE(run.Run());
    while (run.UpdateStopCommand())
        std::this_thread::yield();
    EXPECT_EQ(run.LastResult(), 7);
    EXPECT_FALSE(run.RunningFlag());
    EXPECT_EQ(host.updates, 1);
}

// Closing while the run thread waits for an answer: the question is answered
// with Stop, also one asked only after the close began, and the worker ends
// by itself.
TEST_F(RunControlTest, ClosingDuringARunAnswersTheWaitingQuestionWithStop)
{
    LoadSteps();
    std::mutex m;
    std::condition_variable changed;
    bool inInstruction = false;
    bool closeBegun = false;
    bool asking = false;
    bool answered = false;
    int answerCalls = 0;
    host.answerWithStop = [&] {
        std::lock_guard<std::mutex> lock(m);
        ++answerCalls;
        closeBegun = true;
        if (asking)
            answered = true;
        changed.notify_all();
    };
    ForwardingProcessor fake(*p);
    fake.onExecute = [&](int32_t count) -> int32_t {
        if (count != 3)
            return 0;
        std::unique_lock<std::mutex> lock(m);
        inInstruction = true;
        changed.notify_all();
        changed.wait(lock, [&] { return closeBegun; });
        asking = true;  // the instruction asks now, after the first answer went out
        changed.wait(lock, [&] { return answered; });
        return -1;  // answered Stop: the plug-in stops the run
    };
    run.SetProcessor(&fake);
    fake.SetPC(kSpin);
    ASSERT_TRUE(run.Run());
    {
        std::unique_lock<std::mutex> lock(m);
        changed.wait(lock, [&] { return inInstruction; });
    }
    EXPECT_EQ(run.EndRunForClose(), RR_STOPPED);
    EXPECT_FALSE(run.IsRunInProgress());
    EXPECT_GE(answerCalls, 2);
    EXPECT_EQ(fake.executed, 3);
}

// --- Source-level stepping on the SDCC fixture ---

TEST_F(RunControlTest, SourceSteps)
{
    LoadMulti();
    struct Case {
        const char* name;
        uint32_t from;
        std::function<bool(RunControl&)> step;
        int result;
        uint32_t to;
    };
    const std::vector<Case> cases = {
        // The call goes to scale, in another range; the step ends on the next line here.
        {"step over a call", kLine40, [](RunControl& r) { return r.StepOver(VM_HLL); }, RR_LINE_IN_RANGE, kLine41},
        {"step into the call", kLine40, [](RunControl& r) { return r.StepInto(VM_HLL); }, RR_LINE_REACHED, kScale},
        // The next line of util lies in checksum: Step Into, back to main.
        {"step over the last line", kScaleLastLine, [](RunControl& r) { return r.StepOver(VM_HLL); }, RR_LINE_REACHED,
         kLine41},
        {"step out of the library's multiplication", kMulInt, [](RunControl& r) { return r.StepOut(); },
         RR_RETURN_EXECUTED, kScaleLastLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->Reset();
        RunTo(c.from);
        ASSERT_TRUE(c.step(run));
        EXPECT_EQ(run.WaitForRunEnd(), c.result);
        EXPECT_EQ(p->GetPC(), c.to);
    }
}

// Stepping off a breakpoint onto a line start is the whole source step: no
// worker, the location is shown.
TEST_F(RunControlTest, SourceStepOffABreakpointOntoALineStartStopsWithoutARun)
{
    LoadMulti();
    RunTo(kMainEntry);
    p->SetCodePoint(kMainEntry, CPF_BREAK, MS_CODE);
    host.Clear();
    ASSERT_TRUE(run.StepInto(VM_HLL));
    EXPECT_FALSE(run.IsRunInProgress());
    EXPECT_EQ(host.runEndedPosts, 0);
    EXPECT_EQ(p->GetPC(), kLine40);
    EXPECT_EQ(host.shown.back(), kLine40);
    EXPECT_EQ(host.updates, 1);
    EXPECT_EQ(Listed(kMainEntry), CPF_BREAK);
}

// A breakpoint in the callee stops the Step Over; the step then goes on in
// its own frame (a condition said go on), to the caller's next line.
TEST_F(RunControlTest, AStepABreakpointInterruptedGoesOnInItsFrame)
{
    LoadMulti();
    RunTo(kLine40);
    EXPECT_FALSE(run.ContinueStep());  // no step was interrupted
    ASSERT_EQ(p->SetCodePoint(kScale, CPF_BREAK, MS_CODE), 1);
    ASSERT_TRUE(run.StepOver(VM_HLL));
    EXPECT_EQ(run.WaitForRunEnd(), RR_STOPPED);
    EXPECT_EQ(p->GetPC(), kScale);
    ASSERT_TRUE(run.ContinueStep());  // passes the breakpoint under the PC
    EXPECT_EQ(run.WaitForRunEnd(), RR_LINE_IN_RANGE);
    EXPECT_EQ(p->GetPC(), kLine41);
    EXPECT_FALSE(run.ContinueStep());  // that step has ended

    // An assembler Step Over goes on to its temporary stop after the call.
    LoadSteps();
    p->SetPC(kCallOuter);
    ASSERT_EQ(p->SetCodePoint(kInner, CPF_BREAK, MS_CODE), 1);
    ASSERT_TRUE(run.StepOver(VM_ASM));
    EXPECT_EQ(run.WaitForRunEnd(), RR_STOPPED);
    EXPECT_EQ(p->GetPC(), kInner);
    ASSERT_TRUE(run.ContinueStep());
    EXPECT_EQ(run.WaitForRunEnd(), RR_STOPPED);
    EXPECT_EQ(p->GetPC(), kAfterCall);
    EXPECT_FALSE(run.ContinueStep());
}

}  // namespace

namespace {

// A counter that runs 500 periods ahead per instruction: the 32-bit counter
// wraps within seconds of the test.
class FastCounterProcessor : public ForwardingProcessor {
public:
    using ForwardingProcessor::ForwardingProcessor;
    std::atomic<uint64_t> extra{0};
    uint32_t GetCycles(int32_t reset) override
    {
        const uint64_t now = ForwardingProcessor::GetCycles(reset) + extra.load();
        if (reset)
            extra = 0;
        return uint32_t(now);
    }
    int32_t Reset() override
    {
        extra = 0;
        return ForwardingProcessor::Reset();
    }
};

// The plug-in's counter wraps at 2^32 periods; the session's clock, noted
// by the run, counts on past it, and Reset starts it again. The same with
// an instruction limit, whose count has a tight loop of its own.
TEST_F(RunControlTest, TheClockCountsPastTheCountersWraps)
{
    LoadSteps();
    constexpr int32_t kSteps = 12000000;
    for (const bool limited : {false, true}) {
        SCOPED_TRACE(limited ? "run with a limit" : "run until stopped");
        FastCounterProcessor fake(*p);
        fake.onExecute = [&](int32_t count) {
            fake.extra += 500;
            if (count == kSteps && !limited)
                run.Stop();
            return 0;
        };
        run.SetProcessor(&fake);
        fake.SetPC(kSpin);
        p->GetCycles(1);
        run.Clock().CounterReset();
        if (limited)
            run.SetNextRunLimit(kSteps);
        ASSERT_TRUE(run.Run());
        EXPECT_EQ(run.WaitForRunEnd(), limited ? RR_LIMIT : RR_STOP_REQUESTED);
        ASSERT_EQ(fake.executed, kSteps);
        const uint64_t want = uint64_t(kSteps) * 500 + p->GetCycles(0);  // SJMP $: 24 periods each
        EXPECT_EQ(p->GetCycles(0), uint32_t(kSteps) * 24u);
        EXPECT_GT(want, uint64_t(1) << 32);
        EXPECT_EQ(run.Clock().Cycles(fake), want);
        fake.onExecute = nullptr;
        while (run.UpdateStopCommand())
            std::this_thread::yield();
        ASSERT_TRUE(run.Reset());
        EXPECT_EQ(run.Clock().Cycles(fake), 0u);
        run.SetProcessor(p);
    }
}

// The counter: a fall by little is a wrap, a fall by much a reset.
TEST(SimulatedClock, WrapsAndResets)
{
    WrappingCounter counter;
    EXPECT_EQ(counter.Note(0xFFFFF000u), 0xFFFFF000u);
    EXPECT_EQ(counter.Note(0x00001000u), 0x100001000u);
    EXPECT_EQ(counter.Note(0x00002000u), 0x100002000u);
    EXPECT_EQ(counter.Note(0x00000010u), 0x10u) << "reset";
}

}  // namespace

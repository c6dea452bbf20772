// The guarded step: which accesses pass through a check and ask the
// memory-access question, the unavailable ranges, the answers, the German
// texts, and that the step computes exactly what the plain step computes.
#include "tests/plugin/ExecutorCase.h"
#include "tests/plugin/PeripheralSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace exectest;
using periph::Get;
using periph::Load;
using periph::MessageHookScope;
using periph::Set;
using periph::Shown;
using testhost::recorder;

struct Point {
    int32_t space;
    uint32_t address;
    int32_t flags;
};

struct AccessCase {
    std::string name;
    std::vector<uint8_t> code;  // one instruction at 0100H
    std::vector<Poke> init;
    std::vector<Point> points;
    std::vector<std::string> questions;  // "label|address", in order
};

void PrintTo(const AccessCase& c, std::ostream* os)
{
    *os << c.name;
}

CProcessor* PrepareAt0100(const std::vector<uint8_t>& code, const std::vector<Poke>& init,
                          const std::vector<Point>& points)
{
    CProcessor* p = testhost::FreshProcessor();
    Load(p, 0x0100, code);
    for (const Poke& k : init)
        Poke1(p, k);
    for (const Point& pt : points)
        p->SetCodePoint(pt.address, pt.flags, pt.space);
    p->SetPC(0x0100);
    return p;
}

class GuardedAccess : public ::testing::TestWithParam<AccessCase> {};

TEST_P(GuardedAccess, AsksForExactlyTheCheckedAccesses)
{
    const AccessCase& c = GetParam();
    CProcessor* p = PrepareAt0100(c.code, c.init, c.points);
    recorder().messageAnswer = 0;
    EXPECT_EQ(p->Execute(), 0);
    std::vector<std::string> want;
    for (const std::string& q : c.questions)
        want.push_back(q + "\n0x0100");
    EXPECT_EQ(Shown(), want);
    for (const auto& m : recorder().messages)
        EXPECT_EQ(m.kind, 2) << "a question";
}

constexpr int32_t RD = CPF_READ, WR = CPF_WRITE;
constexpr int32_t X_ = MS_XDATA, D_ = MS_DATA, I_ = MS_IDATA, C_ = MS_CODE;

// clang-format off
const AccessCase kAccessCases[] = {
    {"MovxWriteAtDptr",        {0xF0},             {Dptr(0x8000), Acc(0x5A)}, {{X_, 0x8000, WR}}, {"XDATA-memory-write|0x8000"}},
    {"MovxReadAtDptr",         {0xE0},             {Dptr(0x8000)},            {{X_, 0x8000, RD}}, {"XDATA-memory-read|0x8000"}},
    {"MovxReadAtRiUsesP2",     {0xE3},             {P2(0x12), R(1, 0x34)},    {{X_, 0x1234, RD}}, {"XDATA-memory-read|0x1234"}},
    {"MovxWriteAtRiUsesP2",    {0xF2},             {P2(0x12), R(0, 0x34)},    {{X_, 0x1234, WR}}, {"XDATA-memory-write|0x1234"}},
    {"MovxReadIsNotAWrite",    {0xE0},             {Dptr(0x8000)},            {{X_, 0x8000, WR}}, {}},
    {"AccAsSourceIsNamed",     {0xF5, 0x30},       {},                        {{D_, 0xE0, RD}},   {"DATA-memory-read|ACC"}},
    {"AccToRegister",          {0xF8},             {},                        {{D_, 0xE0, RD}},   {"DATA-memory-read|ACC"}},
    {"BitReadIsNotChecked",    {0x20, 0xE0, 0x00}, {},                        {{D_, 0xE0, RD}},   {}},
    {"ClrAWritesAcc",          {0xE4},             {},                        {{D_, 0xE0, WR}},   {"DATA-memory-write|0xE0"}},
    {"MovImmediateToAcc",      {0x74, 0x55},       {},                        {{D_, 0xE0, WR}},   {"DATA-memory-write|0xE0"}},
    {"IncR0WritesRam00",       {0x08},             {},                        {{D_, 0x00, WR}},   {"DATA-memory-write|0x00"}},
    {"MovDirect00WritesR0",    {0x75, 0x00, 0x12}, {},                        {{D_, 0x00, WR}},   {"DATA-memory-write|0x00"}},
    {"IncReadIsNotChecked",    {0x05, 0x30},       {},                        {{D_, 0x30, RD}},   {}},
    {"RamReadHasNoPrefix",     {0xE5, 0x30},       {},                        {{D_, 0x30, RD}},   {"DATA-memory-read|30"}},
    {"SfrReadIsNamed",         {0xE5, 0x90},       {},                        {{D_, 0x90, RD}},   {"DATA-memory-read|P1"}},
    {"UnnamedSfrRead",         {0xE5, 0x84},       {},                        {{D_, 0x84, RD}},   {"DATA-memory-read|84H"}},
    {"ReadThenWriteInOrder",   {0x85, 0x30, 0x31}, {},                        {{D_, 0x30, RD}, {D_, 0x31, WR}}, {"DATA-memory-read|30", "DATA-memory-write|0x31"}},
    {"AddReadsItsOperand",     {0x25, 0x30},       {},                        {{D_, 0x30, RD}},   {"DATA-memory-read|30"}},
    {"FlagsOfAddAreNotChecked",{0x24, 0x01},       {},                        {{D_, 0xD0, WR}},   {}},
    {"SetbCIsNotChecked",      {0xD3},             {},                        {{D_, 0xD0, WR}},   {}},
    {"SetbWritesTheBitsByte",  {0xD2, 0x00},       {},                        {{D_, 0x20, WR}},   {"DATA-memory-write|0x20"}},
    {"JbcWritesTheBitsByte",   {0x10, 0x00, 0x00}, {D(0x20, 0x01)},           {{D_, 0x20, WR}},   {"DATA-memory-write|0x20"}},
    {"JbcReadIsNotChecked",    {0x10, 0x00, 0x00}, {D(0x20, 0x01)},           {{D_, 0x20, RD}},   {}},
    {"UpperIdataWrite",        {0xF6},             {R(0, 0x90)},              {{I_, 0x90, WR}},   {"IDATA-memory-write|0x90"}},
    {"UpperIdataRead",         {0xE6},             {R(0, 0x90)},              {{I_, 0x90, RD}},   {"IDATA-memory-read|0x90"}},
    {"IndirectIsNotTheSfr",    {0xE6},             {R(0, 0x90)},              {{D_, 0x90, RD}},   {}},
    {"DirectIsNotUpperIdata",  {0xE5, 0x90},       {},                        {{I_, 0x90, RD}},   {}},
    {"LowIndirectIsADataRead", {0xE6},             {R(0, 0x30)},              {{I_, 0x30, RD}},   {"DATA-memory-read|30"}},
    {"PushReadsAndWrites",     {0xC0, 0x30},       {},                        {{D_, 0x30, RD}, {D_, 0x08, WR}}, {"DATA-memory-read|30", "DATA-memory-write|0x08"}},
    {"PushLeavesSpUnchecked",  {0xC0, 0x30},       {},                        {{D_, 0x81, RD | WR}}, {}},
    {"PushIntoUpperIdata",     {0xC0, 0x30},       {Sp(0x7F)},                {{I_, 0x80, WR}},   {"IDATA-memory-write|0x80"}},
    {"LcallPushesBothBytes",   {0x12, 0x02, 0x00}, {},                        {{D_, 0x08, WR}, {D_, 0x09, WR}}, {"DATA-memory-write|0x08", "DATA-memory-write|0x09"}},
    {"RetReadsHighThenLow",    {0x22},             {Sp(0x09)},                {{D_, 0x08, RD}, {D_, 0x09, RD}}, {"DATA-memory-read|09", "DATA-memory-read|08"}},
    {"DivReadsB",              {0x84},             {Acc(0x10), Breg(3)},      {{D_, 0xF0, RD}},   {"DATA-memory-read|B"}},
    {"CjneReadsItsRegister",   {0xB8, 0x05, 0x00}, {},                        {{D_, 0x00, RD}},   {"DATA-memory-read|00"}},
    {"JmpReadsDptrAndAcc",     {0x73},             {Dptr(0x0200)},            {{D_, 0x82, RD}, {D_, 0xE0, RD}}, {"DATA-memory-read|DPL", "DATA-memory-read|ACC"}},
    {"CodeOperandByte",        {0x74, 0x55},       {},                        {{C_, 0x0101, RD}}, {"CODE-memory-read|0x0101"}},
    {"CodeOpcodeByte",         {0x00},             {},                        {{C_, 0x0100, RD}}, {"CODE-memory-read|0x0100"}},
    {"MovcReadsCode",          {0x93},             {Dptr(0x0200), Acc(0x10)}, {{C_, 0x0210, RD}}, {"CODE-memory-read|0x0210"}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Guarded, GuardedAccess, ::testing::ValuesIn(kAccessCases),
                         [](const auto& info) { return info.param.name; });

TEST(GuardedAnswer, StopEndsTheRunAfterTheInstruction)
{
    CProcessor* p = PrepareAt0100({0xF0}, {Dptr(0x8000), Acc(0x5A)}, {{X_, 0x8000, WR}});
    recorder().messageAnswer = -1;
    EXPECT_EQ(p->Execute(), -1);
    EXPECT_EQ(Hex(Get(p, 0x8000, MS_XDATA)), Hex(0x5A)) << "the write happened before the question";
    EXPECT_EQ(p->GetPC(), 0x0101u);
    EXPECT_EQ(p->GetCycles(0), 24u);

    // Two hits in one instruction: both asked, one Stop is enough.
    p = PrepareAt0100({0x85, 0x30, 0x31}, {D(0x30, 0x77)}, {{D_, 0x30, RD}, {D_, 0x31, WR}});
    int asked = 0;
    MessageHookScope hook([&](const char*, const char*, int) { return ++asked == 1 ? -1 : 0; });
    EXPECT_EQ(p->Execute(), -1);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Hex(Get(p, 0x31)), Hex(0x77));
}

TEST(GuardedAnswer, StopOnTheOpcodeFetchExecutesNothing)
{
    CProcessor* p = PrepareAt0100({0x04}, {}, {{C_, 0x0100, RD}});  // INC A
    recorder().messageAnswer = -1;
    EXPECT_EQ(p->Execute(), -1);
    EXPECT_EQ(p->GetPC(), 0x0100u);
    EXPECT_EQ(Hex(Get(p, 0xE0)), Hex(0x00));
    EXPECT_EQ(p->GetCycles(0), 0u);
    recorder().messageAnswer = 0;
    EXPECT_EQ(p->Execute(), 0) << "Continue executes it";
    EXPECT_EQ(Hex(Get(p, 0xE0)), Hex(0x01));
}

TEST(GuardedInterrupt, EntryReadsSpAndPushesThroughTheChecks)
{
    CProcessor* p = PrepareAt0100({0x00}, {}, {{D_, 0x81, RD}, {D_, 0x08, WR}});
    Set(p, 0x89, 0x01);  // timer 0 mode 1, about to overflow
    Set(p, 0x8C, 0xFF);
    Set(p, 0x8A, 0xFF);
    Set(p, 0xA8, 0x82);
    Set(p, 0x88, 0x10);
    recorder().messageAnswer = 0;
    ASSERT_EQ(p->Execute(), 0);
    recorder().messages.clear();
    p->GetCycles(1);
    EXPECT_EQ(p->Execute(), 0);
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x000B, 4));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"DATA-memory-read|SP\n0x0101", "DATA-memory-write|0x08\n0x0101"}));
    EXPECT_EQ(p->GetCycles(0), 36u);
    EXPECT_EQ(Hex(Get(p, 0x8A)), Hex(0x03)) << "the timers advance by the entry's three cycles once";
    EXPECT_EQ(Hex(Get(p, 0x88)), Hex(0x10)) << "clearing TF0 is not a checked write";

    // Stop during the entry: the entry completes, the run stops.
    p = PrepareAt0100({0x00}, {}, {{D_, 0x09, WR}});
    Set(p, 0x89, 0x01);
    Set(p, 0x8C, 0xFF);
    Set(p, 0x8A, 0xFF);
    Set(p, 0xA8, 0x82);
    Set(p, 0x88, 0x10);
    recorder().messageAnswer = 0;
    ASSERT_EQ(p->Execute(), 0);
    recorder().messageAnswer = -1;
    EXPECT_EQ(p->Execute(), -1);
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(0x000B, 4));
    EXPECT_EQ(Hex(Get(p, 0x81)), Hex(0x09));
}

// Memory restricted to CODE 0-0FFFH, XDATA 0-0FFFH and IDATA 0-BFH.
CProcessor* Restricted(const std::vector<uint8_t>& code, const std::vector<Poke>& init, uint32_t origin = 0x0100)
{
    CProcessor* p = testhost::FreshProcessor();
    Load(p, origin, code);
    for (const Poke& k : init)
        Poke1(p, k);
    p->RemoveMemoryRange(-1, 0);
    p->AddMemoryRange('C', 0, 0x0FFF);
    p->AddMemoryRange('X', 0, 0x0FFF);
    p->AddMemoryRange('I', 0, 0xBF);
    p->SetPC(origin);
    return p;
}

class GuardedRange : public ::testing::Test {
protected:
    ~GuardedRange() override { testhost::FreshProcessor(); }
};

TEST_F(GuardedRange, UnavailableXdataAndIdataAreAskedAboutAndNotTouched)
{
    struct RangeCase {
        const char* name;
        std::vector<uint8_t> code;
        std::vector<Poke> init;
        std::vector<std::string> questions;
    };
    const RangeCase cases[] = {
        {"MovxWrite", {0xF0}, {Dptr(0x2000), Acc(0x5A)}, {"invalid memory range|XDATA 0x2000"}},
        {"MovxRead", {0xE0}, {Dptr(0x2000)}, {"invalid memory range|XDATA 0x2000"}},
        {"MovxAvailable", {0xF0}, {Dptr(0x0FFF), Acc(0x5A)}, {}},
        {"IndirectWrite", {0xF6}, {R(0, 0xC0), Acc(0x5A)}, {"invalid memory range|IDATA 0xC0"}},
        {"IndirectRead", {0xE6}, {R(0, 0xC0)}, {"invalid memory range|IDATA 0xC0"}},
        {"PushOntoIt", {0xC0, 0x30}, {Sp(0xBF), D(0x30, 0x5A)}, {"invalid memory range|IDATA 0xC0"}},
        {"IndirectAvailable", {0xF6}, {R(0, 0xBF), Acc(0x5A)}, {}},
        {"LowRamIsAlwaysThere", {0xF6}, {R(0, 0x30), Acc(0x5A)}, {}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int answer : {0, -1}) {
            CProcessor* p = Restricted(c.code, c.init);
            recorder().messageAnswer = answer;
            const int rc = p->Execute();
            std::vector<std::string> want;
            for (const std::string& q : c.questions)
                want.push_back(q + "\n0x0100");
            EXPECT_EQ(Shown(), want);
            EXPECT_EQ(rc, c.questions.empty() ? 0 : answer);
            EXPECT_EQ(Hex(Get(p, 0x2000, MS_XDATA)), Hex(0x00)) << "a dropped write";
            EXPECT_EQ(Hex(Get(p, 0xC0, MS_IDATA)), Hex(0x00)) << "a dropped write";
        }
    }
}

TEST_F(GuardedRange, UnavailableCodeIsAnErrorThatStops)
{
    // A jump out of the range stops on the next step, before the instruction.
    CProcessor* p = Restricted({0x02, 0x20, 0x00}, {});  // LJMP 2000H
    Load(p, 0x2000, {0x04});                             // INC A
    ASSERT_EQ(p->Execute(), 0);
    EXPECT_EQ(p->Execute(), -1);
    EXPECT_EQ(p->GetPC(), 0x2000u);
    EXPECT_EQ(Hex(Get(p, 0xE0)), Hex(0x00));
    ASSERT_EQ(recorder().messages.size(), 1u);
    EXPECT_EQ(recorder().messages[0].kind, 1);
    EXPECT_EQ(recorder().messages[0].caption, "invalid memory range CODE");
    EXPECT_EQ(recorder().messages[0].text,
              "Access to unavailable CODE-range:\nAddress:0x2000 \nProgram counter: 0x2000");
    EXPECT_EQ(p->Execute(), -1) << "and again on every try";

    // An operand beyond the range: the instruction completes, the run stops.
    p = Restricted({0x74, 0x55}, {}, 0x0FFF);  // MOV A,#55H across the end
    EXPECT_EQ(p->Execute(), -1);
    EXPECT_EQ(p->GetPC(), 0x1001u);
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{"invalid memory range CODE|Access to unavailable CODE-range:\nAddress:0x1000 "
                                        "\nProgram counter: 0x0FFF"}));

    // MOVC from beyond the range.
    p = Restricted({0x93}, {Dptr(0x2000)});
    EXPECT_EQ(p->Execute(), -1);
    EXPECT_EQ(p->GetPC(), 0x0101u);
    ASSERT_EQ(recorder().messages.size(), 1u);
    EXPECT_EQ(recorder().messages[0].text,
              "Access to unavailable CODE-range:\nAddress:0x2000 \nProgram counter: 0x0100");
}

TEST_F(GuardedRange, GermanTextsAfterInitWithLanguageOne)
{
    CProcessor* p = testhost::FreshProcessor();
    p->Init(1, 1);
    Load(p, 0x0100, {0xE5, 0x30, 0xF0, 0xF0, 0x02, 0x20, 0x00});  // MOV A,30H; MOVX @DPTR,A x2; LJMP 2000H
    p->SetCodePoint(0x30, CPF_READ, MS_DATA);
    p->SetCodePoint(0x0800, CPF_WRITE, MS_XDATA);
    Set(p, 0x82, 0x00);
    Set(p, 0x83, 0x08);
    p->SetPC(0x0100);
    recorder().messageAnswer = 0;
    EXPECT_EQ(p->Execute(), 0);
    EXPECT_EQ(p->Execute(), 0);
    p->AddMemoryRange('C', 0, 0x0FFF);
    p->RemoveMemoryRange(-1, 'X');  // now no XDATA at all
    p->AddMemoryRange('X', 0, 0x00FF);
    EXPECT_EQ(p->Execute(), 0);
    EXPECT_EQ(p->Execute(), 0);
    p->RemoveMemoryRange(-1, 'C');
    p->AddMemoryRange('C', 0, 0x0FFF);
    EXPECT_EQ(p->Execute(), -1);
    EXPECT_EQ(Shown(), (std::vector<std::string>{
                           "DATA-Speicher-Lese|30\n0x0100",
                           "XDATA-Speicher-Schreib|0x0800\n0x0102",
                           "ung\xC3\xBCltiger Bereich|XDATA 0x0800\n0x0103",
                           "ung\xC3\xBCltiger Bereich CODE|Zugriff auf nicht vorhandenen CODE-Speicherbereich:\n"
                           "Adresse:0x2000 \nProgrammz\xC3\xA4hler: 0x2000",
                       }));
}

TEST(GuardedQuestion, WithoutAnyoneToAskARunThreadStops)
{
    CProcessor* p = PrepareAt0100({0xF0}, {Dptr(0x8000), Acc(0x5A)}, {{X_, 0x8000, WR}});
    int rc = 0;
    {
        MessageHookScope none(nullptr);  // no hook and no display: the plug-in answers itself
        std::thread run([&] { rc = p->Execute(); });
        run.join();
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(p->GetPC(), 0x0101u);
}

// The guarded step must compute what the plain step computes: a whole program
// run both ways ends in the same state after the same cycles.
State RunSortSum(bool guarded, uint32_t& cycles)
{
    CProcessor* p = testhost::FreshProcessor();
    EXPECT_TRUE(testhost::LoadIntelHexFile(FIXTURE_DIR "/programs/sortsum.ihx"));
    if (guarded) {
        p->SetCodePoint(0xFFFF, CPF_READ | CPF_WRITE, MS_XDATA);
        p->SetCodePoint(0xFF, CPF_READ | CPF_WRITE, MS_IDATA);
    }
    p->SetPC(0);
    int steps = 0;
    while (p->Execute() == 0 && ++steps < 100000) {
    }
    EXPECT_LT(steps, 100000);
    EXPECT_TRUE(recorder().messages.empty());
    cycles = p->GetCycles(0);
    State s = Snapshot(p);
    p->ClearCodePoint(0xFFFF, MS_XDATA);
    p->ClearCodePoint(0xFF, MS_IDATA);
    return s;
}

TEST(GuardedProgram, SortSumEndsAsInThePlainStep)
{
    uint32_t plainCycles = 0, guardedCycles = 0;
    const State plain = RunSortSum(false, plainCycles);
    const State guarded = RunSortSum(true, guardedCycles);
    EXPECT_EQ(guardedCycles, plainCycles);
    EXPECT_EQ(guarded.data, plain.data);
    EXPECT_EQ(guarded.upper, plain.upper);
    EXPECT_EQ(guarded.xdata, plain.xdata);
}

}  // namespace

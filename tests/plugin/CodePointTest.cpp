// Code points: the flag stores, the listed entries with their order rules, and
// what the executor does when it arrives at a marked address.
#include "tests/plugin/TestHost.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Listed {
    int32_t address;
    int32_t flags;
    char space;
    bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Listed& e)
{
    return os << e.space << ":" << std::hex << e.address << "/" << e.flags << std::dec;
}

class CodePointTest : public ::testing::Test {
protected:
    CProcessor* p = testhost::FreshProcessor();

    std::vector<Listed> List()
    {
        std::vector<Listed> out;
        intptr_t cursor = 0;
        CodePointEntry e{};
        while (p->EnumCodePoints(&cursor, &e)) {
            out.push_back({e.address, e.flags, char(e.space)});
            if (cursor == 0 || out.size() > 100)
                break;
        }
        return out;
    }
    void Load(uint32_t address, std::vector<uint8_t> bytes)
    {
        ASSERT_EQ(p->LoadCode(address, bytes.data(), uint32_t(bytes.size()), MS_CODE), 1);
    }
    uint32_t Code(uint32_t address)
    {
        uint32_t v = 0;
        EXPECT_EQ(p->Read(address, &v, MS_CODE), 1);
        return v;
    }
    std::vector<testhost::HostCall>& Calls() { return testhost::recorder().calls; }
};

TEST_F(CodePointTest, EmptyListAndInvalidHandle)
{
    intptr_t cursor = 0;
    CodePointEntry e{};
    EXPECT_EQ(p->EnumCodePoints(&cursor, &e), 0);
    p->SetCodePoint(0x10, CPF_BREAK, MS_CODE);
    cursor = -1;
    EXPECT_EQ(p->EnumCodePoints(&cursor, &e), 0);
    cursor = 0;
    EXPECT_EQ(p->EnumCodePoints(&cursor, &e), 1);
    EXPECT_EQ(cursor, 0);
    EXPECT_EQ(e.address, 0x10);
    EXPECT_EQ(e.flags, CPF_BREAK);
    EXPECT_EQ(e.space, 'c');
}

TEST_F(CodePointTest, CodeBreakpointUpdatedInPlace)
{
    Load(0x0100, {0x74});
    EXPECT_EQ(p->SetCodePoint(0x0100, CPF_BREAK, MS_CODE), 1);
    EXPECT_EQ(p->SetCodePoint(0x0100, CPF_BREAK | CPF_DISABLED, 'C'), 0);
    EXPECT_EQ(List(), (std::vector<Listed>{{0x0100, 0x1100, 'c'}}));
    EXPECT_EQ(p->GetRawFlags(0x0100, MS_CODE), 0x1100);
    EXPECT_EQ(Code(0x0100), 0x74u);

    // The flag byte is replaced as a whole, never merged.
    EXPECT_EQ(p->SetCodePoint(0x0100, CPF_BREAK, 'c'), 0);
    EXPECT_EQ(p->GetRawFlags(0x0100, MS_CODE), CPF_BREAK);
    EXPECT_EQ(List(), (std::vector<Listed>{{0x0100, CPF_BREAK, 'c'}}));
}

TEST_F(CodePointTest, BreakEntriesAreAppendedOthersGoToTheFront)
{
    EXPECT_EQ(p->SetCodePoint(0x0010, CPF_BREAK, MS_CODE), 1);
    EXPECT_EQ(p->SetCodePoint(0x0020, CPF_BREAK | CPF_DISABLED, 'c'), 1);
    EXPECT_EQ(p->SetCodePoint(0x1234, CPF_READ, 'X'), 1);
    EXPECT_EQ(p->SetCodePoint(0x0030, CPF_STIMULATE, MS_CODE), 1);
    EXPECT_EQ(p->SetCodePoint(0x0040, CPF_WRITE, 'D'), 1);
    EXPECT_EQ(p->SetCodePoint(0x0050, CPF_BREAK, 'C'), 1);
    EXPECT_EQ(p->SetCodePoint(0x0060, CPF_READ, MS_CODE), 1);
    EXPECT_EQ(p->SetCodePoint(0x0070, CPF_READ | CPF_WRITE, 'i'), 1);
    const std::vector<Listed> expected = {
        {0x0070, 0x0600, 'i'},   {0x0060, CPF_READ, 'c'},  {0x0040, CPF_WRITE, 'd'}, {0x0030, CPF_STIMULATE, 'c'},
        {0x1234, CPF_READ, 'x'}, {0x0010, CPF_BREAK, 'c'}, {0x0020, 0x1100, 'c'},    {0x0050, CPF_BREAK, 'c'},
    };
    EXPECT_EQ(List(), expected);

    // Updating an entry leaves it where it is.
    EXPECT_EQ(p->SetCodePoint(0x0030, CPF_BREAK | CPF_STIMULATE, MS_CODE), 0);
    EXPECT_EQ(p->SetCodePoint(0x0010, CPF_STIMULATE, MS_CODE), 0);
    std::vector<Listed> updated = expected;
    updated[3].flags = CPF_BREAK | CPF_STIMULATE;
    updated[5].flags = CPF_STIMULATE;
    EXPECT_EQ(List(), updated);

    // Removing from the middle keeps the order of the rest.
    EXPECT_EQ(p->ClearCodePoint(0x1234, 'x'), 1);
    updated.erase(updated.begin() + 4);
    EXPECT_EQ(List(), updated);
}

TEST_F(CodePointTest, TemporaryTraceAndMeasureAreNeverListed)
{
    struct Case {
        int32_t flags;
        int32_t reported;  // by GetCodePointFlags with mask 0
    };
    const Case cases[] = {
        {CPF_TEMP, 0},
        {CPF_TEMP | CPF_BREAK, 0},
        {CPF_TEMP | CPF_BREAK | CPF_DISABLED, 0},
        {CPF_TRACE, 0},
        {CPF_TRACE | CPF_BREAK, CPF_TRACE | CPF_BREAK},
        {CPF_MEASURE, 0},
        {CPF_MEASURE | CPF_READ, CPF_MEASURE | CPF_READ},
    };
    uint32_t address = 0x0200;
    for (const auto& c : cases) {
        ++address;
        EXPECT_EQ(p->SetCodePoint(address, c.flags, MS_CODE), 1) << std::hex << c.flags;
        EXPECT_EQ(p->GetRawFlags(address, MS_CODE), c.flags);
        EXPECT_EQ(p->GetCodePointFlags(address, 0, MS_CODE), c.reported) << std::hex << c.flags;
        // Setting it again still reports 1: nothing is ever updated in the list.
        EXPECT_EQ(p->SetCodePoint(address, c.flags, 'c'), 1);
    }
    EXPECT_TRUE(List().empty());
}

TEST_F(CodePointTest, CodeFlagsAreReportedOnlyForBreakpointsAndAccessWatches)
{
    struct Case {
        int32_t flags;
        int32_t mask;
        int32_t reported;
    };
    const Case cases[] = {
        {CPF_BREAK, 0, CPF_BREAK},
        {CPF_BREAK | CPF_DISABLED, 0, 0x1100},
        {CPF_BREAK | CPF_DISABLED, CPF_DISABLED, CPF_DISABLED},
        {CPF_BREAK | CPF_DISABLED, CPF_BREAK, CPF_BREAK},
        {CPF_BREAK | CPF_DISABLED, CPF_TRACE, 0},
        {CPF_BREAK | CPF_STIMULATE, 0, 0x8100},
        {CPF_STIMULATE, 0, 0},
        {CPF_DISABLED, 0, 0},
        {CPF_READ, 0, CPF_READ},
        {CPF_WRITE | CPF_STIMULATE, 0, 0x8400},
        {CPF_WRITE | CPF_STIMULATE, CPF_STIMULATE, CPF_STIMULATE},
    };
    for (const auto& c : cases) {
        p->SetCodePoint(0x0300, c.flags, MS_CODE);
        EXPECT_EQ(p->GetCodePointFlags(0x0300, c.mask, MS_CODE), c.reported)
            << std::hex << c.flags << " mask " << c.mask;
        EXPECT_EQ(p->GetCodePointFlags(0x0300, c.mask, 'C'), c.reported);
        EXPECT_EQ(p->GetRawFlags(0x0300, 'c'), c.flags);
    }
    p->SetCodePoint(0x0301, CPF_TRACE, MS_CODE);
    EXPECT_EQ(p->GetCodePointFlags(0x0301, 0, MS_CODE), 0);
    EXPECT_EQ(p->GetRawFlags(0x0301, MS_CODE), CPF_TRACE);
    // Addresses are cut to 16 bits.
    EXPECT_EQ(p->GetRawFlags(0x10301, MS_CODE), CPF_TRACE);
}

TEST_F(CodePointTest, FlagsNeverTouchTheCodeByte)
{
    Load(0x0400, {0x5A, 0xA5});
    p->SetCodePoint(0x0400, 0xFF00, MS_CODE);
    EXPECT_EQ(Code(0x0400), 0x5Au);
    // A flag value with low bits must not leak into the program byte.
    p->SetCodePoint(0x0401, CPF_BREAK | 0x00FF, MS_CODE);
    EXPECT_EQ(Code(0x0401), 0xA5u);
    p->ClearCodePoint(0x0400, MS_CODE);
    EXPECT_EQ(Code(0x0400), 0x5Au);
}

TEST_F(CodePointTest, ClearingCodeKeepsTraceMeasureAndStimulation)
{
    EXPECT_EQ(p->SetCodePoint(0x0500, CPF_BREAK | CPF_DISABLED | CPF_STIMULATE, MS_CODE), 1);
    EXPECT_EQ(p->ClearCodePoint(0x0500, MS_CODE), 1);
    EXPECT_EQ(p->GetRawFlags(0x0500, MS_CODE), CPF_STIMULATE);
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(p->ClearCodePoint(0x0500, 'c'), 0);

    // Not listed: the flags are cleared all the same, result 0.
    EXPECT_EQ(p->SetCodePoint(0x0501, CPF_TRACE | CPF_MEASURE | CPF_TEMP | CPF_BREAK | CPF_READ, MS_CODE), 1);
    EXPECT_EQ(p->ClearCodePoint(0x0501, 'C'), 0);
    EXPECT_EQ(p->GetRawFlags(0x0501, MS_CODE), CPF_TRACE | CPF_MEASURE);

    EXPECT_EQ(p->SetCodePoint(0x0502, CPF_READ, MS_CODE), 1);
    EXPECT_EQ(p->ClearCodePoint(0x0502, MS_CODE), 1);
    EXPECT_EQ(p->GetRawFlags(0x0502, MS_CODE), 0);
}

TEST_F(CodePointTest, XdataAccessBreakpoints)
{
    EXPECT_EQ(p->SetCodePoint(0x1234, CPF_READ, 'X'), 1);
    EXPECT_EQ(p->GetRawFlags(0x1234, MS_XDATA), CPF_READ);
    EXPECT_EQ(p->GetCodePointFlags(0x1234, 0, 'x'), CPF_READ);
    EXPECT_EQ(p->SetCodePoint(0x1234, CPF_READ | CPF_WRITE, 'x'), 0);
    EXPECT_EQ(p->GetCodePointFlags(0x1234, CPF_WRITE, MS_XDATA), CPF_WRITE);
    EXPECT_EQ(List(), (std::vector<Listed>{{0x1234, 0x0600, 'x'}}));

    // Only READ and WRITE reach the flag byte and the entry.
    EXPECT_EQ(p->SetCodePoint(0x1234, CPF_WRITE | CPF_BREAK | CPF_TRACE, MS_XDATA), 0);
    EXPECT_EQ(p->GetRawFlags(0x1234, 'X'), CPF_WRITE);
    EXPECT_EQ(List(), (std::vector<Listed>{{0x1234, CPF_WRITE, 'x'}}));

    // Flags without READ or WRITE remove the entry.
    EXPECT_EQ(p->SetCodePoint(0x1234, CPF_BREAK, 'X'), 0);
    EXPECT_EQ(p->GetRawFlags(0x1234, 'X'), 0);
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(p->SetCodePoint(0x1234, 0, 'X'), 0);
    EXPECT_TRUE(List().empty());

    // The address is cut to 16 bits before it is stored or listed.
    EXPECT_EQ(p->SetCodePoint(0x21234, CPF_WRITE, 'x'), 1);
    EXPECT_EQ(p->GetRawFlags(0x1234, 'X'), CPF_WRITE);
    EXPECT_EQ(List(), (std::vector<Listed>{{0x1234, CPF_WRITE, 'x'}}));

    EXPECT_EQ(p->ClearCodePoint(0x1234, MS_XDATA), 1);
    EXPECT_EQ(p->GetRawFlags(0x1234, 'X'), 0);
    EXPECT_EQ(p->ClearCodePoint(0x1234, 'X'), 0);
    EXPECT_TRUE(List().empty());
}

TEST_F(CodePointTest, IdataAndDataShareTheLowFlagBytes)
{
    EXPECT_EQ(p->SetCodePoint(0x30, CPF_READ, 'I'), 1);
    EXPECT_EQ(p->SetCodePoint(0x30, CPF_READ, 'D'), 1);
    EXPECT_EQ(List(), (std::vector<Listed>{{0x30, CPF_READ, 'd'}, {0x30, CPF_READ, 'i'}}));
    EXPECT_EQ(p->GetRawFlags(0x30, MS_IDATA), CPF_READ);
    EXPECT_EQ(p->GetRawFlags(0x30, MS_DATA), CPF_READ);

    // One flag byte: a DATA write watch shows in IDATA too.
    EXPECT_EQ(p->SetCodePoint(0x30, CPF_WRITE, 'd'), 0);
    EXPECT_EQ(p->GetCodePointFlags(0x30, 0, 'i'), CPF_WRITE);

    EXPECT_EQ(p->ClearCodePoint(0x30, 'D'), 1);
    EXPECT_EQ(List(), (std::vector<Listed>{{0x30, CPF_READ, 'i'}}));
    EXPECT_EQ(p->GetRawFlags(0x30, 'I'), 0);
}

TEST_F(CodePointTest, UpperIdataHasItsOwnFlagsApartFromSpecialFunctionRegisters)
{
    EXPECT_EQ(p->SetCodePoint(0x80, CPF_READ, 'I'), 1);
    EXPECT_EQ(p->GetCodePointFlags(0x80, 0, 'I'), CPF_READ);
    EXPECT_EQ(p->GetCodePointFlags(0x80, 0, 'D'), 0);
    EXPECT_EQ(p->SetCodePoint(0x80, CPF_WRITE, 'D'), 1);
    EXPECT_EQ(p->GetCodePointFlags(0x80, 0, MS_DATA), CPF_WRITE);
    EXPECT_EQ(p->GetCodePointFlags(0x80, 0, MS_IDATA), CPF_READ);
    EXPECT_EQ(p->GetRawFlags(0xFF, 'I'), 0);
    EXPECT_EQ(p->ClearCodePoint(0x80, 'i'), 1);
    EXPECT_EQ(p->GetRawFlags(0x80, 'I'), 0);
    EXPECT_EQ(p->GetRawFlags(0x80, 'D'), CPF_WRITE);
}

TEST_F(CodePointTest, InternalSpaceNumbersAndLettersDifferAtTheEdges)
{
    // The letters cut the address to 8 bits; the numbers refuse 100H and above.
    EXPECT_EQ(p->SetCodePoint(0x130, CPF_READ, 'I'), 1);
    EXPECT_EQ(p->GetRawFlags(0x30, MS_IDATA), CPF_READ);
    EXPECT_EQ(p->ClearCodePoint(0x30, 'i'), 1);

    EXPECT_EQ(p->SetCodePoint(0x140, CPF_READ, MS_IDATA), 0);
    EXPECT_EQ(p->SetCodePoint(0x140, CPF_READ, MS_DATA), 0);
    EXPECT_EQ(p->GetRawFlags(0x40, MS_IDATA), 0);
    EXPECT_TRUE(List().empty());

    EXPECT_EQ(p->SetCodePoint(0x40, CPF_READ, MS_IDATA), 1);
    EXPECT_EQ(p->ClearCodePoint(0x140, MS_IDATA), 0);
    EXPECT_EQ(p->GetRawFlags(0x40, MS_IDATA), CPF_READ);
    EXPECT_EQ(p->ClearCodePoint(0x40, MS_IDATA), 1);

    // The number 2 acts only on READ or WRITE: without them nothing changes.
    EXPECT_EQ(p->SetCodePoint(0x50, CPF_WRITE, MS_DATA), 1);
    EXPECT_EQ(p->SetCodePoint(0x50, 0, MS_DATA), 0);
    EXPECT_EQ(p->GetRawFlags(0x50, MS_DATA), CPF_WRITE);
    EXPECT_EQ(List(), (std::vector<Listed>{{0x50, CPF_WRITE, 'd'}}));
    EXPECT_EQ(p->SetCodePoint(0x50, 0, 'd'), 0);
    EXPECT_EQ(p->GetRawFlags(0x50, MS_DATA), 0);
    EXPECT_TRUE(List().empty());
}

TEST_F(CodePointTest, OtherSpacesAreIgnored)
{
    for (int32_t space : {int32_t(MS_BIT), int32_t('B'), int32_t(MS_PDATA), int32_t('P'), 5, int32_t('Q'), -1}) {
        EXPECT_EQ(p->SetCodePoint(0x20, CPF_READ, space), 0) << space;
        EXPECT_EQ(p->ClearCodePoint(0x20, space), 0) << space;
        EXPECT_EQ(p->GetCodePointFlags(0x20, 0, space), 0) << space;
        EXPECT_EQ(p->GetRawFlags(0x20, space), 0) << space;
    }
    EXPECT_TRUE(List().empty());
    EXPECT_EQ(p->GetRawFlags(0x20, MS_DATA), 0);
    EXPECT_EQ(p->GetRawFlags(0x20, MS_XDATA), 0);
}

TEST_F(CodePointTest, ClearTemporaryBreakpoint)
{
    p->SetCodePoint(0x0600, CPF_TEMP | CPF_BREAK | CPF_DISABLED | CPF_STIMULATE | CPF_TRACE, MS_CODE);
    EXPECT_EQ(p->ClearTemporaryBreakpoint(0x0600), 1);
    EXPECT_EQ(p->GetRawFlags(0x0600, MS_CODE), CPF_STIMULATE | CPF_TRACE);
    EXPECT_EQ(p->ClearTemporaryBreakpoint(0x0600), 0);

    p->SetCodePoint(0x0601, CPF_BREAK | CPF_DISABLED, MS_CODE);
    EXPECT_EQ(p->ClearTemporaryBreakpoint(0x0601), 0);
    EXPECT_EQ(p->GetRawFlags(0x0601, MS_CODE), CPF_BREAK | CPF_DISABLED);
    EXPECT_EQ(List(), (std::vector<Listed>{{0x0601, 0x1100, 'c'}}));
}

TEST_F(CodePointTest, AccessBreakpointStillFiresAfterASessionWasClosed)
{
    // Closing a session: Init drops all flags but keeps the list, then the host
    // clears the listed points. The next session's access breakpoint must work.
    p->SetCodePoint(0x30, CPF_WRITE, 'X');
    p->Init(0, 0);
    p->Reset();
    for (const auto& e : List())
        p->ClearCodePoint(uint32_t(e.address), e.space);
    ASSERT_TRUE(List().empty());

    Load(0x0000, {0x90, 0x80, 0x00, 0xF0});  // MOV DPTR,#8000H; MOVX @DPTR,A
    EXPECT_EQ(p->SetCodePoint(0x8000, CPF_WRITE, 'X'), 1);
    testhost::recorder().messageAnswer = -1;  // "Debug &Stop"
    EXPECT_EQ(p->Execute(), 0);
    EXPECT_EQ(p->Execute(), -1);
    ASSERT_EQ(testhost::recorder().messages.size(), 1u);
    EXPECT_EQ(testhost::recorder().messages[0].caption, "XDATA-memory-write");
}

// Execution at marked addresses.

TEST_F(CodePointTest, BreakpointStopsBeforeTheInstruction)
{
    Load(0x0000, {0x74, 0x55, 0x00});  // MOV A,#55H; NOP
    p->SetCodePoint(0x0000, CPF_BREAK, MS_CODE);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(p->Execute(), -1);
        EXPECT_EQ(p->GetPC(), 0u);
        EXPECT_EQ(p->GetCycles(0), 0u);
    }
    uint32_t a = 0;
    p->Read(0xE0, &a, MS_DATA);
    EXPECT_EQ(a, 0u);
    EXPECT_TRUE(Calls().empty());

    p->SetCodePoint(0x0000, CPF_BREAK | CPF_DISABLED, MS_CODE);
    EXPECT_EQ(p->Execute(), 0);
    EXPECT_EQ(p->GetPC(), 2u);
    EXPECT_EQ(p->GetCycles(0), 12u);
    p->Read(0xE0, &a, MS_DATA);
    EXPECT_EQ(a, 0x55u);
}

TEST_F(CodePointTest, TemporaryStopHoldsUntilCleared)
{
    Load(0x0000, {0x00, 0x00, 0x00});
    for (int32_t flags : {int32_t(CPF_TEMP), CPF_TEMP | CPF_DISABLED, CPF_TEMP | CPF_BREAK | CPF_DISABLED}) {
        SCOPED_TRACE(flags);
        p->SetPC(0);
        p->SetCodePoint(0x0001, flags, MS_CODE);
        EXPECT_EQ(p->Execute(), 0);
        EXPECT_EQ(p->Execute(), -1);
        EXPECT_EQ(p->GetPC(), 1u);
        EXPECT_EQ(p->ClearTemporaryBreakpoint(p->GetPC()), 1);
        EXPECT_EQ(p->Execute(), 0);
        EXPECT_EQ(p->GetPC(), 2u);
    }
}

TEST_F(CodePointTest, TracepointAsksTheHostOnlyInTraceModeOne)
{
    Load(0x0000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    p->SetCodePoint(0x0002, CPF_TRACE, MS_CODE);
    for (int i = 0; i < 4; ++i)
        p->Execute();
    EXPECT_TRUE(Calls().empty());

    p->SetPC(0);
    EXPECT_EQ(p->SetTraceMode(1, 1, 0x0003), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(p->Execute(), 0);
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].function, "WriteCurrentTraceRecord");
    // The flag decides, not the address given to SetTraceMode.
    EXPECT_EQ(Calls()[0].a, 1u);
    EXPECT_EQ(Calls()[0].b, 2u);
    EXPECT_EQ(Calls()[1].b, 3u);
    p->SetTraceMode(0, 1, 0);
}

TEST_F(CodePointTest, TracepointIsReportedEvenWhenABreakpointStops)
{
    Load(0x0000, {0x00, 0x00});
    p->SetCodePoint(0x0001, CPF_BREAK, MS_CODE);
    p->SetTraceMode(1, 1, 0x0001);
    EXPECT_EQ(p->Execute(), 0);
    EXPECT_EQ(p->Execute(), -1);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].function, "WriteCurrentTraceRecord");
    EXPECT_EQ(Calls()[0].b, 1u);
    p->SetTraceMode(0, 1, 0);
}

TEST_F(CodePointTest, StimulationRunsBeforeTheInstruction)
{
    Load(0x0000, {0x12, 0x00, 0x10});  // LCALL 0010H
    Load(0x0010, {0x00});
    EXPECT_EQ(p->SetCodePoint(0x0000, CPF_STIMULATE, MS_CODE), 1);
    EXPECT_EQ(p->Execute(), 0);
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].function, "DoNextStimulation");
    EXPECT_EQ(Calls()[1].function, "AddToCallStackWnd");
    EXPECT_EQ(p->GetPC(), 0x0010u);
}

TEST_F(CodePointTest, EnabledBreakpointStopsBeforeStimulation)
{
    Load(0x0000, {0x00});
    p->SetCodePoint(0x0000, CPF_BREAK | CPF_STIMULATE, MS_CODE);
    EXPECT_EQ(p->Execute(), -1);
    EXPECT_TRUE(Calls().empty());
    p->SetCodePoint(0x0000, CPF_BREAK | CPF_DISABLED | CPF_STIMULATE, MS_CODE);
    EXPECT_EQ(p->Execute(), 0);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].function, "DoNextStimulation");
}

}  // namespace

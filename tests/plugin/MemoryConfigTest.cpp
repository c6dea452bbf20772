// The memory configuration: the range list with its merge rules, the results
// of the range operations for every space and form, and the restriction state
// (unrestrictedMask, accessWatchCount) as the guarded step reveals it.
#include "tests/plugin/PeripheralSupport.h"

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace periph;
using testhost::recorder;

// Checks how the memory range list decides which addresses exist and when the step enforces it.
// The tests edit the list through AddMemoryRange and RemoveMemoryRange, then look at it from three
// sides: as text built by this helper, through IsAddressAvailable, and through what Execute
// reports. The list and the restriction state can disagree, so many tests ask for both. The
// fixture takes a fresh processor before the test body and puts the default ranges back
// afterwards.
std::string Ranges(CProcessor* p)
{
    std::string out;
    MemoryRange r{};
    for (int32_t i = 0; i < 64; ++i) {
        const int32_t rc = p->GetMemoryRange(&r, i);
        // The answer -1 marks the end of the list; the limit of 64 only keeps a list that never
        // ends from hanging the test.
        if (rc == -1)
            break;
        // A successful call answers the position to ask for next, so position 0 gives 1.
        EXPECT_EQ(rc, i + 1);
        // The longest entry, with separator, two 8-digit addresses and an 11-character origin,
        // takes 33 characters and the terminator.
        char buf[48];
        std::snprintf(buf, sizeof buf, "%s%c %X-%X/%d", out.empty() ? "" : ", ", char(r.space), unsigned(r.first),
                      unsigned(r.last), int(r.origin));
        out += buf;
    }
    return out;
}

class MemoryConfigTest : public ::testing::Test {
protected:
    CProcessor* p = testhost::FreshProcessor();
    // Space -1 restores the default list and lifts restrictions. Init would not do, because it
    // keeps the list.
    ~MemoryConfigTest() override { p->AddMemoryRange(-1, 0, 0); }

    // True when the opcode fetch at `address` is stopped by the CODE range
    // check, which only the guarded step makes.
    bool CodeFetchRefused(uint16_t address)
    {
        // A NOP, so a fetch that is allowed has no effect beyond moving on.
        Load(p, address, {0x00});
        p->SetPC(address);
        recorder().messages.clear();
        // The result alone would not tell the range check from other stops, so exactly one message
        // of the error kind must come with it.
        return p->Execute() == -1 && recorder().messages.size() == 1 && recorder().messages[0].kind == 1;
    }
    // True when the XDATA write breakpoint at 8000H still asks its question.
    bool WriteBreakpointFires()
    {
        // Only the message is counted, not its text. 8000H must therefore be available in XDATA,
        // or the range message would be taken for the breakpoint's question.
        Load(p, 0x0100, {0xF0});  // MOVX @DPTR,A
        Set(p, 0x82, 0x00);
        Set(p, 0x83, 0x80);
        p->SetPC(0x0100);
        recorder().messages.clear();
        recorder().messageAnswer = 0;
        p->Execute();
        return recorder().messages.size() == 1;
    }
};

TEST_F(MemoryConfigTest, DefaultListHasEveryAddressAvailable)
{
    // The marker D 0-FF has origin 0, unlike the other ranges with origin 1.
    EXPECT_EQ(Ranges(p), "I 0-FF/1, X 0-FFFF/1, C 0-FFFF/1, D 0-FF/0");
    MemoryRange r{};
    EXPECT_EQ(p->GetMemoryRange(&r, 4), -1);
    EXPECT_EQ(p->GetMemoryRange(&r, -1), -1);
    // FFFFH lies outside I 0-FF, and Q is no space at all, yet both answer 1: while nothing is
    // restricted the list is not consulted.
    for (int32_t space : {int32_t('C'), int32_t('X'), int32_t('I'), int32_t('c'), 0, int32_t('Q')})
        EXPECT_EQ(p->IsAddressAvailable(0xFFFF, space), 1) << char(space);
    EXPECT_FALSE(CodeFetchRefused(0x2000));
}

TEST_F(MemoryConfigTest, RestrictedConfigurationLooksOnlyAtTheStoredLetters)
{
    // Clearing the list leaves the marker D behind, so the first range added below gives a count
    // of 2.
    EXPECT_EQ(p->RemoveMemoryRange(-1, 0), 0);
    EXPECT_EQ(Ranges(p), "D 0-FF/0");
    EXPECT_EQ(p->AddMemoryRange('C', 0, 0x7FF), 2);
    EXPECT_EQ(p->AddMemoryRange('X', 0, 0xFFFF), 3);
    EXPECT_EQ(p->AddMemoryRange('I', 0, 0xFF), 4);
    EXPECT_EQ(Ranges(p), "I 0-FF/1, X 0-FFFF/1, C 0-7FF/1, D 0-FF/0");

    struct Probe {
        uint32_t address;
        int32_t space;
        int32_t available;
    };
    // Both ends of a range belong to it: 7FFH is available, 800H is not. Once a restriction
    // exists, 'c' and 0 match no stored letter and get 0, although AddMemoryRange takes them for
    // CODE.
    for (const Probe& q : {Probe{0x7FF, 'C', 1}, Probe{0x800, 'C', 0}, Probe{0x000, 'c', 0}, Probe{0x000, 0, 0},
                           Probe{0x1234, 'X', 1}, Probe{0xFF, 'I', 1}, Probe{0x10, 'D', 1}, Probe{0x10, 'Q', 0}})
        EXPECT_EQ(p->IsAddressAvailable(q.address, q.space), q.available) << std::hex << q.address << " " << q.space;
    EXPECT_TRUE(CodeFetchRefused(0x0800)) << "the guarded step runs";
    EXPECT_FALSE(CodeFetchRefused(0x07FF));
}

TEST_F(MemoryConfigTest, RestrictingTheDefaultListMergesIntoTheFullRange)
{
    // The new range lies within C 0-FFFF, so the count stays 4 and the joined range moves to the
    // front. The restriction follows the range as given, 0-7FF, not the full one that results.
    EXPECT_EQ(p->AddMemoryRange('C', 0, 0x7FF), 4);
    EXPECT_EQ(Ranges(p), "C 0-FFFF/1, I 0-FF/1, X 0-FFFF/1, D 0-FF/0");
    EXPECT_EQ(p->IsAddressAvailable(0x800, 'C'), 1);
    EXPECT_EQ(p->IsAddressAvailable(0x800, 'c'), 0) << "the mask says restricted";
    EXPECT_FALSE(CodeFetchRefused(0x2000));
}

// The range a merge removes may be the last of the list (here once the
// marker is gone); the walk must not step past it.
TEST_F(MemoryConfigTest, MergeThatRemovesTheLastRange)
{
    EXPECT_EQ(p->RemoveMemoryRange(-1, 'D'), 1);
    EXPECT_EQ(Ranges(p), "I 0-FF/1, X 0-FFFF/1, C 0-FFFF/1");
    // CODE is last in the list here; it is taken out and comes back in front, joined with 100-200,
    // so the count stays 3.
    EXPECT_EQ(p->AddMemoryRange('C', 0x100, 0x200), 3);
    EXPECT_EQ(Ranges(p), "C 0-FFFF/1, I 0-FF/1, X 0-FFFF/1");
}

struct MergeCase {
    const char* name;
    std::vector<std::array<uint32_t, 3>> added;  // space, first, last, in order
    // The expected list in the notation of Ranges, with one '/' for each range.
    std::string list;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of its raw
// bytes.
void PrintTo(const MergeCase& c, std::ostream* os)
{
    *os << c.name;
}

class MemoryRangeMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MemoryRangeMerge, ListAfterAdding)
{
    CProcessor* p = testhost::FreshProcessor();
    // Starts from the marker alone, so the default full ranges cannot swallow the ranges of the
    // case.
    p->RemoveMemoryRange(-1, 0);
    int32_t count = 0;
    for (const auto& a : GetParam().added)
        count = p->AddMemoryRange(int32_t(a[0]), a[1], a[2]);
    EXPECT_EQ(Ranges(p), GetParam().list);
    // Only the last result is kept; it must equal the length of the final list, read off as the
    // number of slashes.
    EXPECT_EQ(size_t(count), size_t(std::count(GetParam().list.begin(), GetParam().list.end(), '/')));
    // This fixture has no destructor to restore the defaults, so the test does it itself.
    p->AddMemoryRange(-1, 0, 0);
}

// Ranges join only when they share an address: 0-7FF and 700-1FFF become 0-1FFF, while 0-7FF and
// 800-FFF stay apart. One addition can join several: 08-48 touches 00-0F, 20-2F and 40-4F, which
// leaves 0-4F. Space 0 counts as CODE, so it joins a range added as 'c'.
INSTANTIATE_TEST_SUITE_P(
    MemoryConfig, MemoryRangeMerge,
    ::testing::Values(
        MergeCase{"DisjointStayTwo", {{'C', 0, 0x7FF}, {'C', 0x1000, 0x17FF}}, "C 1000-17FF/1, C 0-7FF/1, D 0-FF/0"},
        MergeCase{
            "DisjointInOtherOrder", {{'C', 0x1000, 0x17FF}, {'C', 0, 0x7FF}}, "C 0-7FF/1, C 1000-17FF/1, D 0-FF/0"},
        MergeCase{"AdjacentAreNotJoined", {{'C', 0, 0x7FF}, {'C', 0x800, 0xFFF}}, "C 800-FFF/1, C 0-7FF/1, D 0-FF/0"},
        MergeCase{"OverlapAtTheEnd", {{'C', 0, 0x7FF}, {'C', 0x700, 0x1FFF}}, "C 0-1FFF/1, D 0-FF/0"},
        MergeCase{"OverlapAtTheStart", {{'C', 0x1000, 0x1FFF}, {'C', 0, 0x17FF}}, "C 0-1FFF/1, D 0-FF/0"},
        MergeCase{"NewWithinOld", {{'X', 0, 0xFFF}, {'X', 0x100, 0x200}}, "X 0-FFF/1, D 0-FF/0"},
        MergeCase{"NewCoversOld", {{'X', 0x100, 0x200}, {'X', 0, 0xFFF}}, "X 0-FFF/1, D 0-FF/0"},
        MergeCase{"OneRangeJoinsThree",
                  {{'I', 0x00, 0x0F}, {'I', 0x20, 0x2F}, {'I', 0x40, 0x4F}, {'I', 0x08, 0x48}},
                  "I 0-4F/1, D 0-FF/0"},
        MergeCase{"SpacesNeverMerge",
                  {{'C', 0, 0xFF}, {'X', 0, 0xFF}, {'I', 0, 0x7F}},
                  "I 0-7F/1, X 0-FF/1, C 0-FF/1, D 0-FF/0"},
        MergeCase{"LettersAndNumberAreStoredUpperCase",
                  {{'c', 0, 0xFF}, {0, 0x80, 0x1FF}, {'x', 5, 6}, {'i', 7, 8}},
                  "I 7-8/1, X 5-6/1, C 0-1FF/1, D 0-FF/0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryConfigTest, AddResultsForEverySpace)
{
    struct AddCase {
        int32_t space;
        int32_t result;
    };
    // D and -1 are accepted and answer the unchanged count of 4. Of the numbers, only 0 names a
    // space; 1, 2 and 3 are refused.
    for (const AddCase& c : {AddCase{'D', 4}, AddCase{'d', 4}, AddCase{-1, 4}, AddCase{'Q', -1}, AddCase{1, -1},
                             AddCase{2, -1}, AddCase{3, -1}, AddCase{'B', -1}, AddCase{'P', -1}}) {
        EXPECT_EQ(p->AddMemoryRange(c.space, 0x10, 0x20), c.result) << c.space;
        EXPECT_EQ(Ranges(p), "I 0-FF/1, X 0-FFFF/1, C 0-FFFF/1, D 0-FF/0") << c.space;
    }
    // Asked with the small letter on purpose: it matches no stored range, so it would get 0 as
    // soon as anything were restricted.
    EXPECT_EQ(p->IsAddressAvailable(0x30, 'c'), 1) << "no refused space restricted anything";
}

TEST_F(MemoryConfigTest, RemoveInEveryForm)
{
    // These two calls restrict CODE and XDATA although the list still shows full ranges; the end
    // of the test relies on that.
    p->AddMemoryRange('C', 0x100, 0x1FF);  // merged into C 0-FFFF
    p->AddMemoryRange('X', 0, 0xFF);       // merged too
    ASSERT_EQ(Ranges(p), "X 0-FFFF/1, C 0-FFFF/1, I 0-FF/1, D 0-FF/0");

    EXPECT_EQ(p->RemoveMemoryRange(-1, 'c'), 1);
    EXPECT_EQ(Ranges(p), "X 0-FFFF/1, I 0-FF/1, D 0-FF/0");
    EXPECT_EQ(p->RemoveMemoryRange(-1, 'Q'), 1) << "nothing to remove is still 1";
    // Positions past the end, and negative ones other than -1, remove nothing and answer 0.
    EXPECT_EQ(p->RemoveMemoryRange(5, 0), 0);
    EXPECT_EQ(p->RemoveMemoryRange(-2, 0), 0);
    // Position 1 is now I, because CODE has gone and the later ranges have moved up.
    EXPECT_EQ(p->RemoveMemoryRange(1, 0), 1);
    EXPECT_EQ(Ranges(p), "X 0-FFFF/1, D 0-FF/0");
    EXPECT_EQ(p->RemoveMemoryRange(-1, 'D'), 1);
    EXPECT_EQ(Ranges(p), "X 0-FFFF/1");
    EXPECT_EQ(p->RemoveMemoryRange(0, 'Q'), 1) << "a position ignores the space";
    EXPECT_EQ(Ranges(p), "");
    EXPECT_EQ(p->RemoveMemoryRange(0, 0), 0);
    // Clearing answers 0 as well, but it brings the marker back even when the list was empty.
    EXPECT_EQ(p->RemoveMemoryRange(-1, 0), 0);
    EXPECT_EQ(Ranges(p), "D 0-FF/0");

    // Removing changes neither the mask nor the count: CODE, restricted
    // before, has no range left and so nothing of it is available.
    EXPECT_EQ(p->IsAddressAvailable(0, 'C'), 0);
    EXPECT_TRUE(CodeFetchRefused(0x0200));
}

TEST_F(MemoryConfigTest, RemovingTheRangesOfAnUnrestrictedConfigurationRestrictsNothing)
{
    // The list loses CODE, but the mask still says unrestricted, so addresses stay available
    // without a range.
    EXPECT_EQ(p->RemoveMemoryRange(-1, 'C'), 1);
    EXPECT_EQ(p->IsAddressAvailable(0x1234, 'C'), 1);
    EXPECT_FALSE(CodeFetchRefused(0x2000));
}

TEST_F(MemoryConfigTest, FullRangesLiftTheRestrictionSpaceBySpace)
{
    p->RemoveMemoryRange(-1, 0);
    p->AddMemoryRange('C', 0, 0xFFF);
    p->AddMemoryRange('X', 0, 0xFFF);
    // Full for IDATA, so only CODE and XDATA are restricted from here on.
    p->AddMemoryRange('I', 0, 0xFF);
    EXPECT_TRUE(CodeFetchRefused(0x2000));

    // CODE full again, XDATA still restricted: the guarded step keeps running.
    p->AddMemoryRange('C', 0, 0xFFFF);
    EXPECT_EQ(p->IsAddressAvailable(0x2000, 'C'), 1);
    EXPECT_EQ(p->IsAddressAvailable(0x2000, 'X'), 0);
    Load(p, 0x0100, {0xF0});  // MOVX @DPTR,A at 2000H
    Set(p, 0x82, 0x00);
    Set(p, 0x83, 0x20);
    p->SetPC(0x0100);
    recorder().messages.clear();
    recorder().messageAnswer = 0;
    // Unlike a refused code fetch, which gives -1, a write outside the ranges asks a question, and
    // with the answer 0 the step completes.
    EXPECT_EQ(p->Execute(), 0);
    // The text names the address written first, then that of the instruction.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"invalid memory range|XDATA 0x2000\n0x0100"}));

    // XDATA full as well: nothing is restricted, even without a range of
    // the asked space.
    p->AddMemoryRange('X', 0, 0xFFFF);
    p->RemoveMemoryRange(-1, 'I');
    EXPECT_EQ(p->IsAddressAvailable(0x90, 'I'), 1);
    EXPECT_EQ(p->IsAddressAvailable(0x90, 'Q'), 1);
}

TEST_F(MemoryConfigTest, AccessBreakpointsOutliveTheRestrictionsThatComeAndGo)
{
    // Breakpoints and restrictions both call for the guarded step. Lifting a restriction may give
    // back only what that restriction took, or the breakpoint would fall silent.
    ASSERT_EQ(p->SetCodePoint(0x8000, CPF_WRITE, MS_XDATA), 1);
    ASSERT_TRUE(WriteBreakpointFires());

    p->AddMemoryRange('C', 0, 0x7FF);  // restrict, then lift again
    p->AddMemoryRange('C', 0, 0xFFFF);
    EXPECT_TRUE(WriteBreakpointFires());

    p->AddMemoryRange('X', 0x8000, 0x8FFF);  // restrict, then restore the defaults
    p->AddMemoryRange(-1, 0, 0);
    EXPECT_TRUE(WriteBreakpointFires());
    p->AddMemoryRange(-1, 0, 0);  // a second restore has nothing to give back
    EXPECT_TRUE(WriteBreakpointFires());
    p->AddMemoryRange('I', 0, 0xFF);  // a full range while unrestricted
    EXPECT_TRUE(WriteBreakpointFires());

    // With the breakpoint gone nothing asks any more, so the earlier questions came from it and
    // not from a restriction left behind.
    p->ClearCodePoint(0x8000, MS_XDATA);
    EXPECT_FALSE(WriteBreakpointFires());
}

TEST_F(MemoryConfigTest, InitLiftsTheRestrictionButKeepsTheList)
{
    p->RemoveMemoryRange(-1, 0);
    p->AddMemoryRange('C', 0, 0xFFF);
    p->Init(0, 0);
    // The list still ends at FFFH while 2000H is available: Init resets the mask and leaves the
    // ranges alone.
    EXPECT_EQ(Ranges(p), "C 0-FFF/1, D 0-FF/0");
    EXPECT_EQ(p->IsAddressAvailable(0x2000, 'C'), 1);
    EXPECT_FALSE(CodeFetchRefused(0x2000));
}

}  // namespace

// Source-level answers of the batch mode on tests/fixtures/sdcc/steps, an
// SDCC program built with --debug: register and bit names against SDCC's own
// listing, the lines of a for statement recorded twice, and the stepping
// rules (a first statement that is a call, a recursive call, a return).
#include "tests/batch/BatchFixture.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using batchtest::BatchMode;
using batchtest::Result;

namespace {

class SourceLevel : public BatchMode {
protected:
    void SetUp() override
    {
        BatchMode::SetUp();
        for (const auto& entry : std::filesystem::directory_iterator(FIXTURE_DIR "/sdcc/steps")) {
            const std::filesystem::path copy = dir / entry.path().filename();
            std::filesystem::copy_file(entry.path(), copy);
            std::filesystem::last_write_time(copy, std::filesystem::last_write_time(entry.path()));
        }
    }
    // Each command with -c; every run has a limit, so a wrong stop cannot hang the test.
    Result Steps(const std::vector<std::string>& commands)
    {
        std::vector<std::string> args{"--batch", "steps.omf"};
        for (const std::string& c : commands) {
            args.push_back("-c");
            args.push_back(c);
        }
        return Zemo(args);
    }
};

std::string Upper(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> Operands(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const size_t b = item.find_first_not_of(" \t");
        const size_t e = item.find_last_not_of(" \t");
        out.push_back(b == std::string::npos ? std::string() : item.substr(b, e - b + 1));
    }
    return out;
}

// Every instruction of steps.rst that names a special function register or a
// bit (SDCC's equates _NAME = 0x80..0xFF, and its own psw, acc, b, dpl, dph,
// sp) shows the same name in dis: P1_0 as P1.0, case aside.
TEST_F(SourceLevel, DisassemblyNamesTheRegistersAndBitsSdccNames)
{
    std::ifstream rst(dir / "steps.rst");
    ASSERT_TRUE(rst);
    const std::regex equate(R"(^\s+[0-9A-F]{6}\s+\d+\s+(_\w+)\s+=\s+0x00([89a-fA-F][0-9a-fA-F])\s*$)");
    const std::regex instruction(R"(^\s+([0-9A-F]{6}) (?:[0-9A-F]{2} )+\s*\[\s*\d+\]\s+\d+\s+(\w+)\s*([^;]*?)\s*$)");
    std::set<std::string> named = {"psw", "acc", "b", "dpl", "dph", "sp"};
    struct Named {
        uint32_t address;
        std::string mnemonic;
        std::vector<std::string> operands;
    };
    std::vector<Named> listed;
    for (std::string line; std::getline(rst, line);) {
        std::smatch m;
        if (std::regex_match(line, m, equate))
            named.insert(m[1]);
        else if (std::regex_match(line, m, instruction))
            listed.push_back({uint32_t(std::stoul(m[1], nullptr, 16)), m[2], Operands(m[3])});
    }
    ASSERT_GT(listed.size(), 100u);

    Result r = Steps({"dis 0x6D 130"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<uint32_t, std::vector<std::string>> shown;
    const std::regex disLine(R"(^([0-9A-F]{4}): (?:[0-9A-F]{2} )+\s*(\w+)\s*(.*?)\s*$)");
    std::istringstream out(r.out);
    for (std::string line; std::getline(out, line);)
        if (std::smatch m; std::regex_match(line, m, disLine))
            shown[uint32_t(std::stoul(m[1], nullptr, 16))] = Operands(m[3]);

    int compared = 0;
    for (const Named& n : listed) {
        for (size_t i = 0; i < n.operands.size(); ++i) {
            if (!named.count(n.operands[i]))
                continue;
            std::string expected = Upper(n.operands[i][0] == '_' ? n.operands[i].substr(1) : n.operands[i]);
            for (char& c : expected)
                if (c == '_')
                    c = '.';
            ASSERT_TRUE(shown.count(n.address)) << std::hex << n.address;
            const std::vector<std::string>& ours = shown[n.address];
            ASSERT_LT(i, ours.size()) << std::hex << n.address << " " << n.mnemonic;
            EXPECT_EQ(Upper(ours[i]), expected) << std::hex << n.address << " " << n.mnemonic << " operand " << i;
            ++compared;
        }
    }
    // push and pop of acc, b, dpl, dph and psw in the interrupt routine, the
    // SFR writes of main, its bit instructions.
    EXPECT_GE(compared, 25);
}

// steps.c 40 "for (i = 0; i < 3; i++) {" is recorded at F3 (i = 0) and
// again at 10C (i++, after the body's line 41 at F5). Its breakpoint goes on
// both; the stops, where and Step Over name line 40 at each.
TEST_F(SourceLevel, AForLineHasBothItsAddressRanges)
{
    Result r = Steps({"break steps.c:40", "run 100000", "run 100000", "where", "run 100000", "delete steps.c:40",
                      "b.s steps.c:41", "run 100000", "delete all", "over 100000", "where", "over 100000", "where"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0x00F3 C code enabled module=steps procedure=main line=40\n"
              "0x010C C code enabled module=steps procedure=main line=40\n"
              "stopped at 0x00F3: breakpoint\n"
              "stopped at 0x010C: breakpoint\n"
              "PC=0x010C module=steps procedure=main line=40\n"
              "stopped at 0x010C: breakpoint\n"  // every pass
              "deleted 0x00F3 C\n"
              "deleted 0x010C C\n"
              "stopped at 0x00F5: breakpoint\n"
              "deleted 0x00F5 C\n"
              "stopped at 0x010C: line\n"
              "PC=0x010C module=steps procedure=main line=40\n"
              "stopped at 0x0112: line\n"  // the third pass was the last
              "PC=0x0112 module=steps procedure=main line=43\n");
}

// Conditions, hit counts and logpoints: set with break, listed by break and
// breaks, refused when faulty (stderr, status 1) with nothing changed, a
// logpoint's lines on stdout while the run goes on, and a condition that
// cannot be evaluated stops and says why. delete takes the rule with the
// breakpoint.
TEST_F(SourceLevel, BreakpointConditionsHitCountsAndLogpoints)
{
    Result r = Steps({"break steps.c:41 if i == 2", "run 100000", "print i", "break steps.c:13 hits %3",
                      "break steps.c:13 log ticks={ticks}", "breaks", "run 1500",
                      "break steps.c:41 if i ==", "break steps.c:41 hits abc", "break steps.c:41 when i",
                      "break steps.c:13 if ticks / (ticks - ticks)", "run 3000", "delete steps.c:13",
                      "break steps.c:13", "break steps.c:41 if", "breaks"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "0x00F5 C code enabled module=steps procedure=main line=41 condition=\"i == 2\" hit=0\n"
              "stopped at 0x00F5: breakpoint\n"
              "i = 0x02\n"
              "0x006D C code enabled module=steps procedure=note_tick line=13 hits=%3 hit=0\n"
              "0x006D C code enabled module=steps procedure=note_tick line=13 hits=%3 log=\"ticks={ticks}\" hit=0\n"
              "0x00F5 C code enabled module=steps procedure=main line=41 condition=\"i == 2\" hit=1\n"
              "0x006D C code enabled module=steps procedure=note_tick line=13 hits=%3 log=\"ticks={ticks}\" hit=0\n"
              "log: ticks=0x03\n"
              "log: ticks=0x06\n"
              "log: ticks=0x09\n"
              "log: ticks=0x0C\n"
              "log: ticks=0x0F\n"
              "log: ticks=0x12\n"
              "stopped at 0x009B: limit\n"
              "0x006D C code enabled module=steps procedure=note_tick line=13 condition=\"ticks / (ticks - ticks)\" "
              "hits=%3 log=\"ticks={ticks}\" hit=0\n"
              "stopped at 0x006D: breakpoint\n"
              "deleted 0x006D C\n"
              "0x006D C code enabled module=steps procedure=note_tick line=13\n"
              "0x00F5 C code enabled module=steps procedure=main line=41\n"
              "0x00F5 C code enabled module=steps procedure=main line=41\n"
              "0x006D C code enabled module=steps procedure=note_tick line=13\n");
    EXPECT_EQ(
        r.err,
        "***break: the condition \"i ==\" is faulty: the expression ends where an operand belongs\n"
        "***break: the hit count \"abc\" is not a number of hits (N, =N, >N, >=N, <N, <=N, %N)\n"
        "***break LOCATION [KIND] [SPACE]: KIND is code, read, write or access (C, R, W or B), SPACE C, X, D, I or P\n"
        "***the breakpoint's condition \"ticks / (ticks - ticks)\" cannot be evaluated: division by zero\n");
}

// Step Over ends in the frame it began in or in a caller: over a call that
// is the first instruction under a breakpoint, over a recursive call (fact's
// "return n * fact(n - 1);" at 00D0, n = 4), and Step Out from a RET stops
// right after it.
TEST_F(SourceLevel, StepsEndInTheirFrame)
{
    struct Case {
        const char* name;
        std::vector<std::string> commands;
        std::string out;
    };
    const Case cases[] = {
        {"over the first instruction's call under a breakpoint",
         {"b.s main", "run 100000", "over 100000", "where"},
         "stopped at 0x00F0: breakpoint\n"
         "stopped at 0x00F3: line\n"
         "PC=0x00F3 module=steps procedure=main line=40\n"},
        {"over a recursive call",
         {"b.s steps.c:28", "run 100000", "delete all", "over 100000", "where", "print n", "bt"},
         "stopped at 0x00D0: breakpoint\n"
         "deleted 0x00D0 C\n"
         "stopped at 0x00EC: line\n"
         "PC=0x00EC module=steps procedure=fact line=29\n"
         "n = 0x04\n"
         "#0 0x00EC module=steps procedure=fact line=29\n"
         "#1 0x0115 module=steps procedure=main line=43\n"},
        {"over a recursive call that meets its breakpoint again",
         {"b.s steps.c:28", "run 100000", "over 100000", "print n"},
         "stopped at 0x00D0: breakpoint\n"
         "stopped at 0x00D0: breakpoint\n"
         "n = 0x03\n"},
        {"assembler over a recursive call returns in the same frame",
         {"b.s 0xD8", "run 100000", "delete all", "mode asm", "over", "bt"},
         "stopped at 0x00D8: breakpoint\n"
         "deleted 0x00D8 C\n"
         "stopped at 0x00DB: breakpoint\n"
         "#0 0x00DB module=steps procedure=fact line=28\n"
         "#1 0x0115 module=steps procedure=main line=43\n"},
        {"out from the RET of a one-line function",
         {"b.s twice", "run 100000", "mode asm", "into", "into", "into", "out 100000", "where"},
         "stopped at 0x00BD: breakpoint\n"
         "stopped at 0x00BF: step\n"
         "stopped at 0x00C1: step\n"
         "stopped at 0x00C3: step\n"
         "stopped at 0x00FC: return\n"
         "PC=0x00FC module=steps procedure=main line=41\n"},
        {"out from a RET that carries a breakpoint",
         {"b.s 0xC3", "run 100000", "out 100000"},
         "stopped at 0x00C3: breakpoint\n"
         "stopped at 0x00FC: return\n"},
        {"over the last line returns to the caller's next line",
         {"b.s 0xC3", "run 100000", "delete all", "over 100000", "where"},
         "stopped at 0x00C3: breakpoint\n"
         "deleted 0x00C3 C\n"
         "stopped at 0x010C: line\n"
         "PC=0x010C module=steps procedure=main line=40\n"},
    };
    for (const Case& c : cases) {
        Result r = Steps(c.commands);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

}  // namespace

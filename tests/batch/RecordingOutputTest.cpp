// Coverage and profile files of the batch mode, on tests/fixtures/recording:
// the counts against what the program does, and the files read by the tools
// users read them with (genhtml).
#include "tests/batch/BatchFixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using batchtest::BatchMode;
using batchtest::Result;

namespace {

bool HaveTool(const char* name)
{
    const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// The lines of a tracefile with a given tag ("DA", "BRDA", ...), the text after the colon.
std::vector<std::string> Records(const std::string& text, const std::string& tag)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(tag + ":", 0) == 0)
            found.push_back(line.substr(tag.size() + 1));
    return found;
}

std::map<int, long> LineCounts(const std::string& text)
{
    std::map<int, long> counts;
    for (const std::string& r : Records(text, "DA"))
        counts[std::stoi(r)] = std::stol(r.substr(r.find(',') + 1));
    return counts;
}

class Recording : public BatchMode {
protected:
    void SetUp() override
    {
        BatchMode::SetUp();
        for (const char* name : {"coverage.omf", "coverage.c"}) {
            const std::filesystem::path from = std::string(FIXTURE_DIR "/recording/") + name;
            std::filesystem::copy_file(from, dir / name);
            std::filesystem::last_write_time(dir / name, std::filesystem::last_write_time(from));
        }
    }
    Result Batch(const std::vector<std::string>& options, const std::vector<std::string>& commands)
    {
        std::vector<std::string> args{"--batch", "coverage.omf"};
        args.insert(args.end(), options.begin(), options.end());
        for (const std::string& c : commands) {
            args.push_back("-c");
            args.push_back(c);
        }
        return Zemo(args);
    }
};

// The start-up code clears the memory, then check() is called five times
// with 1..5: its test of a negative number always jumps to "return 2", so
// "return 0" never runs and one direction of that branch is never taken. The
// for loop's test (its JNC on line 18 by the line table) jumps back four
// times and falls through once. 5000 instructions end in the endless loop.
TEST_F(Recording, CoverageCountsLinesFunctionsAndBranchDirections)
{
    const Result r = Batch({"--coverage", "run.info"}, {"run 5000"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string info = ReadFile(dir / "run.info");
    ASSERT_FALSE(info.empty());

    ASSERT_EQ(Records(info, "SF").size(), 1u);
    EXPECT_EQ(Records(info, "SF")[0], std::filesystem::canonical(dir / "coverage.c").string());
    const std::map<int, long> lines = LineCounts(info);
    EXPECT_EQ(lines.at(9), 5);   // if (v < 0)
    EXPECT_EQ(lines.at(10), 0);  // return 0;
    EXPECT_EQ(lines.at(11), 5);  // return 2;
    EXPECT_EQ(lines.at(17), 1);  // for (i = 1; ...
    EXPECT_EQ(lines.at(18), 5);  // total += check(i); and the loop's test
    EXPECT_EQ(lines.at(19), 1);  // P1 = total;
    EXPECT_GT(lines.at(20), 1);  // the endless loop at the end
    EXPECT_EQ(lines.at(22), 0);  // main's end, never reached
    int hit = 0;
    for (const auto& [line, count] : lines)
        hit += count != 0;
    EXPECT_EQ(Records(info, "LF"), std::vector<std::string>{std::to_string(lines.size())});
    EXPECT_EQ(Records(info, "LH"), std::vector<std::string>{std::to_string(hit)});

    const std::vector<std::string> functions = Records(info, "FNDA");
    EXPECT_NE(std::find(functions.begin(), functions.end(), "5,check"), functions.end()) << info;
    EXPECT_NE(std::find(functions.begin(), functions.end(), "1,main"), functions.end()) << info;
    const std::vector<std::string> declared{"7,check", "14,main"};
    EXPECT_EQ(Records(info, "FN"), declared);
    EXPECT_EQ(Records(info, "FNF"), std::vector<std::string>{"2"});
    EXPECT_EQ(Records(info, "FNH"), std::vector<std::string>{"2"});

    // JNB ACC.7 jumps each time; the JNC of the loop's test jumps four times.
    const std::vector<std::string> branches = Records(info, "BRDA");
    const std::vector<std::string> expected{"9,0,0,5", "9,0,1,0", "18,0,0,4", "18,0,1,1"};
    EXPECT_EQ(branches, expected) << info;
    EXPECT_EQ(Records(info, "BRF"), std::vector<std::string>{"4"});
    EXPECT_EQ(Records(info, "BRH"), std::vector<std::string>{"3"});
    EXPECT_NE(info.find("end_of_record"), std::string::npos);

    if (!HaveTool("genhtml"))
        GTEST_SKIP() << "genhtml (Debian package lcov) is not installed: scripts/install-deps.sh installs it";
    const std::string command = "cd " + batchtest::Quote(dir.string()) +
                                " && genhtml --branch-coverage --quiet -o html run.info >genhtml.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(dir / "genhtml.txt");
    // The source page shows the line that never ran.
    std::string page;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "html"))
        if (entry.path().filename() == "coverage.c.gcov.html")
            page = ReadFile(entry.path());
    EXPECT_NE(page.find("return 0;"), std::string::npos);
}

// The verbs: a summary and a file written on the way, a reset that forgets,
// and recording turned on by a verb without the option.
TEST_F(Recording, VerbsWriteResetAndSummarise)
{
    const Result r = Batch({}, {"coverage on", "run 5000", "coverage", "coverage write first.info", "coverage reset",
                                "run 10", "coverage write second.info", "coverage nonsense"});
    EXPECT_EQ(r.status, 1) << r.err;  // the last line is refused
    EXPECT_NE(r.out.find("coverage: lines 7/9 (78%) functions 2/2 (100%) branches 3/4 (75%)"), std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("coverage takes on, off, reset or write FILE"), std::string::npos) << r.err;
    EXPECT_EQ(LineCounts(ReadFile(dir / "first.info")).at(11), 5);
    // After the reset only the endless loop ran.
    const std::map<int, long> second = LineCounts(ReadFile(dir / "second.info"));
    EXPECT_EQ(second.at(11), 0);
    EXPECT_EQ(second.at(20), 10);
}

// The table's row of a function: calls, inclusive cycles, exclusive cycles, instructions.
std::vector<unsigned long> TableRow(const std::string& out, const std::string& function)
{
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string name, inclusivePercent, exclusivePercent;
        unsigned long calls, inclusive, exclusive, instructions;
        if (words >> name >> calls >> inclusive >> inclusivePercent >> exclusive >> exclusivePercent >> instructions &&
            name == function)
            return {calls, inclusive, exclusive, instructions};
    }
    return {};
}

// check() runs MOV A,DPL (1 cycle), JNB (2), MOV DPL,#2 (2) and RET (2) on
// each of its five calls: 20 instructions, 35 cycles, all its own.
TEST_F(Recording, ProfileCountsCallsAndCyclesPerFunctionAndLine)
{
    const Result r = Batch({"--profile", "run.callgrind"}, {"run 5000", "profile 3", "profile many"});
    EXPECT_EQ(r.status, 1) << r.err;  // the last line is refused
    EXPECT_NE(r.err.find("profile takes a count of functions"), std::string::npos) << r.err;
    EXPECT_EQ(TableRow(r.out, "check"), (std::vector<unsigned long>{5, 35, 35, 20})) << r.out;
    const std::vector<unsigned long> main = TableRow(r.out, "main");
    ASSERT_EQ(main.size(), 4u) << r.out;
    EXPECT_EQ(main[0], 0u);  // reached by a jump from the start-up code
    EXPECT_EQ(main[1], main[2] + 35);
    const std::string profile = ReadFile(dir / "run.callgrind");
    EXPECT_NE(profile.find("events: Ir Cycles"), std::string::npos);
    EXPECT_NE(profile.find("summary: 5000 "), std::string::npos) << profile.substr(0, 300);
    EXPECT_NE(profile.find("calls=5 0x0062 9\n0x0076 18 20 35\n"), std::string::npos) << profile;

    if (!HaveTool("callgrind_annotate"))
        GTEST_SKIP() << "callgrind_annotate (Debian package valgrind) is not installed: scripts/install-deps.sh "
                        "installs it";
    const std::string command = "cd " + batchtest::Quote(dir.string()) +
                                " && callgrind_annotate --inclusive=yes run.callgrind >annotated.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(dir / "annotated.txt");
    const std::string annotated = ReadFile(dir / "annotated.txt");
    EXPECT_NE(annotated.find("5,000 (100.0%)"), std::string::npos) << annotated;
    EXPECT_NE(annotated.find(":check"), std::string::npos) << annotated;
    // The source lines with their costs: "if (v < 0)" is MOV and JNB.
    std::istringstream lines(annotated);
    std::string ifLine;
    for (std::string line; std::getline(lines, line);)
        if (line.find("if (v < 0)") != std::string::npos)
            ifLine = line;
    EXPECT_TRUE(std::regex_search(ifLine, std::regex(R"(^\s*10 \([ 0-9.%]+\)\s+15 \()"))) << ifLine;
}

// A strict reader of the VCD subset written: declarations, then times that
// only grow and value changes of declared signals at their width.
struct Waveform {
    std::map<std::string, std::pair<std::string, int>> variables;                  // id -> name, width
    std::map<std::string, std::vector<std::pair<uint64_t, std::string>>> changes;  // name -> (time, bits)
    std::string error;
    uint64_t end = 0;
};

Waveform ReadVcd(const std::string& text)
{
    Waveform w;
    std::istringstream in(text);
    std::string word;
    bool definitions = true, timed = false;
    uint64_t now = 0;
    auto fail = [&](const std::string& why) {
        if (w.error.empty())
            w.error = why;
    };
    auto change = [&](const std::string& id, const std::string& bits) {
        auto v = w.variables.find(id);
        if (v == w.variables.end())
            return fail("undeclared id " + id);
        if (int(bits.size()) != v->second.second || bits.find_first_not_of("01") != std::string::npos)
            return fail("bad value " + bits + " for " + v->second.first);
        w.changes[v->second.first].emplace_back(now, bits);
    };
    while (in >> word) {
        if (definitions) {
            if (word == "$var") {
                std::string kind, id, name, endWord;
                int width = 0;
                in >> kind >> width >> id >> name >> endWord;
                if (endWord != "$end" || width < 1 || w.variables.count(id))
                    fail("bad $var " + name);
                w.variables[id] = {name, width};
            } else if (word == "$enddefinitions") {
                in >> word;
                definitions = false;
            }
            continue;
        }
        if (word[0] == '#') {
            const uint64_t t = std::stoull(word.substr(1));
            if (timed && t <= now)
                fail("time goes back at " + word);
            now = t;
            timed = true;
            w.end = t;
        } else if (word == "$dumpvars" || word == "$end") {
        } else if (word[0] == 'b') {
            std::string id;
            in >> id;
            change(id, word.substr(1));
        } else if (word[0] == '0' || word[0] == '1') {
            change(word.substr(1), word.substr(0, 1));
        } else {
            fail("unknown word " + word);
        }
    }
    if (definitions)
        fail("no $enddefinitions");
    return w;
}

// toggle.ihx complements P1.0 every 12 machine cycles, the first time at the
// end of its first instruction: at 12 MHz 1 us, then every 12 us exactly.
TEST_F(Recording, WaveformHasThePinEdgesAtTheirSimulatedTimes)
{
    std::filesystem::copy_file(FIXTURE_DIR "/recording/toggle.ihx", dir / "toggle.ihx");
    const Result r = Zemo({"--batch", "toggle.ihx", "--clock", "12000000", "--vcd", "toggle.vcd", "-c", "run 1000"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Waveform w = ReadVcd(ReadFile(dir / "toggle.vcd"));
    ASSERT_EQ(w.error, "");
    for (const char* name : {"P0", "P1", "P1_latch", "P3", "TXD", "RXD", "TF0", "TI", "RI"})
        EXPECT_TRUE(w.changes.count(name)) << name;
    const auto& pin = w.changes.at("P1");
    ASSERT_GT(pin.size(), 100u);
    EXPECT_EQ(pin[0], (std::pair<uint64_t, std::string>{0, "11111111"}));
    for (size_t k = 1; k < pin.size(); ++k) {
        EXPECT_EQ(pin[k].first, 1000000u + (k - 1) * 12000000u) << "edge " << k;
        EXPECT_EQ(pin[k].second, k % 2 ? "11111110" : "11111111") << "edge " << k;
    }
    EXPECT_EQ(w.changes.at("P1_latch").size(), pin.size());
    EXPECT_EQ(w.changes.at("P3").size(), 1u);  // only its first value
    // 1000 instructions are 142 passes of seven and six more (CPL, MOV and
    // the four DJNZ: 10 cycles); the file ends at the time of the last.
    EXPECT_EQ(w.end, (142u * 12u + 10u) * 1000000u);
}

// The level of a 1-bit signal at a time.
char LevelAt(const std::vector<std::pair<uint64_t, std::string>>& changes, uint64_t time)
{
    char level = '?';
    for (const auto& [t, bits] : changes)
        if (t <= time)
            level = bits[0];
    return level;
}

// hello.omf sends "hello, world" at 9600 baud (11.0592 MHz, mode 1 on timer
// 1): TXD carries each frame as start bit, eight data bits from the lowest
// and stop bit, one bit time (1/9600 s) each; the next frame's start bit
// follows the stop bit at once, as putchar writes SBUF at TI.
TEST_F(Recording, WaveformCarriesTheSerialFramesOnTxd)
{
    std::filesystem::copy_file(FIXTURE_DIR "/batch/hello.omf", dir / "hello.omf");
    const Result r = Zemo({"--batch", "hello.omf", "--clock", "11059200", "--vcd", "hello.vcd", "-c", "run 3000"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Waveform w = ReadVcd(ReadFile(dir / "hello.vcd"));
    ASSERT_EQ(w.error, "");
    const auto& txd = w.changes.at("TXD");
    ASSERT_GT(txd.size(), 2u);
    ASSERT_EQ(txd[1].second, "0");  // the first start bit
    const double bit = 1e12 / 9600;
    const double start = double(txd[1].first);
    std::string decoded;
    for (int frame = 0; frame < 2; ++frame) {
        const double at = start + frame * 10 * bit;
        EXPECT_EQ(LevelAt(txd, uint64_t(at + bit / 2)), '0') << "start bit of frame " << frame;
        int byte = 0;
        for (int b = 0; b < 8; ++b)
            byte |= (LevelAt(txd, uint64_t(at + (b + 1.5) * bit)) == '1') << b;
        EXPECT_EQ(LevelAt(txd, uint64_t(at + 9.5 * bit)), '1') << "stop bit of frame " << frame;
        decoded += char(byte);
    }
    EXPECT_EQ(decoded, "he");
    // Every edge falls on the bit clock, within the instruction that saw it.
    const double machineCycle = 1e12 * 12 / 11059200;
    for (size_t k = 2; k < txd.size(); ++k) {
        const double bits = (double(txd[k].first) - start) / bit;
        EXPECT_LT(std::abs(bits - std::round(bits)) * bit, 4 * machineCycle) << "edge " << k;
    }
}

// A C variable by its name and a byte by its address; an expression that
// names nothing is refused before the run with its reason.
TEST_F(Recording, WaveformFollowsVariablesAndRefusesBadSignals)
{
    const Result r = Batch({"--vcd", "c.vcd", "--vcd-signal", "total", "--vcd-signal", "X:0x10"}, {"run 5000"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Waveform w = ReadVcd(ReadFile(dir / "c.vcd"));
    ASSERT_EQ(w.error, "");
    std::vector<std::string> totals;
    for (const auto& [time, bits] : w.changes.at("total"))
        totals.push_back(bits);
    // The start-up code clears it, then each call adds 2.
    const std::vector<std::string> expected{"11111111", "00000000", "00000010", "00000100",
                                            "00000110", "00001000", "00001010"};
    EXPECT_EQ(totals, expected);
    EXPECT_EQ(w.changes.at("X:0x10").size(), 1u);

    const Result bad = Batch({"--vcd", "d.vcd", "--vcd-signal", "nosuch + 1"}, {"run 5000"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("unknown name 'nosuch'"), std::string::npos) << bad.err;
    EXPECT_EQ(bad.out.find("stopped at"), std::string::npos) << bad.out;
    const Result computed = Batch({"--vcd", "d.vcd", "--vcd-signal", "total + 1"}, {"run 5000"});
    EXPECT_EQ(computed.status, 1);
    EXPECT_NE(computed.err.find("not a variable"), std::string::npos) << computed.err;
    const Result usage = Batch({"--vcd-signal", "total"}, {});
    EXPECT_EQ(usage.status, 2);
}

TEST_F(Recording, UnwritableFileIsRefusedBeforeTheRun)
{
    const Result r = Batch({"--coverage", "missing/run.info"}, {"run 5000"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write missing/run.info"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("stopped at"), std::string::npos) << r.out;

    const Result verb = Batch({}, {"coverage write out.info"});
    EXPECT_EQ(verb.status, 1);
    EXPECT_NE(verb.err.find("nothing is recorded"), std::string::npos) << verb.err;
}

}  // namespace

// Source-level answers of the batch mode on tests/fixtures/sdcc/steps, an
// SDCC program built with --debug: register and bit names against SDCC's own
// listing, the lines of a for statement recorded twice, and the stepping
// rules (a first statement that is a call, a recursive call, a return).
#include "BatchFixture.h"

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

}  // namespace

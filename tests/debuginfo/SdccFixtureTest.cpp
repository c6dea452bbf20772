// Programs compiled with sdcc --debug, read and checked against what SDCC
// itself reports for the same build in its .cdb and .map files.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "debuginfo/DebugDatabase.h"
#include "debuginfo/HexLoader.h"
#include "tests/debuginfo/TestDoubles.h"

namespace {

struct Build {
    const char* name;
    std::string directory;
    std::string base;  // file name without extension
};

void PrintTo(const Build& b, std::ostream* os)
{
    *os << b.name;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// What SDCC's debugger file says about one build.
struct CdbFacts {
    // module -> line -> addresses
    std::map<std::string, std::map<uint32_t, std::set<uint32_t>>> lines;
    // function -> {start, end}
    std::map<std::string, std::pair<uint32_t, uint32_t>> functions;
    // global -> address, space letter
    std::map<std::string, uint32_t> globalAddress;
    std::map<std::string, char> globalSpace;
    // "module.function$name" -> address (memory) or register number
    std::map<std::string, uint32_t> localAddress;
};

CdbFacts ReadCdb(const std::string& path)
{
    CdbFacts facts;
    const std::regex line(R"(^L:C\$(\w+)\.c\$(\d+)\$[^:]*:([0-9A-F]+)$)");
    const std::regex start(R"(^L:(?:G|F\w+)\$(\w+)\$0\$0:([0-9A-F]+)$)");
    const std::regex end(R"(^L:X(?:G|F\w+)\$(\w+)\$0\$0:([0-9A-F]+)$)");
    const std::regex global(R"(^L:G\$(\w+)\$0_0\$0:([0-9A-F]+)$)");
    const std::regex symbol(R"(^S:G\$(\w+)\$0_0\$0\(.*\),(\w),)");
    const std::regex local(R"(^L:L(\w+\.\w+\$\w+)\$[^:]*:([0-9A-F]+)$)");
    const std::regex registerLocal(R"(^S:L(\w+\.\w+\$\w+)\$.*\),R,\d+,\d+,\[r(\d)\]$)");
    std::smatch m;
    for (const std::string& text : ReadLines(path)) {
        if (std::regex_match(text, m, line))
            facts.lines[m[1]][std::stoul(m[2])].insert(std::stoul(m[3], nullptr, 16));
        else if (std::regex_match(text, m, start))
            facts.functions[m[1]].first = std::stoul(m[2], nullptr, 16);
        else if (std::regex_match(text, m, end))
            facts.functions[m[1]].second = std::stoul(m[2], nullptr, 16);
        else if (std::regex_match(text, m, global))
            facts.globalAddress[m[1]] = std::stoul(m[2], nullptr, 16);
        else if (std::regex_search(text, m, symbol))
            facts.globalSpace[m[1]] = m[2].str()[0];
        else if (std::regex_match(text, m, local))
            facts.localAddress[m[1]] = std::stoul(m[2], nullptr, 16);
        else if (std::regex_match(text, m, registerLocal))
            facts.localAddress[m[1]] = std::stoul(m[2]);
    }
    return facts;
}

class SdccBuild : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override
    {
        db.SetProcessor(&processor);
        db.SetProjectAnnouncer(&announcer);
        omf = GetParam().directory + "/" + GetParam().base + ".omf";
        ASSERT_EQ(db.ReadAbsoluteFile(omf), 1);
        cdb = ReadCdb(GetParam().directory + "/" + GetParam().base + ".cdb");
        ASSERT_FALSE(cdb.lines.empty());
    }
    FakeProcessor processor;
    RecordingAnnouncer announcer;
    DebugDatabase db;
    std::string omf;
    CdbFacts cdb;
};

TEST_P(SdccBuild, LineStartsAreTheLowestAddressSdccGivesForTheLine)
{
    size_t checked = 0;
    for (const auto& [moduleName, lines] : cdb.lines) {
        int module = db.ModuleIndexByName(moduleName);
        ASSERT_NE(module, -1) << moduleName;
        EXPECT_TRUE(db.ModuleHasLines(module));
        for (const auto& [line, addresses] : lines) {
            // Lines of the start-up initialisation lie outside every
            // function; SDCC's object file leaves them out.
            bool inFunction = false;
            for (const auto& [name, range] : cdb.functions)
                inFunction |= range.first <= *addresses.begin() && *addresses.begin() <= range.second;
            if (!inFunction)
                continue;
            uint32_t address = 0;
            ASSERT_TRUE(db.LineToAddress(line, module, address)) << moduleName << " line " << line;
            EXPECT_EQ(address, *addresses.begin()) << moduleName << " line " << line;
            EXPECT_TRUE(db.HasLineAt(address));
            ++checked;
        }
        // Nothing the database holds is unknown to SDCC.
        for (const LineInfo& record : db.ModuleAt(module)->lines) {
            auto found = lines.find(record.line);
            ASSERT_NE(found, lines.end()) << moduleName << " line " << record.line;
            EXPECT_TRUE(found->second.count(record.address)) << moduleName << " line " << record.line;
        }
    }
    EXPECT_GT(checked, 10u);
}

TEST_P(SdccBuild, ProceduresSpanTheirFunctions)
{
    ASSERT_FALSE(cdb.functions.empty());
    for (const auto& [name, range] : cdb.functions) {
        ProcedureInfo* procedure = db.ProcedureByName(name);
        ASSERT_NE(procedure, nullptr) << name;
        EXPECT_EQ(procedure->start, range.first) << name;
        // The function's end label is its final RET.
        EXPECT_EQ(procedure->end, range.second) << name;
        EXPECT_EQ(db.ProcedureForAddress(range.first), procedure) << name;
        EXPECT_EQ(db.ProcedureForAddress(range.second), procedure) << name;
    }
    // Each module's list is in address order after the module's end.
    for (int m = 1; m < db.ModuleCount(); ++m) {
        const auto& list = db.ModuleAt(m)->procedures;
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_LT(list[i - 1]->start, list[i]->start) << db.ModuleAt(m)->name;
    }
}

TEST_P(SdccBuild, GlobalsHaveSdccsAddressesAndSpaces)
{
    // SDCC's address space letters and the object format's space codes.
    const std::map<char, int> spaces{{'E', MS_DATA}, {'F', MS_XDATA}, {'I', MS_DATA}, {'J', MS_BIT},
                                     {'H', MS_BIT},  {'D', MS_CODE},  {'C', MS_CODE}};
    size_t checked = 0;
    for (const auto& [name, address] : cdb.globalAddress) {
        auto space = cdb.globalSpace.find(name);
        if (space == cdb.globalSpace.end() || !spaces.count(space->second))
            continue;
        SymbolInfo* symbol = db.FindSymbol(name, -1, nullptr);
        ASSERT_NE(symbol, nullptr) << name;
        EXPECT_EQ(symbol->address, address) << name;
        EXPECT_EQ(symbol->space, spaces.at(space->second)) << name;
        EXPECT_EQ(symbol->kind, SK_PUBLIC) << name;
        ++checked;
    }
    EXPECT_GE(checked, 4u);
}

TEST_P(SdccBuild, LocalsLieWhereSdccPutThem)
{
    size_t checked = 0;
    for (int m = 1; m < db.ModuleCount(); ++m) {
        const ModuleInfo* module = db.ModuleAt(m);
        for (const auto& procedure : module->procedures) {
            for (const auto& [key, address] : cdb.localAddress) {
                std::string prefix = module->name + "." + procedure->name + "$";
                if (key.rfind(prefix, 0) != 0)
                    continue;
                std::string name = key.substr(prefix.size());
                SymbolInfo* symbol = db.FindSymbol(name, m, procedure.get());
                if (symbol == nullptr)
                    continue;  // SDCC's object file leaves some locals out
                EXPECT_EQ(symbol->address, address) << key;
                EXPECT_EQ(symbol->kind, SK_LOCAL) << key;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

TEST_P(SdccBuild, MapFileAgreesOnCodeAddresses)
{
    // Lines like "C:   000000D5  _main   main".
    const std::regex code(R"(^C:\s+([0-9A-F]{8})\s+_(\w+)\s+(\w+)\s*$)");
    std::smatch m;
    size_t checked = 0;
    for (const std::string& text : ReadLines(GetParam().directory + "/" + GetParam().base + ".map")) {
        if (!std::regex_match(text, m, code))
            continue;
        ModuleInfo* module = nullptr;
        if (db.ModuleIndexByName(m[3], &module) == -1)
            continue;
        ProcedureInfo* procedure = db.ProcedureByName(m[2], module);
        if (procedure == nullptr)
            continue;
        EXPECT_EQ(procedure->start, std::stoul(m[1], nullptr, 16)) << m[2];
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

TEST_P(SdccBuild, IntelHexLoadsTheSameCode)
{
    FakeProcessor fromHex;
    RecordingMessages messages;
    HexLoader loader(fromHex, &messages, nullptr);
    std::string hex = GetParam().directory + "/" + GetParam().base + ".ihx";
    EXPECT_EQ(loader.LoadHexFile(hex), 1);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_GT(fromHex.loads.size(), 1u);
    EXPECT_TRUE(fromHex.code == processor.code);
    // Every code byte of the object file belongs to some block.
    for (const auto& block : processor.loads)
        for (uint32_t a = block.address; a < block.address + block.length; ++a)
            EXPECT_NE(db.ModuleForAddress(a), nullptr) << std::hex << a;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SdccBuild,
                         ::testing::Values(Build{"multi", FIXTURE_DIR "/debuginfo/multi", "main"},
                                           Build{"single", FIXTURE_DIR "/debuginfo/single", "single"},
                                           Build{"example", EXAMPLES_DIR, "blink"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SdccMulti, ModulesAndBlocks)
{
    FakeProcessor processor;
    RecordingAnnouncer announcer;
    DebugDatabase db;
    db.SetProcessor(&processor);
    db.SetProjectAnnouncer(&announcer);
    ASSERT_EQ(db.ReadAbsoluteFile(FIXTURE_DIR "/debuginfo/multi/main.omf"), 1);
    std::vector<std::string> modules;
    for (int m = 0; m < db.ModuleCount(); ++m)
        modules.push_back(db.ModuleAt(m)->name);
    EXPECT_EQ(modules, (std::vector<std::string>{"LIBRARY", "main", "util", "OTHER_SDCC_STUFF"}));
    EXPECT_EQ(announcer.modules, modules);

    std::vector<std::string> names;
    for (const auto& p : db.ModuleAt(1)->procedures)
        names.push_back(p->name);
    EXPECT_EQ(names, (std::vector<std::string>{"timer0_isr", "accumulate", "main"}));
    // The start-up code and the library routines lie outside any procedure
    // scope: constant blocks of module 0.
    for (const auto& p : db.ModuleAt(0)->procedures)
        EXPECT_EQ(p->name, "CONST");
    EXPECT_EQ(db.ModuleAt(0)->procedures.size(), 3u);
    EXPECT_TRUE(db.ModuleAt(3)->procedures.empty());
    EXPECT_EQ(db.ModuleForAddress(0x0000), db.ModuleAt(0));

    // The static function is a local of its module; main's loop counter a
    // local of main, in register R7 of bank 0.
    SymbolInfo* accumulate = db.FindSymbol("accumulate", 1, nullptr);
    ASSERT_NE(accumulate, nullptr);
    EXPECT_EQ(accumulate->kind, SK_LOCAL);
    EXPECT_EQ(accumulate->address, 0x8Eu);
    SymbolInfo* i = db.LookupQualifiedSymbol("main:main:i");
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->procedure, db.ProcedureByName("main"));
    EXPECT_EQ(db.LookupQualifiedSymbol("util:scale:product")->address, 0x06u);

    // Symbols read before the module's first code are typed 3, after it 5.
    EXPECT_EQ(db.FindSymbol("samples", -1, nullptr)->type.BasicCode(), 3);
    EXPECT_EQ(i->type.BasicCode(), 5);

    std::string text;
    EXPECT_EQ(db.LabelForAddress(0x187, text, 0, 3, 4), 1);
    EXPECT_EQ(text, "scale");
}

}  // namespace

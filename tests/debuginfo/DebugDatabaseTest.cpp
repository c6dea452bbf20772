#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debuginfo/DebugDatabase.h"
#include "tests/debuginfo/TestDoubles.h"

namespace {

std::vector<uint32_t> Starts(const ModuleInfo* module)
{
    std::vector<uint32_t> starts;
    for (const auto& p : module->procedures)
        starts.push_back(p->start);
    return starts;
}

// A bit registered in DATA shares its number with a register's byte
// address; a DATA label is the register's, never the bit's.
TEST(Labels, LatestMatchForASpaceAndEarliestForAnySpace)
{
    DebugDatabase db;
    db.AddSymbol(0x88, "TCON", SK_GLOBAL, 2, -1, nullptr, TypeRef::Basic(3));
    db.AddSymbol(0x88, "IT0", SK_GLOBAL, 2, -1, nullptr, TypeRef::Basic(1));
    db.AddSymbol(0x89, "IE0", SK_GLOBAL, 2, -1, nullptr, TypeRef::Basic(1));
    std::string text;
    EXPECT_EQ(db.LabelForAddress(0x88, text, 2, 1, 2), 1);
    EXPECT_EQ(text, "TCON");
    EXPECT_EQ(db.LabelForAddress(0x89, text, 2, 1, 2), 0);
    EXPECT_EQ(text, "89");
    db.AddSymbol(0x88, "later", SK_GLOBAL, 2, -1, nullptr, TypeRef::Basic(3));
    EXPECT_EQ(db.LabelForAddress(0x88, text, 2, 1, 2), 1);
    EXPECT_EQ(text, "later");
    EXPECT_EQ(db.LabelForAddress(0x88, text, -1, 1, 2), 1);
    EXPECT_EQ(text, "TCON");
    // A symbol in another space, or of a kind the mask leaves out, is no label.
    db.AddSymbol(0x30, "local", SK_LOCAL, 0, 0, nullptr, TypeRef());
    EXPECT_EQ(db.LabelForAddress(0x30, text, 2, 3, 2), 0);
    EXPECT_EQ(text, "30");
    EXPECT_EQ(db.LabelForAddress(0x30, text, 0, 2, 4), 0);
    EXPECT_EQ(text, "0030");
    EXPECT_EQ(db.LabelForAddress(0x30, text, 0, 1, 4), 1);
    EXPECT_EQ(text, "local");
}

TEST(Labels, HexadecimalFormsByWidth)
{
    FakeProcessor processor;
    DebugDatabase db;
    db.SetProcessor(&processor);
    struct Case {
        int width;
        int32_t limit;
        const char* text;
    };
    for (const Case& c : {Case{4, 0xFFFF, "1234"}, Case{8, 0xFFFF, "    1234"}, Case{2, 0xFFFF, "1234"},
                          Case{80, 0xFFFF, "00001234"}, Case{3, 0xFFFF, ""}, Case{0, 0xFFFF, "1234"},
                          Case{0, 0xFF, "1234"}, Case{0, -1, "00001234"}, Case{0, 0xFFFFFF, "    1234"}}) {
        processor.spaceLimit = c.limit;
        std::string text = "stale";
        EXPECT_EQ(db.LabelForAddress(0x1234, text, 0, 3, c.width), 0);
        EXPECT_EQ(text, c.text) << "width " << c.width << " limit " << c.limit;
    }
    std::string text;
    db.LabelForAddress(0x5, text, 2, 1, 2);
    EXPECT_EQ(text, "05");
}

TEST(Symbols, PublicsAreReplacedAndLocalsKept)
{
    DebugDatabase db;
    db.AddSymbol(0x10, "pub", SK_PUBLIC, 2, 1, nullptr, TypeRef::Basic(3));
    db.AddSymbol(0x10, "pub", SK_PUBLIC, 2, 1, nullptr, TypeRef::Basic(5));
    ASSERT_EQ(db.SymbolsAt(0x10)->size(), 1u);
    ASSERT_EQ(db.SymbolsNamed("pub")->size(), 1u);
    EXPECT_EQ(db.SymbolsNamed("pub")->front()->type.BasicCode(), 5);

    db.AddSymbol(0x20, "loc", SK_LOCAL, 2, 1, nullptr, TypeRef());
    db.AddSymbol(0x20, "loc", SK_LOCAL, 2, 1, nullptr, TypeRef());
    EXPECT_EQ(db.SymbolsAt(0x20)->size(), 2u);
    EXPECT_EQ(db.SymbolsNamed("loc")->size(), 2u);

    // Same name in another space is another symbol.
    db.AddSymbol(0x10, "pub", SK_PUBLIC, 1, 1, nullptr, TypeRef());
    EXPECT_EQ(db.SymbolsAt(0x10)->size(), 2u);
}

TEST(Symbols, ReplacementLeavesNoStaleEntryInTheNameList)
{
    // The same public at two addresses, then the first again: the record
    // replaced is the one at that address, and the name list must not keep
    // a pointer to it.
    DebugDatabase db;
    db.AddSymbol(0x10, "twice", SK_PUBLIC, 2, 1, nullptr, TypeRef());
    db.AddSymbol(0x20, "twice", SK_PUBLIC, 2, 1, nullptr, TypeRef());
    db.AddSymbol(0x10, "twice", SK_PUBLIC, 2, 1, nullptr, TypeRef::Basic(4));
    const auto* named = db.SymbolsNamed("twice");
    ASSERT_EQ(named->size(), 2u);
    std::vector<uint32_t> addresses{(*named)[0]->address, (*named)[1]->address};
    EXPECT_EQ(addresses, (std::vector<uint32_t>{0x10, 0x20}));
    EXPECT_EQ((*named)[0], db.SymbolsAt(0x10)->front().get());
    EXPECT_EQ((*named)[0]->type.BasicCode(), 4);
}

// Every record stays: a line has all its addresses, an address the one line
// recorded there (the highest where several are) or below it.
TEST(Lines, EveryRecordOfALineIsKept)
{
    DebugDatabase db;
    db.AddModule("LIBRARY", "");
    db.AddModule("m", "");
    db.AddLineRecord(0x120, 7, 1);
    db.AddLineRecord(0x100, 0x10007, 1);  // the same line as 16 bits, given out of address order
    db.AddLineRecord(0x130, 7, 1);
    db.AddLineRecord(0x130, 7, 1);  // the same record again
    const ModuleInfo* m = db.ModuleAt(1);
    ASSERT_EQ(m->lines.size(), 3u);
    EXPECT_EQ(m->lines[0].address, 0x100u);
    EXPECT_EQ(m->lines[2].address, 0x130u);
    ASSERT_NE(db.LinesAt(0x130), nullptr);
    EXPECT_EQ(*db.LinesAt(0x130), (std::vector<uint16_t>{7}));
    EXPECT_TRUE(db.HasLineAt(0x120));
    EXPECT_EQ(db.LineAddresses(7, 1), (std::vector<uint32_t>{0x100, 0x120, 0x130}));
    // Consecutive records of one line are one range.
    EXPECT_EQ(db.LineRangeStarts(7, 1), (std::vector<uint32_t>{0x100}));
    uint32_t address = 0;
    EXPECT_TRUE(db.LineToAddress(7, 1, address));
    EXPECT_EQ(address, 0x100u);
    EXPECT_FALSE(db.LineToAddress(8, 1, address));
    EXPECT_EQ(address, 0u);
    EXPECT_FALSE(db.LineToAddress(7, -1, address));
    db.AddLineRecord(0x200, 9, -1);  // no module: dropped
    EXPECT_FALSE(db.HasLineAt(0x200));
    EXPECT_TRUE(db.ModuleHasLines(1));
    EXPECT_FALSE(db.ModuleHasLines(0));
    EXPECT_FALSE(db.ModuleHasLines(-1));
}

// SDCC's for statement: the line is recorded at its initialisation and again
// at its increment, after the body's lines.
TEST(Lines, ALoopHeadHasARangeBeforeAndAfterItsBody)
{
    DebugDatabase db;
    ModuleInfo* m = db.AddModule("m", "");
    ProcedureInfo* f = db.AddProcedure(m, "main", 0xF0, 0x141, m);
    for (auto [address, line] :
         {std::pair{0xF0u, 36u}, {0xF0u, 39u}, {0xF3u, 40u}, {0xF5u, 41u}, {0x10Cu, 40u}, {0x112u, 43u}})
        db.AddLineRecord(address, line, 0);
    EXPECT_EQ(db.LineRangeStarts(40, 0), (std::vector<uint32_t>{0xF3, 0x10C}));
    struct Case {
        uint32_t address;
        uint32_t line;
        uint32_t record;
    };
    for (const Case& c : {Case{0xF0, 39, 0xF0}, Case{0xF4, 40, 0xF3}, Case{0x10B, 41, 0xF5}, Case{0x10C, 40, 0x10C},
                          Case{0x111, 40, 0x10C}, Case{0x141, 43, 0x112}}) {
        uint32_t line = 0, record = 0;
        ASSERT_TRUE(db.LineForAddress(c.address, 0, f, line, &record)) << std::hex << c.address;
        EXPECT_EQ(line, c.line) << std::hex << c.address;
        EXPECT_EQ(record, c.record) << std::hex << c.address;
    }
    uint32_t found = 0;
    EXPECT_TRUE(db.LineWithCodeFrom(37, 0, found));
    EXPECT_EQ(found, 39u);
    EXPECT_TRUE(db.LineWithCodeFrom(42, 0, found));
    EXPECT_EQ(found, 43u);
    EXPECT_FALSE(db.LineWithCodeFrom(44, 0, found));
    uint32_t next = 0xF5;
    EXPECT_TRUE(db.NextLineAddress(next, 0));
    EXPECT_EQ(next, 0x10Cu);
}

TEST(Lines, NextAndPreviousLineStarts)
{
    DebugDatabase db;
    ModuleInfo* m = db.AddModule("m", "");
    db.AddProcedure(m, "f", 0x100, 0x1FF, m);
    for (auto [address, line] : {std::pair{0x100u, 1u}, {0x108u, 2u}, {0x110u, 3u}, {0x120u, 4u}})
        db.AddLineRecord(address, line, 0);
    struct Case {
        uint32_t from;
        bool nextFound;
        uint32_t next;
        bool previousFound;
        uint32_t previous;
    };
    for (const Case& c : {Case{0x100, true, 0x108, true, 0x000}, Case{0x109, true, 0x110, true, 0x108},
                          Case{0x110, true, 0x120, true, 0x108}, Case{0x120, false, 0x120, false, 0x120},
                          Case{0x300, false, 0x300, false, 0x300}}) {
        uint32_t next = c.from;
        EXPECT_EQ(db.NextLineAddress(next, 0), c.nextFound) << std::hex << c.from;
        EXPECT_EQ(next, c.next) << std::hex << c.from;
        uint32_t previous = c.from;
        EXPECT_EQ(db.PreviousLineAddress(previous, -1), c.previousFound) << std::hex << c.from;
        EXPECT_EQ(previous, c.previous) << std::hex << c.from;
    }
}

TEST(Procedures, PlacementByStartAddress)
{
    DebugDatabase db;
    RecordingAnnouncer announcer;
    db.SetProjectAnnouncer(&announcer);
    ModuleInfo* m = db.AddModule("m", "");
    EXPECT_NE(db.AddProcedure(m, "b", 0x200, 0x2FF, m), nullptr);
    EXPECT_NE(db.AddProcedure(m, "a", 0x100, 0x1FF, m), nullptr);
    EXPECT_NE(db.AddProcedure(m, "d", 0x400, 0x4FF, m), nullptr);
    EXPECT_NE(db.AddProcedure(m, "c", 0x300, 0x3FF, m), nullptr);
    EXPECT_EQ(Starts(m), (std::vector<uint32_t>{0x100, 0x200, 0x300, 0x400}));
    EXPECT_EQ(m->lowest, 0x100u);
    EXPECT_EQ(m->highest, 0x4FFu);
    // Nested in the last block: no later start to insert before.
    EXPECT_EQ(db.AddProcedure(m, "inner", 0x410, 0x420, m), nullptr);
    EXPECT_EQ(Starts(m).size(), 4u);
    // Still announced, and kept alive for the window that shows it.
    EXPECT_EQ(announcer.procedures.back(), "m/inner");
    ASSERT_EQ(m->unplaced.size(), 1u);
    EXPECT_EQ(m->unplaced[0]->name, "inner");
    EXPECT_EQ(db.AddProcedure(nullptr, "x", 0, 1, nullptr), nullptr);
}

TEST(Procedures, ReorderIsOnePassNotASort)
{
    DebugDatabase db;
    ModuleInfo* m = db.AddModule("m", "");
    for (uint32_t start : {0x100u, 0x80u, 0x200u, 0x90u}) {
        ProcedureInfo* p = db.AddScopeProcedure(m, "p");
        db.WidenProcedure(m, p, start);
        db.WidenProcedure(m, p, start + 4);
    }
    db.ReorderProcedures(m);
    EXPECT_EQ(Starts(m), (std::vector<uint32_t>{0x80, 0x100, 0x200, 0x90}));
}

TEST(Procedures, LookupsByAddressAndName)
{
    DebugDatabase db;
    ModuleInfo* lib = db.AddModule("LIBRARY", "");
    ModuleInfo* m = db.AddModule("m", "");
    db.AddProcedure(lib, "LIB", 0x0, 0x2F, nullptr);
    ProcedureInfo* f = db.AddProcedure(m, "f", 0x100, 0x17F, m);
    ProcedureInfo* g = db.AddProcedure(m, "g", 0x180, 0x1FF, m);
    EXPECT_EQ(db.ModuleForAddress(0x10), lib);
    EXPECT_EQ(db.ModuleForAddress(0x17F), m);
    EXPECT_EQ(db.ModuleForAddress(0x80), nullptr);
    EXPECT_EQ(db.ProcedureForAddress(0x180), g);
    EXPECT_EQ(db.ProcedureForAddress(0x180, lib), nullptr);
    EXPECT_EQ(db.ProcedureByName("f"), f);
    EXPECT_EQ(db.ProcedureByName("f", lib), nullptr);
    EXPECT_EQ(db.ModuleIndexByName("m"), 1);
    EXPECT_EQ(db.ModuleIndexByName("M"), -1);
    EXPECT_EQ(db.ModuleStartAddress(1), 0x100);
    db.AddModule("empty", "");
    EXPECT_EQ(db.ModuleStartAddress(2), -1);
    // A scope that never got code matches nothing.
    db.AddScopeProcedure(m, "never");
    EXPECT_EQ(db.ProcedureForAddress(0x280, m), nullptr);
    EXPECT_EQ(db.ProcedureForAddress(0xFFFFFFFF, m), nullptr);
    EXPECT_EQ(db.ModuleForAddress(0x200), nullptr);
}

class SymbolScopes : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.AddModule("LIBRARY", "");
        main = db.AddModule("MAIN", "");
        other = db.AddModule("other", "");
        mainProc = db.AddProcedure(main, "MAIN", 0x100, 0x1FF, main);
        helper = db.AddProcedure(main, "helper", 0x200, 0x2FF, main);
        work = db.AddProcedure(other, "work", 0x300, 0x3FF, other);
        db.AddSymbol(0x30, "count", SK_PUBLIC, 2, 1, nullptr, TypeRef());  // module MAIN
        db.AddSymbol(0x31, "count", SK_LOCAL, 2, 1, mainProc, TypeRef());  // MAIN:MAIN
        db.AddSymbol(0x32, "count", SK_LOCAL, 2, 1, helper, TypeRef());    // MAIN:helper
        db.AddSymbol(0x33, "count", SK_LOCAL, 2, 2, work, TypeRef());      // other:work
        db.AddSymbol(0x40, "solo", SK_PUBLIC, 2, 2, nullptr, TypeRef());
    }
    uint32_t At(const char* text)
    {
        SymbolInfo* s = db.LookupQualifiedSymbol(text);
        return s != nullptr ? s->address : 0xDEAD;
    }
    DebugDatabase db;
    ModuleInfo* main = nullptr;
    ModuleInfo* other = nullptr;
    ProcedureInfo* mainProc = nullptr;
    ProcedureInfo* helper = nullptr;
    ProcedureInfo* work = nullptr;
};

TEST_F(SymbolScopes, QualifiedNames)
{
    struct Case {
        const char* text;
        uint32_t address;
    };
    for (const Case& c : {Case{"count", 0x30}, Case{"MAIN:count", 0x31}, Case{"work:count", 0x33},
                          Case{"helper:count", 0x32}, Case{"nowhere:count", 0x30}, Case{"other:count", 0x33},
                          Case{"MAIN:helper:count", 0x32}, Case{"MAIN:nosuch:count", 0x32},
                          Case{"nosuch:MAIN:count", 0xDEAD}, Case{"missing", 0xDEAD}, Case{"other:solo", 0x40}})
        EXPECT_EQ(At(c.text), c.address) << c.text;
}

TEST_F(SymbolScopes, ModuleWithoutProcedureOfItsNameGivesTheModulesLatest)
{
    // Without a procedure named like the module, MAIN:count is the latest
    // count of the module.
    mainProc->name = "start";
    EXPECT_EQ(At("MAIN:count"), 0x32u);
}

TEST_F(SymbolScopes, AddressOfNameByScope)
{
    uint32_t address = 1;
    EXPECT_TRUE(db.AddressOfName("count", address, -1, nullptr));
    EXPECT_EQ(address, 0x33u);
    EXPECT_TRUE(db.AddressOfName("count", address, 1, nullptr));
    EXPECT_EQ(address, 0x32u);
    EXPECT_TRUE(db.AddressOfName("count", address, 1, mainProc));
    EXPECT_EQ(address, 0x31u);
    EXPECT_FALSE(db.AddressOfName("count", address, 2, mainProc));
    EXPECT_EQ(address, 0u);
}

TEST(Database, ClearEmptiesEverything)
{
    DebugDatabase db;
    ModuleInfo* m = db.AddModule("m", "");
    db.AddProcedure(m, "f", 0, 10, m);
    db.AddSymbol(0x10, "s", SK_PUBLIC, 2, 0, nullptr, TypeRef());
    db.AddLineRecord(0, 1, 0);
    db.CreateTypdesc(TK_STRUCT);
    db.extendedDebugSeen = db.objectLoaded = true;
    db.ClearDatabase();
    EXPECT_EQ(db.ModuleCount(), 0);
    EXPECT_EQ(db.SymbolCount(), 0u);
    EXPECT_FALSE(db.HasLineInformation());
    EXPECT_TRUE(db.TypeDescriptors().empty());
    EXPECT_FALSE(db.extendedDebugSeen);
    EXPECT_FALSE(db.objectLoaded);
    EXPECT_EQ(db.OwnerModuleForCode(0), nullptr);
}

TEST(Database, OwnerModuleOfCodeComesFromKindBitThree)
{
    DebugDatabase db;
    db.AddModule("LIBRARY", "");
    db.AddModule("m", "");
    db.AddSymbol(0x500, "plain", SK_GLOBAL, 0, 1, nullptr, TypeRef());
    EXPECT_EQ(db.OwnerModuleForCode(0x500)->index, 0);
    db.AddSymbol(0x500, "owned", 8, 0, 1, nullptr, TypeRef());
    EXPECT_EQ(db.OwnerModuleForCode(0x500)->index, 1);
}

}  // namespace

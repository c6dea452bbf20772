#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debuginfo/DebugDatabase.h"
#include "debuginfo/FileImage.h"
#include "tests/debuginfo/OmfWriter.h"
#include "tests/debuginfo/TestDoubles.h"

namespace {

class Reader : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.SetProcessor(&processor);
        db.SetProjectAnnouncer(&announcer);
        db.SetMessages(&messages);
    }
    int Read(const OmfWriter& w, const std::string& path = "/nonexistent/prog.omf")
    {
        return db.ReadAbsoluteImage(w.bytes.data(), w.bytes.size(), path, &progress);
    }
    std::vector<std::string> Blocks(int module)
    {
        std::vector<std::string> names;
        for (const auto& p : db.ModuleAt(module)->procedures) {
            char range[32];
            std::snprintf(range, sizeof range, "@%X-%X", p->start, p->end);
            names.push_back(p->name + range);
        }
        return names;
    }
    const SymbolInfo* Symbol(const char* name)
    {
        const auto* list = db.SymbolsNamed(name);
        return list != nullptr && !list->empty() ? list->back() : nullptr;
    }

    FakeProcessor processor;
    RecordingAnnouncer announcer;
    RecordingMessages messages;
    RecordingProgress progress;
    DebugDatabase db;
};

TEST_F(Reader, CodeWithoutDebugRecordsBecomesLibraryBlocks)
{
    OmfWriter w;
    w.Begin(0x02).Name("prog").Byte(0).Byte(0).End();
    w.Content(0x0000, {0x02, 0x00, 0x30}).Content(0x0030, {0xE4, 0x80, 0xFE});
    w.Begin(0x04).Name("prog").Byte(0).Byte(0).End();
    EXPECT_EQ(Read(w), 1);
    ASSERT_EQ(db.ModuleCount(), 1);
    EXPECT_EQ(db.ModuleAt(0)->name, "LIBRARY");
    EXPECT_EQ(Blocks(0), (std::vector<std::string>{"LIB@0-2", "LIB@30-32"}));
    EXPECT_EQ(processor.code[0x31], 0x80);
    EXPECT_EQ(processor.code[0x02], 0x30);
    EXPECT_FALSE(db.HasLineInformation());
    EXPECT_EQ(progress.range, w.bytes.size());
    EXPECT_EQ(progress.positions.back(), w.bytes.size());
}

TEST_F(Reader, LibraryModuleNamesItsFirstCodeBlock)
{
    OmfWriter w;
    w.ModuleBegin("?C_STARTUP").Content(0x0000, {0x02, 0x01, 0x00});
    w.Symbols(1, {{0x00, 0x0000, 0, "start"}});
    w.Content(0x0003, {0x00}).ModuleEnd("?C_STARTUP");
    EXPECT_EQ(Read(w), 1);
    EXPECT_EQ(db.ModuleCount(), 1);
    EXPECT_EQ(Blocks(0), (std::vector<std::string>{"?C_STARTUP@0-2", "CONST@3-3"}));
    EXPECT_EQ(announcer.procedures.front(), "LIBRARY/?C_STARTUP");
    const SymbolInfo* start = Symbol("start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->module, 0);
    EXPECT_EQ(start->procedure, db.ModuleAt(0)->procedures[0].get());
    EXPECT_TRUE(start->type.IsNone());
}

TEST_F(Reader, LibrarySymbolsWithoutABlockAreDropped)
{
    OmfWriter w;
    w.ModuleBegin("?C_LIB").Symbols(1, {{0x00, 0x10, 0, "early"}}).ModuleEnd("?C_LIB");
    EXPECT_EQ(Read(w), 1);
    EXPECT_EQ(Symbol("early"), nullptr);
}

TEST_F(Reader, ModuleScopesProceduresAndConstants)
{
    OmfWriter w;
    w.ModuleBegin("prog");
    w.Symbols(1, {{0x00, 0x0100, 0, "main"}, {0x42, 0x08, 0, "counter"}});
    w.Content(0x0080, {1, 2, 3, 4});  // outside any procedure
    w.ProcedureBegin("main").Content(0x0100, std::vector<uint8_t>(0x20, 0xE4));
    w.Symbols(0, {{0x42, 0x09, 0, "i"}});
    w.Lines({{0x100, 10}, {0x104, 11}, {0x110, 12}});
    w.ProcedureEnd("main");
    // Without extended debug, a procedure end keeps the scope open.
    w.Content(0x0120, {0x22});
    w.ProcedureBegin("unused").ProcedureEnd("unused");
    w.ModuleEnd("prog");
    w.Lines({{0x200, 99}});  // no module open: dropped
    EXPECT_EQ(Read(w), 1);
    ASSERT_EQ(db.ModuleCount(), 2);
    EXPECT_EQ(Blocks(0), (std::vector<std::string>{"CONST@80-83"}));
    EXPECT_EQ(Blocks(1), (std::vector<std::string>{"main@100-120", "unused@FFFFFFFF-0"}));
    EXPECT_EQ(db.ModuleAt(1)->lowest, 0x100u);
    EXPECT_EQ(db.ModuleAt(1)->highest, 0x120u);

    // Before the first procedure code basic types read as code 3, after it as 5.
    EXPECT_EQ(Symbol("counter")->type.BasicCode(), 3);
    EXPECT_EQ(Symbol("counter")->space, 2);
    EXPECT_EQ(Symbol("counter")->kind, SK_PUBLIC);
    EXPECT_EQ(Symbol("i")->type.BasicCode(), 5);
    EXPECT_EQ(Symbol("i")->kind, SK_LOCAL);
    EXPECT_EQ(Symbol("i")->procedure, db.ProcedureByName("main"));
    EXPECT_EQ(Symbol("i")->module, 1);

    uint32_t address = 0;
    EXPECT_TRUE(db.LineToAddress(11, 1, address));
    EXPECT_EQ(address, 0x104u);
    EXPECT_FALSE(db.HasLineAt(0x200));
    EXPECT_EQ(announcer.modules, (std::vector<std::string>{"LIBRARY", "prog"}));
    EXPECT_FALSE(db.extendedDebugSeen);
}

TEST_F(Reader, ExtendedDebugItemsKeepBasicTypesAndCloseProcedures)
{
    OmfWriter w;
    w.ModuleBegin("ext").ProcedureBegin("f").Content(0x10, {0, 0});
    w.Symbols(0, {{0x42, 0x20, 6, "wide"}}, 0x22);
    w.ProcedureEnd("f");
    w.Content(0x40, {0});  // after the procedure's end: a constant block
    w.ModuleEnd("ext");
    EXPECT_EQ(Read(w), 1);
    EXPECT_TRUE(db.extendedDebugSeen);
    EXPECT_EQ(db.ModuleAt(1)->extendedDebug, 1);
    EXPECT_EQ(Symbol("wide")->type.BasicCode(), 6);
    EXPECT_EQ(Blocks(1), (std::vector<std::string>{"f@10-11"}));
    EXPECT_EQ(Blocks(0), (std::vector<std::string>{"CONST@40-40"}));
}

TEST_F(Reader, SegmentSymbolsOnlyForCode)
{
    OmfWriter w;
    w.ModuleBegin("seg");
    w.Symbols(2, {{0x00, 0x300, 7, "CODESEG"}, {0x42, 0x30, 0, "DATASEG"}});
    w.ModuleEnd("seg");
    EXPECT_EQ(Read(w), 1);
    ASSERT_NE(Symbol("CODESEG"), nullptr);
    EXPECT_EQ(Symbol("CODESEG")->kind, SK_GLOBAL);
    EXPECT_EQ(Symbol("CODESEG")->module, 1);
    EXPECT_EQ(Symbol("CODESEG")->type.BasicCode(), 7);
    EXPECT_EQ(Symbol("DATASEG"), nullptr);
}

TEST_F(Reader, SourceNameNeedsAPrefix)
{
    OmfWriter w;
    w.ModuleBegin("m").SourceName("m.c").ModuleEnd("m");
    EXPECT_EQ(Read(w), 1);
    EXPECT_EQ(db.ModuleAt(1)->sourcePath, "");
    db.ClearDatabase();
    db.sourcePathPrefix = "/src/";
    EXPECT_EQ(Read(w), 1);
    EXPECT_EQ(db.ModuleAt(1)->sourcePath, "/src/m.c");
}

struct DamageCase {
    const char* name;
    std::vector<uint8_t> tail;  // appended after a good module with code
    int result;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class Damaged : public Reader, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(Damaged, KeepsWhatCameBefore)
{
    OmfWriter w;
    w.ModuleBegin("ok").ProcedureBegin("f").Content(0x10, {0xAB}).ProcedureEnd("f");
    w.bytes.insert(w.bytes.end(), GetParam().tail.begin(), GetParam().tail.end());
    // Anything after the damage must not be read.
    w.Content(0x20, {0xCD}).ModuleBegin("after");
    EXPECT_EQ(Read(w), GetParam().result);
    EXPECT_EQ(processor.code[0x10], 0xAB);
    EXPECT_EQ(processor.code[0x20], 0xFF);
    EXPECT_EQ(db.ModuleIndexByName("after"), -1);
    EXPECT_EQ(Blocks(1), (std::vector<std::string>{"f@10-10"}));
}

INSTANTIATE_TEST_SUITE_P(
    Records, Damaged,
    ::testing::Values(
        DamageCase{"WrongChecksum", {0x06, 0x05, 0x00, 0x00, 0x20, 0x00, 0xCD, 0x00}, 0},
        // A scope record whose name runs past the record.
        DamageCase{"NamePastRecord", OmfWriter().Begin(0x10).Bytes({0x00, 0x09, 'a'}).End().bytes, 1},
        // A content record too short for its own offset.
        DamageCase{"ContentWithoutOffset", OmfWriter().Begin(0x06).Bytes({0x00, 0x20}).End().bytes, 1},
        // Debug items cut in the middle of an item.
        DamageCase{"ItemCutShort", OmfWriter().Begin(0x12).Bytes({0x01, 0x00, 0x42, 0x20}).End().bytes, 1},
        DamageCase{"LineItemCutShort", OmfWriter().Begin(0x12).Bytes({0x03, 0x00, 0x20, 0x00, 0x05}).End().bytes, 1},
        DamageCase{"TypeRecordCutShort", OmfWriter().Begin(0x20).Bytes({0x25, 0x04}).End().bytes, 1},
        DamageCase{"SourceNameCutShort", OmfWriter().Begin(0x24).Bytes({0, 0, 0, 5, 'a'}).End().bytes, 1},
        // A length of FFFFH: with 16-bit arithmetic the record would look 2 bytes long.
        DamageCase{"LengthNearLimit", {0x06, 0xFF, 0xFF, 0x00, 0x20, 0x00}, 1},
        DamageCase{"EmptyContent", {0x10, 0x01, 0x00, 0xEF}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Reader, MissingFileCreatesNothing)
{
    EXPECT_EQ(db.ReadAbsoluteFile(::testing::TempDir() + "missing.omf"), -1);
    EXPECT_EQ(db.ModuleCount(), 0);
}

TEST_F(Reader, WarnsOncePerModuleWhoseSourceIsNewer)
{
    namespace fs = std::filesystem;
    fs::path dir = fs::path(::testing::TempDir()) / "newer";
    fs::create_directories(dir);
    std::ofstream(dir / "fresh.c") << "int x;\n";
    std::ofstream(dir / "old.c") << "int y;\n";
    std::ofstream(dir / "alt.c");  // empty: the .c51 file is taken instead
    std::ofstream(dir / "alt.c51") << "int z;\n";
    int64_t freshTime = 0;
    ASSERT_TRUE(FileModificationTime((dir / "fresh.c").string(), freshTime));
    int64_t oldTime = 0;
    ASSERT_TRUE(FileModificationTime((dir / "old.c").string(), oldTime));
    // The object file is taken as newer than old.c only.
    fs::last_write_time(dir / "old.c", fs::last_write_time(dir / "fresh.c") - std::chrono::hours(2));
    ASSERT_TRUE(FileModificationTime((dir / "old.c").string(), oldTime));
    db.absoluteFileTime = oldTime + 1;

    OmfWriter w;
    for (const char* name : {"fresh", "old", "alt", "nofile"})
        w.ModuleBegin(name).ModuleEnd(name);
    EXPECT_EQ(Read(w, (dir / "prog.omf").string()), 1);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text,
              "The source file  fresh.c is newer than the absolut file. This could cause problems with the "
              "attachment or most unfortunately a crash of the program !");
    EXPECT_EQ(messages.shown[0].caption, "eead the absolut files...");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Exclamation);
    EXPECT_NE(messages.shown[1].text.find(" alt.c51 is newer"), std::string::npos);
    EXPECT_EQ(db.ModuleCount(), 5);
}

}  // namespace

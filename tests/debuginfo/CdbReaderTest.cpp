// The SDCC debug-file reader: records as SDCC 4.2 writes them, what they
// become in the database, and files that are missing, stale or broken.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <sys/time.h>

#include "common/Processor.h"
#include "debuginfo/CdbReader.h"
#include "debuginfo/DebugDatabase.h"

namespace {

CdbProgram Parse(const std::string& text)
{
    return ParseCdb(text.data(), text.size());
}

// A small module in SDCC's own forms: a structure with a bit field and a
// pointer to itself, a two-dimensional array, a register local of four
// registers, a frame local, a file static, and C lines of two blocks.
const char* const kModule =
    "M:m\n"
    "F:G$f$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
    "F:Fm$g$0_0$0({2}DF,SI:U),C,0,0,0,0,0\n"
    "T:Fm$node[({0}S:S$bits$0_0$0({1}SB2$3:U),Z,0,0)({1}S:S$next$0_0$0({3}DG,STnode:S),Z,0,0)"
    "({4}S:S$grid$0_0$0({8}DA2d,DA2d,SI:S),Z,0,0)]\n"
    "S:G$head$0_0$0({12}STnode:S),F,0,0\n"
    "S:G$xp$0_0$0({2}DX,SI:U),E,0,0\n"
    "S:Fm$count$0_0$0({1}SC:U),E,0,0\n"
    "S:Lm.f$wide$1_0$1({4}SL:U),R,0,0,[r4,r5,r6,r7]\n"
    "S:Lm.f$gone$1_0$1({1}SC:U),R,0,0,[]\n"
    "S:Lm.f$framed$2_0$2({2}SI:S),B,1,-3\n"
    "S:G$f$0_0$0({2}DF,SV:S),C,0,0\n"
    "L:G$head$0_0$0:10\n"
    "L:G$xp$0_0$0:30\n"
    "L:Fm$count$0_0$0:32\n"
    "L:G$f$0$0:100\n"
    "L:XG$f$0$0:11F\n"
    "L:Fm$g$0$0:120\n"
    "L:XFm$g$0$0:12F\n"
    "L:C$m.c$3$1_0$1:100\n"
    "L:C$m.c$5$2_0$2:108\n"
    "L:C$m.c$7$1_0$1:118\n"
    "L:A$m$40:100\n";

TEST(CdbReader, RecordsBecomeModulesProceduresSymbolsAndLines)
{
    CdbProgram program = Parse(std::string(kModule) + "L:G$bp$0_0$0:18\n");
    EXPECT_EQ(program.skippedLines, 0u);
    DebugDatabase db;
    CdbApplied applied = ApplyCdb(db, program);
    EXPECT_EQ(applied.modules, 1);
    EXPECT_EQ(applied.procedures, 2);
    EXPECT_EQ(db.layout, ProgramLayout::Sdcc);
    EXPECT_EQ(db.framePointerAddress, 0x18);
    ASSERT_EQ(db.ModuleCount(), 2);
    EXPECT_EQ(db.ModuleAt(0)->name, "LIBRARY");
    ModuleInfo* m = db.ModuleAt(1);
    EXPECT_EQ(m->name, "m");
    EXPECT_EQ(m->extendedDebug, 1);
    ASSERT_EQ(m->procedures.size(), 2u);
    EXPECT_EQ(m->procedures[0]->name, "f");
    EXPECT_EQ(m->procedures[0]->start, 0x100u);
    EXPECT_EQ(m->procedures[0]->end, 0x11Fu);
    EXPECT_EQ(m->procedures[1]->name, "g");

    // C lines only: the assembler record of a C module is not a line of it.
    uint32_t address = 0;
    EXPECT_TRUE(db.LineToAddress(5, 1, address));
    EXPECT_EQ(address, 0x108u);
    EXPECT_FALSE(db.LineToAddress(40, 1, address));

    SymbolInfo* wide = db.FindSymbol("wide", 1, m->procedures[0].get());
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->storage, SS_REGISTERS);
    ASSERT_EQ(wide->registerCount, 4);
    EXPECT_EQ(wide->registerCodes[0], 4);
    EXPECT_EQ(wide->registerCodes[3], 7);
    EXPECT_EQ(wide->type.BasicCode(), 7);
    // Optimised away: no registers, kept so that its name hides no other.
    SymbolInfo* gone = db.FindSymbol("gone", -1, nullptr);
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->storage, SS_OPTIMISED);
    SymbolInfo* framed = db.FindSymbol("framed", -1, nullptr);
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->storage, SS_STACK);
    EXPECT_EQ(framed->stackOffset, -3);
    EXPECT_EQ(framed->level, 2);
    EXPECT_EQ(framed->block, 2);
    SymbolInfo* count = db.FindSymbol("count", -1, nullptr);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->kind, SK_LOCAL);
    EXPECT_EQ(count->module, 1);
    EXPECT_EQ(count->procedure, nullptr);
    SymbolInfo* f = db.FindSymbol("f", -1, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->address, 0x100u);
    EXPECT_EQ(f->type.BasicCode(), 10);
}

// sdas8051 -y writes line records for an assembler module and nothing else.
TEST(CdbReader, AssemblerModulesFromTheirLineRecords)
{
    DebugDatabase db;
    CdbApplied applied =
        ApplyCdb(db, Parse(std::string(kModule) + "L:A$helper$5:6E\nL:A$helper$8:74\nL:A$helper$6:70\n"));
    EXPECT_EQ(applied.modules, 2);
    ModuleInfo* helper = nullptr;
    ASSERT_NE(db.ModuleIndexByName("helper", &helper), -1);
    EXPECT_EQ(db.ModuleForAddress(0x70), helper);
    ASSERT_EQ(helper->procedures.size(), 1u);
    EXPECT_EQ(helper->procedures[0]->start, 0x6Eu);
    EXPECT_EQ(helper->procedures[0]->end, 0x74u);
    uint32_t address = 0;
    EXPECT_TRUE(db.LineToAddress(6, helper->index, address));
    EXPECT_EQ(address, 0x70u);
}

TEST(CdbReader, TypeChainsBecomeDescriptors)
{
    DebugDatabase db;
    ApplyCdb(db, Parse(kModule));
    SymbolInfo* head = db.FindSymbol("head", -1, nullptr);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->space, MS_XDATA);
    EXPECT_EQ(head->address, 0x10u);
    const CTypdesc* node = head->type.Descriptor();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->kind, TK_STRUCT);
    EXPECT_EQ(node->size, 12);
    EXPECT_EQ(db.StructureByTag("node"), node);
    const CTypdesc* list = node->type.Descriptor();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->members.size(), 3u);

    const CTypdesc* bits = list->members[0];
    EXPECT_EQ(bits->name, "bits");
    const CTypdesc* field = bits->type.Descriptor();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->kind, TK_BITFIELD);
    EXPECT_EQ(field->offset, 2);
    EXPECT_EQ(field->size, 3);

    // The pointer member leads back to the same structure.
    const CTypdesc* next = list->members[1];
    EXPECT_EQ(next->offset, 1);
    const CTypdesc* pointer = next->type.Descriptor();
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->kind, TK_POINTER);
    EXPECT_EQ(pointer->type.Descriptor(), node);

    const CTypdesc* grid = list->members[2]->type.Descriptor();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->kind, TK_ARRAY);
    EXPECT_EQ(grid->count, 2);
    EXPECT_EQ(grid->size, 2);
    EXPECT_EQ(grid->ByteSize(), 8);
    const CTypdesc* row = grid->type.Descriptor();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->offset, 1);
    EXPECT_EQ(row->type.BasicCode(), 4);

    const CTypdesc* xp = db.FindSymbol("xp", -1, nullptr)->type.Descriptor();
    ASSERT_NE(xp, nullptr);
    EXPECT_EQ(xp->kind, TK_SPACED_POINTER);
    EXPECT_EQ(xp->offset, 2);  // XDATA
    EXPECT_EQ(xp->size, 2);
    EXPECT_EQ(xp->type.BasicCode(), 5);
}

TEST(CdbReader, LinesThatDoNotParseAreCountedAndSkipped)
{
    const std::string text = std::string(kModule) +
                             "S:G$broken$0_0$0({2}SI:U,E,0,0\n"  // no closing parenthesis
                             "L:C$m.c$x$1_0$1:100\n"             // no line number
                             "T:Fm$empty[(\n"
                             "Q:unknown\n"
                             "L:G$far$0_0$0:123456789\n"  // an address of more than 32 bits
                             "\n"
                             "S:G$fine$0_0$0({1}SC:U),E,0,0\r\n"
                             "L:G$fine$0_0$0:40\r\n";
    CdbProgram program = Parse(text);
    EXPECT_EQ(program.skippedLines, 5u);
    DebugDatabase db;
    ApplyCdb(db, program);
    ASSERT_NE(db.FindSymbol("fine", -1, nullptr), nullptr);
    EXPECT_EQ(db.FindSymbol("fine", -1, nullptr)->address, 0x40u);
    EXPECT_EQ(db.FindSymbol("broken", -1, nullptr), nullptr);
}

// Every type form SDCC 4.2 writes: bool as a type with no base ("{1}:S",
// also as a member), long long as an eight-byte int, void and function
// pointers, EEPROM pointers, arrays of pointers.
TEST(CdbReader, EveryTypeFormSdccWrites)
{
    const std::string text = std::string(kModule) +
                             "T:Fm$flags[({0}S:S$on$0_0$0({1}:S),Z,0,0)({1}S:S$n$0_0$0({1}SC:U),Z,0,0)]\n"
                             "S:G$ready$0_0$0({1}:S),E,0,0\n"
                             "S:G$fl$0_0$0({2}STflags:S),E,0,0\n"
                             "S:G$ll$0_0$0({8}SI:S),E,0,0\n"
                             "S:G$ulls$0_0$0({16}DA2d,SI:U),F,0,0\n"
                             "S:G$vp$0_0$0({3}DG,SV:S),E,0,0\n"
                             "S:G$fp$0_0$0({2}DC,DF,SI:S),E,0,0\n"
                             "S:G$ep$0_0$0({2}DA,SC:U),E,0,0\n"
                             "S:G$names$0_0$0({6}DA2d,DG,SC:U),E,0,0\n"
                             "L:G$ready$0_0$0:40\nL:G$fl$0_0$0:41\nL:G$ll$0_0$0:43\nL:G$ulls$0_0$0:200\n"
                             "L:G$vp$0_0$0:4B\nL:G$fp$0_0$0:4E\nL:G$ep$0_0$0:50\nL:G$names$0_0$0:52\n";
    CdbProgram program = Parse(text);
    EXPECT_EQ(program.skippedLines, 0u);
    DebugDatabase db;
    ApplyCdb(db, program);
    auto type = [&](const char* name) { return db.FindSymbol(name, -1, nullptr)->type; };
    constexpr int kBool = 13, kLongLong = 14, kUnsignedLongLong = 15;
    EXPECT_EQ(type("ready").BasicCode(), kBool);
    const CTypdesc* flags = type("fl").Descriptor()->type.Descriptor();
    ASSERT_NE(flags, nullptr);
    ASSERT_EQ(flags->members.size(), 2u);  // the bool does not cost the others
    EXPECT_EQ(flags->members[0]->type.BasicCode(), kBool);
    EXPECT_EQ(flags->members[1]->offset, 1);
    EXPECT_EQ(type("ll").BasicCode(), kLongLong);
    EXPECT_EQ(type("ulls").Descriptor()->type.BasicCode(), kUnsignedLongLong);
    EXPECT_EQ(TypeByteSize(type("ulls")), 16);
    EXPECT_TRUE(type("vp").Descriptor()->type.IsNone());
    EXPECT_EQ(type("fp").Descriptor()->type.Descriptor()->kind, TK_FUNCTION);
    EXPECT_EQ(type("ep").Descriptor()->kind, TK_SPACED_POINTER);
    const CTypdesc* names = type("names").Descriptor();
    EXPECT_EQ(names->kind, TK_ARRAY);
    EXPECT_EQ(names->type.Descriptor()->kind, TK_POINTER);
    EXPECT_EQ(TypeByteSize(type("names")), 6);
}

// Types no compiler writes are refused by their line, never followed into a
// crash: a chain of 50,000 pointers, an array larger than any space.
TEST(CdbReader, TypesBeyondAnyRealOneAreSkipped)
{
    std::string deep = "S:G$deep$0_0$0({2}";
    for (int i = 0; i < 50000; ++i)
        deep += "DG,";
    deep += "SC:U),E,0,0\n";
    std::string bounded = "S:G$bounded$0_0$0({3}";
    for (int i = 0; i < 200; ++i)
        bounded += "DG,";
    bounded += "SC:U),E,0,0\n";
    const std::string text = std::string(kModule) + deep + bounded +
                             "S:G$huge$0_0$0({65536}DA65536d,DA65536d,DA65536d,SC:U),F,0,0\n"
                             "S:G$large$0_0$0({300}DA300d,SC:U),F,0,0\n"
                             "L:G$deep$0_0$0:40\nL:G$bounded$0_0$0:43\nL:G$huge$0_0$0:100\nL:G$large$0_0$0:100\n";
    CdbProgram program = Parse(text);
    EXPECT_EQ(program.skippedLines, 2u);
    ASSERT_EQ(program.skipped.size(), 2u);
    EXPECT_EQ(program.skipped[0], "line 23 (symbol deep)");
    EXPECT_EQ(program.skipped[1], "line 25 (symbol huge)");
    DebugDatabase db;
    ApplyCdb(db, program);
    EXPECT_EQ(db.FindSymbol("deep", -1, nullptr), nullptr);
    EXPECT_EQ(db.FindSymbol("huge", -1, nullptr), nullptr);
    ASSERT_NE(db.FindSymbol("bounded", -1, nullptr), nullptr);
    EXPECT_EQ(TypeByteSize(db.FindSymbol("large", -1, nullptr)->type), 300);
}

// A block's local stays in scope over the lines of the blocks nested in it,
// as blink's "now" in the if of its loop: SDCC gives those lines the inner
// block's number only.
TEST(CdbReader, ABlockIsOpenOverItsNestedBlocks)
{
    const std::string text =
        "M:n\nF:G$main$0_0$0({2}DF,SV:S),C,0,0,0,0,0\n"
        "S:Ln.main$now$3_0$18({2}SI:U),E,0,0\nL:Ln.main$now$3_0$18:30\n"
        "L:G$main$0$0:100\nL:XG$main$0$0:140\n"
        "L:C$n.c$70$1_0$16:100\nL:C$n.c$80$4_0$18:110\nL:C$n.c$81$3_0$18:114\n"
        "L:C$n.c$82$4_0$19:120\nL:C$n.c$90$4_0$19:128\nL:C$n.c$93$2_0$16:130\n";
    DebugDatabase db;
    ApplyCdb(db, Parse(text));
    EXPECT_EQ(db.FindVisibleSymbol("now", 0x100), nullptr);  // before its block
    EXPECT_NE(db.FindVisibleSymbol("now", 0x114), nullptr);
    EXPECT_NE(db.FindVisibleSymbol("now", 0x120), nullptr);  // in the nested block
    EXPECT_NE(db.FindVisibleSymbol("now", 0x128), nullptr);
    EXPECT_EQ(db.FindVisibleSymbol("now", 0x130), nullptr);  // after it
}

// Type names come from the C sources: SDCC's debug file has none.
TEST(CdbReader, TypeNamesOfTheSources)
{
    const std::string source =
        "#include <stdbool.h>\n"
        "typedef unsigned char byte; /* a comment; with a semicolon */\n"
        "typedef struct item { byte id; int v; } Item, *ItemPtr;\n"
        "typedef struct { int a; } Anonymous;\n"
        "typedef int (*Handler)(int);\n"
        "typedef char Name[8];\n"
        "typedef long __xdata *FarLong;\n"
        "void f(void) { typedef int Local; const char* s = \"typedef int Fake;\"; }\n"
        "typedef byte Octet;\n";
    std::vector<std::pair<std::string, std::string>> names;
    ReadSourceTypedefs(source, names);
    EXPECT_EQ(names, (std::vector<std::pair<std::string, std::string>>{{"byte", "unsigned char"},
                                                                       {"Item", "struct item"},
                                                                       {"ItemPtr", "struct item *"},
                                                                       {"FarLong", "long __xdata *"},
                                                                       {"Octet", "byte"}}));
}

// A frame local in IDATA (--stack-auto) and one on the external stack
// (--xstack): each is kept only when its frame pointer is known, from the
// debug file or from the map.
TEST(CdbReader, FrameLocalsNeedAFramePointer)
{
    const std::string text = std::string(kModule) + "S:Lm.f$xframed$2_0$2({2}SI:S),A,1,2\n";
    const std::string map = "Hexadecimal\n     00000018  _bp    _bp\n     00000019  _bpx   x\n";
    struct Case {
        const char* name;
        std::string records;
        int32_t bpFromMap, bpxFromMap;
        int32_t bp, bpx;
    } cases[] = {
        {"none", "", -1, -1, -1, -1},
        {"the map", "", FramePointerFromMap(map), FramePointerFromMap(map, "_bpx"), 0x18, 0x19},
        {"the debug file", "L:G$bp$0_0$0:18\nL:G$bpx$0_0$0:9\n", -1, -1, 0x18, 0x09},
        {"only the external one", "L:G$bpx$0_0$0:9\n", -1, -1, -1, 0x09},
    };
    for (const Case& c : cases) {
        DebugDatabase db;
        ApplyCdb(db, Parse(text + c.records), c.bpFromMap, c.bpxFromMap);
        EXPECT_EQ(db.framePointerAddress, c.bp) << c.name;
        EXPECT_EQ(db.externalFramePointerAddress, c.bpx) << c.name;
        SymbolInfo* framed = db.FindSymbol("framed", -1, nullptr);
        EXPECT_EQ(framed != nullptr, c.bp >= 0) << c.name;
        SymbolInfo* xframed = db.FindSymbol("xframed", -1, nullptr);
        ASSERT_EQ(xframed != nullptr, c.bpx >= 0) << c.name;
        if (xframed) {
            EXPECT_EQ(xframed->storage, SS_XSTACK) << c.name;
            EXPECT_EQ(xframed->space, MS_PDATA) << c.name;
            EXPECT_EQ(xframed->stackOffset, 2) << c.name;
        }
    }
    EXPECT_EQ(FramePointerFromMap("     00000018  _bpx   x\n     _bp\n"), -1);
}

TEST(CdbReader, VisibleNamesFollowTheCodeExecuting)
{
    const std::string text = std::string(kModule) +
                             "S:Lm.f$count$1_0$1({1}SC:U),E,0,0\n"
                             "L:Lm.f$count$1_0$1:33\n"
                             "S:Lm.f$count$2_0$2({1}SC:U),E,0,0\n"
                             "L:Lm.f$count$2_0$2:34\n"
                             "L:G$bp$0_0$0:18\n";
    DebugDatabase db;
    ApplyCdb(db, Parse(text));
    struct Case {
        uint32_t pc;
        uint32_t address;  // of the count found, 0 for none
    } cases[] = {
        {0x100, 0x33},  // f's outer block
        {0x10A, 0x34},  // the inner block hides the outer count
        {0x118, 0x33},  // back in the outer block
        {0x124, 0x32},  // g: the file static
        {0x200, 0x00},  // outside every module: neither static nor local
    };
    for (const Case& c : cases) {
        SymbolInfo* s = db.FindVisibleSymbol("count", c.pc);
        EXPECT_EQ(s != nullptr ? s->address : 0u, c.address) << std::hex << c.pc;
    }
    EXPECT_EQ(db.FindVisibleSymbol("framed", 0x100), nullptr);  // its block is not open yet
    EXPECT_NE(db.FindVisibleSymbol("framed", 0x108), nullptr);
    EXPECT_NE(db.FindVisibleSymbol("head", 0x200), nullptr);
}

class SdccDebugFileBeside : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zemo-cdb-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        Write("p.ihx", ":00000001FF\n");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void Write(const std::string& name, const std::string& text)
    {
        FILE* f = std::fopen((dir / name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    // Ages a file against the program's own time: the clock read by time() can be a tick behind the file
    // system's, so a file aged from it by one second could come out more than two seconds older.
    void Age(const std::string& name, int seconds)
    {
        struct stat program = {};
        ASSERT_EQ(stat((dir / "p.ihx").c_str(), &program), 0);
        struct timeval times[2] = {};
        times[0].tv_sec = times[1].tv_sec = program.st_mtim.tv_sec - seconds;
        times[0].tv_usec = times[1].tv_usec = program.st_mtim.tv_nsec / 1000;
        ASSERT_EQ(utimes((dir / name).c_str(), times), 0);
    }
    std::string Program() const { return (dir / "p.ihx").string(); }
    std::filesystem::path dir;
};

TEST_F(SdccDebugFileBeside, MissingStaleUnreadableAndUsable)
{
    SdccDebugFile missing = FindSdccDebugFile(Program());
    EXPECT_EQ(missing.state, SdccDebugFile::State::Missing);
    EXPECT_EQ(missing.message, "");

    Write("p.cdb", kModule);
    SdccDebugFile usable = FindSdccDebugFile(Program());
    EXPECT_EQ(usable.state, SdccDebugFile::State::Usable);
    ASSERT_NE(usable.program, nullptr);
    EXPECT_EQ(usable.message, "");

    Write("p.cdb", std::string(kModule) + "S:G$flag$0_0$0({1}SQ:U,E,0,0\n");
    EXPECT_EQ(FindSdccDebugFile(Program()).message,
              "1 line of the debug file p.cdb could not be read and was skipped: line 23 (symbol flag).");
    Write("p.cdb", std::string(kModule) + "garbage\nmore garbage\n");
    EXPECT_EQ(FindSdccDebugFile(Program()).message,
              "2 lines of the debug file p.cdb could not be read and were skipped: line 23, line 24.");

    // Written a moment before the program by the same link: still in use.
    Age("p.cdb", 1);
    EXPECT_EQ(FindSdccDebugFile(Program()).state, SdccDebugFile::State::Usable);
    Age("p.cdb", 60);
    SdccDebugFile stale = FindSdccDebugFile(Program());
    EXPECT_EQ(stale.state, SdccDebugFile::State::Stale);
    EXPECT_EQ(stale.program, nullptr);
    EXPECT_EQ(stale.message,
              "The debug file p.cdb is older than the program; the program is shown without its C symbols and "
              "types.");

    Write("p.cdb", "garbage\nS:G$x\n");
    SdccDebugFile unreadable = FindSdccDebugFile(Program());
    EXPECT_EQ(unreadable.state, SdccDebugFile::State::Unreadable);
    EXPECT_EQ(unreadable.program, nullptr);
    EXPECT_EQ(unreadable.message,
              "The debug file p.cdb could not be read (no module record; 2 lines not understood); the program is "
              "shown without its C symbols and types.");
}

}  // namespace

// The plug-in's exports: the command lines it understands, its window queries,
// the file hooks, and what Init hands to the host (menu entries, symbols).
#include "tests/plugin/ExecutorCase.h"
#include "tests/plugin/PeripheralSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testhost::PluginSymbol;
using testhost::recorder;

using HandleCommandLineFn = int (*)(const char*);
using HandleExtraWndCmdFn = void* (*)(int, void*, void*);
using HandleExtraWndUpdateCmdFn = int (*)(int);
using LoadFileFn = int (*)(const char*);
using WorkspaceFn = void (*)(const char*);

// Calls the plug-in's exports the way a host does, by looking each up by name and casting it to
// its function type. Commands are judged by their result and by comparing memory snapshots taken
// before and after, since a malformed line answers 0 just as a good one does. Init is judged by
// the menu entries and symbols that the test host's recorder collects. This helper passes a
// command line on and returns the window number, or 0.
int Command(const char* text)
{
    // Looked up at the first call and kept, so the plug-in has to stay loaded between tests.
    static auto fn = reinterpret_cast<HandleCommandLineFn>(PluginSymbol("HandleCommandLine"));
    return fn(text);
}

class PluginExportsTest : public ::testing::Test {
protected:
    CProcessor* p = testhost::FreshProcessor();
    // Some tests end with another language or with an owner set; this goes back to language 0
    // without an owner.
    ~PluginExportsTest() override { p->Init(0, 0); }
};

TEST_F(PluginExportsTest, EveryExportHasItsPlainName)
{
    // The lookup takes the bare name as a string, so an export with a decorated C++ name would not
    // be found.
    for (const char* name : {"prc", "HandleCommandLine", "HandleExtraWndCmd", "HandleExtraWndUpdateCmd", "LoadFile",
                             "LoadWorkspaceFile", "StoreWorkspaceFile"})
        EXPECT_NE(PluginSymbol(name), nullptr) << name;
}

TEST_F(PluginExportsTest, WindowFormsNameTheWindowOfTheLanguage)
{
    struct Form {
        const char* text;
        int english, german;
    };
    // The second character is skipped whatever it is, so "wxi" and "w C" work, while "wi" has its
    // letter in the skipped place. The timer window needs both letters: "w.t" and "w.tx" give 0.
    const Form forms[] = {
        {"w.i", 222, 223},  {"W.I", 222, 223},  {"wxi", 222, 223}, {"w.c", 220, 221}, {"w C", 220, 221},
        {"w.tm", 226, 226}, {"W.TM", 226, 226}, {"w.t", 0, 0},     {"w.tx", 0, 0},    {"w.x", 0, 0},
        {"w", 0, 0},        {"wi", 0, 0},       {"x.i", 0, 0},     {"", 0, 0},
    };
    for (int language : {0, 1}) {
        // The language passed to Init picks the number: "w.i" gives 222 for language 0 and 223 for
        // language 1. The timer window has 226 in both.
        p->Init(0, language);
        for (const Form& f : forms)
            EXPECT_EQ(Command(f.text), language == 1 ? f.german : f.english)
                << "'" << f.text << "' language " << language;
    }
}

TEST_F(PluginExportsTest, MemoryWriteCommandWritesTheLowByte)
{
    struct Write {
        const char* text;
        // The address is read as hexadecimal without a prefix, the value in C notation: "100 255"
        // writes FFH to 0100H, and "010" is octal and gives 08H. Only the low byte of the value is
        // kept, so 0x1A5 stores A5H and -1 stores FFH.
        int32_t space;  // -1: nothing is written
        uint32_t address;
        uint8_t value;
    };
    const Write writes[] = {
        {"$m x 100 255", MS_XDATA, 0x0100, 0xFF},
        {"$M X 200 0x12", MS_XDATA, 0x0200, 0x12},
        {"$m d 30 010", MS_DATA, 0x30, 0x08},  // octal
        {"$m D 31 -1", MS_DATA, 0x31, 0xFF},
        {"$m c 1234 0x1A5", MS_CODE, 0x1234, 0xA5},
        {"$m i 90 7", MS_IDATA, 0x90, 0x07},  // upper RAM, not P1
        {"$m I 12345 3", -1, 0, 0},           // cut to 16 bits: 2345H is outside IDATA
        {"$m x 12345 3", MS_XDATA, 0x2345, 0x03},
        {"$mx 300 4", -1, 0, 0},  // the character after "$m" is skipped, a blank is no space
        {"$m  x 300 4", -1, 0, 0},
    };
    for (const Write& w : writes) {
        // Taken anew for each line, because the writes of earlier lines stay in memory.
        exectest::State before = exectest::Snapshot(p);
        EXPECT_EQ(Command(w.text), 0) << w.text;
        exectest::State after = exectest::Snapshot(p);
        // Applies the expected write to the old snapshot, which must then equal the new one; a
        // stray write elsewhere in the compared memory shows up too.
        if (w.space != MS_CODE)
            before.Set({w.space, w.address, w.value});
        EXPECT_EQ(after.data, before.data) << w.text;
        EXPECT_EQ(after.upper, before.upper) << w.text;
        // Compared as a truth value, so a failure does not print the contents of XDATA.
        EXPECT_EQ(after.xdata == before.xdata, true) << w.text;
        if (w.space == MS_CODE) {
            // CODE is not among the fields compared above, so the byte is read back. Hex makes a
            // failure readable, as a uint8_t would print as a character.
            EXPECT_EQ(periph::Hex(periph::Get(p, w.address, MS_CODE)), periph::Hex(w.value)) << w.text;
        }
    }
    // Direct address 90H is the port and indirect 90H is upper RAM; the write with space i must
    // reach only the second.
    EXPECT_EQ(periph::Get(p, 0x90), 0xFFu) << "P1 untouched";
}

TEST_F(PluginExportsTest, MalformedMemoryWritesChangeNothing)
{
    // The snapshot comparison below leaves CODE out, so a breakpoint flag there serves as the
    // witness.
    p->SetCodePoint(0x0100, CPF_BREAK, MS_CODE);
    // Unknown space letters, a digit as the space, a missing value or address, an address that is
    // not hexadecimal, and lines that do not begin with "$m".
    const char* lines[] = {"$m q 100 1", "$m b 20 1", "$m p 10 1",   "$m x 100",  "$m x zz 1",  "$m x",
                           "$m",         "$",         "$ m x 100 1", "m x 100 1", "$n x 100 1", "$m 1 100 1"};
    for (const char* line : lines) {
        const exectest::State before = exectest::Snapshot(p);
        EXPECT_EQ(Command(line), 0) << line;
        const exectest::State after = exectest::Snapshot(p);
        EXPECT_EQ(after.data, before.data) << line;
        EXPECT_EQ(after.upper, before.upper) << line;
        EXPECT_TRUE(after.xdata == before.xdata) << line;
    }
    EXPECT_EQ(p->GetRawFlags(0x0100, MS_CODE), CPF_BREAK) << "no CODE write happened";
    // A null line is accepted and answers 0, like an empty one.
    EXPECT_EQ(Command(nullptr), 0);
}

TEST_F(PluginExportsTest, MemoryWriteCommandHasNoRegisterEffects)
{
    // SBUF through the command: nothing is sent. ACC: P follows.
    EXPECT_EQ(Command("$m d 99 0x41"), 0);
    // The value 1 has an odd number of set bits, so the parity bit, bit 0 of PSW, must become 1.
    EXPECT_EQ(Command("$m d e0 1"), 0);
    EXPECT_EQ(periph::Get(p, periph::kPsw) & 1, 1);
    EXPECT_EQ(periph::Get(p, periph::kSbuf), 0x41);
    auto transmit = reinterpret_cast<int (*)(unsigned char*)>(PluginSymbol("CtrlCoreTerminalTransmit"));
    ASSERT_NE(transmit, nullptr);
    unsigned char shown = 0;
    // The answer 0 means no byte is waiting to be shown, although SBUF now holds 41H.
    EXPECT_EQ(transmit(&shown), 0);
}

TEST_F(PluginExportsTest, WindowQueriesBeforeAnyWindowExists)
{
    auto update = reinterpret_cast<HandleExtraWndUpdateCmdFn>(PluginSymbol("HandleExtraWndUpdateCmd"));
    auto create = reinterpret_cast<HandleExtraWndCmdFn>(PluginSymbol("HandleExtraWndCmd"));
    // The answer is 2 for window numbers and for unknown numbers alike, so it does not tell the
    // two apart.
    for (int id : {220, 221, 222, 223, 226, 0, 999})
        EXPECT_EQ(update(id), 2) << id;
    // Only numbers without a window are tried: 224 and 225 fall in the gap between Interrupts and
    // Timer. A valid number is left out because it would ask for a real window.
    for (int id : {0, 224, 225, 999})
        EXPECT_EQ(create(id, nullptr, nullptr), nullptr) << id;
}

TEST_F(PluginExportsTest, FileHooksLeaveLoadingToTheHost)
{
    auto load = reinterpret_cast<LoadFileFn>(PluginSymbol("LoadFile"));
    auto loadWsp = reinterpret_cast<WorkspaceFn>(PluginSymbol("LoadWorkspaceFile"));
    auto storeWsp = reinterpret_cast<WorkspaceFn>(PluginSymbol("StoreWorkspaceFile"));
    const exectest::State before = exectest::Snapshot(p);
    // The file is one of the fixtures, so the answer 0 does not come from a missing file.
    EXPECT_EQ(load(FIXTURE_DIR "/programs/timer0.ihx"), 0);
    // The workspace hooks return nothing; the test can only see that the calls come back and that
    // memory is unchanged.
    loadWsp("/nonexistent/x.wsp");
    storeWsp("/nonexistent/x.wsp");
    const exectest::State after = exectest::Snapshot(p);
    EXPECT_EQ(after.data, before.data);
    // Read separately, because the comparison of data says nothing about CODE.
    EXPECT_EQ(periph::Get(p, 0, MS_CODE), 0xFFu) << "nothing was loaded";
}

TEST_F(PluginExportsTest, InitWithoutOwnerRegistersNothing)
{
    // The first argument is the owner; with 0 neither list may grow, whatever the language. The
    // check needs both lists empty when the test begins.
    p->Init(0, 1);
    EXPECT_TRUE(recorder().menuItems.empty());
    EXPECT_TRUE(recorder().symbols.empty());
}

TEST_F(PluginExportsTest, InitInsertsTheThreeMenuEntries)
{
    struct Want {
        unsigned id;
        const char* menu;
        unsigned bitmap;
        const char* shortText;
        const char* longText;
        unsigned long placement;
    };
    // The order counts, since entries are compared by position. The German set differs in the
    // numbers of Terminal and Interrupts and in one capital letter of the Terminal's long text.
    const std::vector<Want> english = {{220, "Terminal", 223, "Terminal", "Terminal simulation", 2},
                                       {222, "Interrupts", 229, "Interrupts", "Interrupts", 1},
                                       {226, "Timer", 239, "Timer", "ctrlcore-Timer", 1}};
    const std::vector<Want> german = {{221, "Terminal", 223, "Terminal", "Terminal Simulation", 2},
                                      {223, "Interrupts", 229, "Interrupts", "Interrupts", 1},
                                      {226, "Timer", 239, "Timer", "ctrlcore-Timer", 1}};
    // Language 2 is neither of the two known ones and must give the English set.
    for (int language : {0, 1, 2}) {
        // Init appends to the recorder, so without this the second pass would find six entries.
        recorder().menuItems.clear();
        p->Init(1, language);
        const auto& want = language == 1 ? german : english;
        // Stops the test on a wrong count, so the loop below cannot index past the end of the
        // recorded entries.
        ASSERT_EQ(recorder().menuItems.size(), want.size()) << language;
        for (size_t i = 0; i < want.size(); ++i) {
            const auto& got = recorder().menuItems[i];
            EXPECT_EQ(got.identifier, want[i].id);
            EXPECT_EQ(got.menuText, want[i].menu);
            EXPECT_EQ(got.bitmap, want[i].bitmap);
            EXPECT_EQ(got.shortText, want[i].shortText);
            EXPECT_EQ(got.longText, want[i].longText);
            EXPECT_EQ(got.placement, want[i].placement);
        }
    }
}

TEST_F(PluginExportsTest, InitRegistersRegisterThenBitSymbols)
{
    struct Sym {
        unsigned long address;
        const char* name;
    };
    const Sym registers[] = {{0x80, "P0"},   {0x81, "SP"},   {0x82, "DPL"},  {0x83, "DPH"},   {0x87, "PCON"},
                             {0x88, "TCON"}, {0x89, "TMOD"}, {0x8A, "TL0"},  {0x8B, "TL1"},   {0x8C, "TH0"},
                             {0x8D, "TH1"},  {0x90, "P1"},   {0x98, "SCON"}, {0x99, "SBUF"},  {0xA0, "P2"},
                             {0xA8, "IE"},   {0xB0, "P3"},   {0xB8, "IP"},   {0xC8, "T2CON"}, {0xCC, "TL2"},
                             {0xCD, "TH2"},  {0xD0, "PSW"},  {0xE0, "ACC"},  {0xF0, "B"}};
    // These are bit addresses, which overlap the register addresses: 88H is TCON above and IT0
    // here. ADH and AEH have no symbol, so EA follows ES directly.
    const Sym bits[] = {{0x88, "IT0"},  {0x89, "IE0"},  {0x8A, "IT1"}, {0x8B, "IE1"}, {0x8C, "TR0"}, {0x8D, "TF0"},
                        {0x8E, "TR1"},  {0x8F, "TF1"},  {0x98, "RI"},  {0x99, "TI"},  {0x9A, "RB8"}, {0x9B, "TB8"},
                        {0x9C, "REN"},  {0x9D, "SM2"},  {0x9E, "SM1"}, {0x9F, "SM0"}, {0xA8, "EX0"}, {0xA9, "ET0"},
                        {0xAA, "EX1"},  {0xAB, "ET1"},  {0xAC, "ES"},  {0xAF, "EA"},  {0xB0, "RXD"}, {0xB1, "TXD"},
                        {0xB2, "INT0"}, {0xB3, "INT1"}, {0xB4, "T0"},  {0xB5, "T1"},  {0xB6, "WR"},  {0xB7, "RD"},
                        {0xB8, "PX0"},  {0xB9, "PT0"},  {0xBA, "PX1"}, {0xBB, "PT1"}, {0xBC, "PS"},  {0xD0, "P"},
                        {0xD1, "F1"},   {0xD2, "OV"},   {0xD3, "RS0"}, {0xD4, "RS1"}, {0xD5, "F0"},  {0xD6, "AC"},
                        {0xD7, "CY"}};
    // The loop below uses 24 and 43 as plain numbers; these checks stop the build if a table
    // changes without them.
    static_assert(sizeof registers / sizeof registers[0] == 24);
    static_assert(sizeof bits / sizeof bits[0] == 43);

    p->Init(1, 0);
    // A reference into the recorder, so another Init before the loop ends would change what is
    // compared.
    const auto& got = recorder().symbols;
    ASSERT_EQ(got.size(), 24u + 43u);
    for (size_t i = 0; i < got.size(); ++i) {
        const bool isRegister = i < 24;
        // Registers come first, so index 23 is B and index 24 is the first bit, IT0.
        const Sym& want = isRegister ? registers[i] : bits[i - 24];
        EXPECT_EQ(got[i].name, want.name) << "symbol " << i;
        EXPECT_EQ(got[i].address, want.address) << want.name;
        // The type tells apart symbols that share an address: 3 for a register, 1 for a bit.
        EXPECT_EQ(got[i].type, isRegister ? 3 : 1) << want.name;
        EXPECT_EQ(got[i].space, 2) << want.name;
    }
}

}  // namespace

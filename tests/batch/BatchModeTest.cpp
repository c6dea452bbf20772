// The zemo executable in batch mode, run as a user runs it, on the example
// program: its stdout is compared with the expected text.
#include "tests/batch/BatchFixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using batchtest::BatchMode;
using batchtest::Result;

namespace {

// From SDCC's own listing of the example (blink.rst, blink.cdb): put_char
// starts at 00B2 on line 35; at 00B4 one JBC TI is both the loop on TI
// (line 37) and "TI = 0;" (line 39), reported as the later line.
TEST_F(BatchMode, BreakpointRunWhere)
{
    Result r = Zemo({"--batch", "blink.omf", "-c", "b.s 0xB2 C C", "-c", "run", "-c", "where", "-c", "into", "-c",
                     "where", "-c", "mode asm", "-c", "into", "-c", "where"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "stopped at 0x00B2: breakpoint\n"
              "PC=0x00B2 module=blink procedure=put_char line=35\n"
              "stopped at 0x00B4: line\n"
              "PC=0x00B4 module=blink procedure=put_char line=39\n"
              "stopped at 0x00B9: step\n"  // JBC TI: serial_init left TI set
              "PC=0x00B9 module=blink procedure=put_char line=40\n");
}

// put_text saves three registers around its call of put_char and main two
// around its calls (blink.rst: 0000DB lcall _put_char, 0001A7 lcall
// _put_text, 00019A push ar7): the trace names the calls alone, and the same
// after a reset and a new run, and further on in the main loop.
TEST_F(BatchMode, BacktraceAfterAResetAndANewRun)
{
    const std::string inPutText =
        "#0 0x00B2 module=blink procedure=put_char line=35\n"
        "#1 0x00DB module=blink procedure=put_text line=46\n";
    Result r = Zemo({"--batch",
                     "blink.omf",
                     "--serial",
                     "-c",
                     "b.s put_char C C",
                     "-c",
                     "run",
                     "-c",
                     "bt",
                     "-c",
                     "reset",
                     "-c",
                     "run",
                     "-c",
                     "bt",
                     "-c",
                     "b.c put_char",
                     "-c",
                     "b.s 0x1FA C C",
                     "-c",
                     "run",
                     "-c",
                     "b.c 0x1FA",
                     "-c",
                     "b.s put_char C C",
                     "-c",
                     "run",
                     "-c",
                     "bt"},
                    "");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string fromStart =
        "stopped at 0x00B2: breakpoint\n" + inPutText + "#2 0x01A7 module=blink procedure=main line=77\n";
    // 0001FA lcall __modsint, 000207 lcall _put_text: the loop's first report
    const std::string expected = fromStart + fromStart + "stopped at 0x01FA: breakpoint\n" +
                                 "stopped at 0x00B2: breakpoint\n" + inPutText +
                                 "#2 0x0207 module=blink procedure=main line=86\n";
    std::string out;  // without the program's serial output
    for (size_t at = 0; at < r.out.size();) {
        const size_t end = r.out.find('\n', at);
        const std::string line = r.out.substr(at, end - at + 1);
        if (line.rfind("stopped at", 0) == 0 || line.rfind("#", 0) == 0)
            out += line;
        at = end == std::string::npos ? r.out.size() : end + 1;
    }
    EXPECT_EQ(out, expected) << r.out;
}

// SDCC programs (tests/fixtures/batch): a line is reported only from the
// module that owns the address, and of two lines at one address the later
// statement. __mulint (shapes.map: 0199) is library code without lines.
TEST_F(BatchMode, WhereReportsTheLineOfTheOwningModule)
{
    Result r = Zemo({"--batch", "shapes.omf", "-c", "b.a 0x199", "-c", "run", "-c", "where", "-c", "b.c 0x199", "-c",
                     "b.s main", "-c", "reset", "-c", "run", "-c", "where"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "stopped at 0x0199: breakpoint\n"
              "PC=0x0199 module=LIBRARY procedure=CONST line=-\n"
              "stopped at 0x0105: breakpoint\n"
              "PC=0x0105 module=shapes procedure=main line=43\n");
}

// Breakpoints by function name and source line; "add_shape" is no number.
TEST_F(BatchMode, BreakpointsByNameAndLine)
{
    Result r = Zemo({"--batch", "shapes.omf", "-c", "b.s add_shape", "-c", "run", "-c", "where", "-c", "b.c add_shape",
                     "-c", "b.s shapes.c:48", "-c", "run", "-c", "where", "-c", "b.s add_shapes"});
    EXPECT_EQ(r.out,
              "stopped at 0x00AF: breakpoint\n"
              "PC=0x00AF module=shapes procedure=add_shape line=28\n"
              "stopped at 0x0147: breakpoint\n"
              "PC=0x0147 module=shapes procedure=main line=48\n");
    EXPECT_NE(r.err.find("add_shapes is neither a number nor a known name"), std::string::npos) << r.err;
}

// The batch mode reads the settings file but never writes one, neither in
// the working directory nor in the configuration directory.
TEST_F(BatchMode, SettingsAreReadNeverWritten)
{
    Result r = Zemo({"--batch", "blink.omf", "-c", "where"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "zemo.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".config"));

    // A settings file in the working directory is the one in force: its
    // processor list is used (here a library that does not load).
    const std::string settings = "[Processors]\nProc0=/nonexistent/libnone.so\n";
    std::filesystem::create_directories(dir / ".config/zemo");
    for (const auto& path : {dir / "zemo.ini", dir / ".config/zemo/zemo.ini"}) {
        FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(settings.c_str(), f);
        std::fclose(f);
        Result listed = Zemo({"--batch", "blink.omf", "-c", "where"});
        EXPECT_EQ(listed.status, 1) << path;
        EXPECT_EQ(listed.out, "") << path;
        std::filesystem::remove(path);
    }
}

// An SDCC fixture (tests/fixtures/sdcc/NAME) copied into to/sdcc. The copies
// keep the fixture's times: copied in directory order, a source could
// otherwise come out newer than the program built from it.
void CopySdccFixture(const std::string& name, const std::filesystem::path& to)
{
    std::filesystem::create_directory(to / "sdcc");
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURE_DIR "/sdcc/" + name)) {
        const std::filesystem::path copy = to / "sdcc" / entry.path().filename();
        std::filesystem::copy_file(entry.path(), copy);
        std::filesystem::last_write_time(copy, std::filesystem::last_write_time(entry.path()));
    }
}

// An SDCC program with its debug file (tests/fixtures/sdcc/shapes): C values
// in the print format, and stepping by C line onto the lines the .cdb
// records for shape_area (geometry.c 18 at 02BD, 19 at 02D7, 20 at 02D9).
TEST_F(BatchMode, SdccProgramWithItsDebugFile)
{
    CopySdccFixture("shapes", dir);
    Result r = Zemo({"--batch", "sdcc/shapes.omf",
                     "-c",      "run 200000",
                     "-c",      "print checksum",
                     "-c",      "print shapes[1]",
                     "-c",      "print/d shapes[1].origin.y",
                     "-c",      "print/d shape_count*100",
                     "-c",      "print geometry:counter",
                     "-c",      "print g_to_code",
                     "-c",      "print *(unsigned int __xdata *)0x3E",
                     "-c",      "reset",
                     "-c",      "b.s shape_area",
                     "-c",      "run",
                     "-c",      "over",
                     "-c",      "over",
                     "-c",      "where",
                     "-c",      "print/d w"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "stopped at 0x02BA: limit\n"
              "checksum = 0x0138\n"
              "shapes[1] = XD:{0x000F}\n"
              "shapes[1].origin.y = +300\n"
              "shape_count*100 = +300\n"  // an int, as C computes it
              "geometry:counter = 0x23\n"
              "g_to_code = ->CD:0x0314\n"
              "*(unsigned int __xdata *)0x3E = 0xBEEF\n"
              "stopped at 0x02BD: breakpoint\n"
              "stopped at 0x02D7: line\n"
              "stopped at 0x02D9: line\n"
              "PC=0x02D9 module=geometry procedure=shape_area line=20\n"
              "w = 10\n");
}

// C's answers in the batch mode, with the reason of every value it cannot
// give on stderr (tests/fixtures/sdcc/cvalues, the reentrant build): an
// optimised-out local hides the global of its name, a block's local is gone
// once its block ended, set refuses what does not fit and code memory.
TEST_F(BatchMode, CValuesAndReasons)
{
    CopySdccFixture("cvalues/stackauto", dir);
    Result r = Zemo({"--batch", "sdcc/cvalues.omf",
                     "-c",      "break cvalues:65",
                     "-c",      "run",
                     "-c",      "print shadow",
                     "-c",      "locals",
                     "-c",      "print/d ui + ui",
                     "-c",      "print/d i_neg < ui",
                     "-c",      "print (signed char)ch",
                     "-c",      "print/x (signed char)ch",
                     "-c",      "print 1/0",
                     "-c",      "print 99999999999999999999999999",
                     "-c",      "print history[4294967296]",
                     "-c",      "set uc = 300",
                     "-c",      "set table[0] = 1",
                     "-c",      "set uc = 0x42",
                     "-c",      "print shadow_cout"});
    EXPECT_EQ(r.status, 1) << r.err;  // the refused sets
    EXPECT_EQ(r.out,
              "0x0110 C code enabled module=cvalues procedure=hidden line=65\n"
              "stopped at 0x0110: breakpoint\n"
              "shadow = <optimised out>\n"
              "n = 0x0D\n"
              "seen = FALSE\n"
              "shadow = <optimised out>\n"
              "ui + ui = 54464\n"
              "i_neg < ui = FALSE\n"
              "(signed char)ch = 0x5A 'Z'\n"
              "(signed char)ch = 0x5A\n"  // /x: the number alone
              "1/0 = illegal expression\n"
              "99999999999999999999999999 = illegal expression\n"
              "history[4294967296] = illegal expression\n"
              "uc = 0x42\n"
              "shadow_cout = illegal expression\n");
    for (const char* reason : {"***print shadow: 'shadow' is optimised out here", "***print 1/0: division by zero",
                               "***print 99999999999999999999999999: the constant 99999999999999999999999999 does "
                               "not fit in 32 bits",
                               "***print history[4294967296]: the constant 4294967296 does not fit in 32 bits",
                               "***set: uc cannot take the value 300: 300 does not fit in 1 byte",
                               "***set: table[0] cannot take the value 1: it is in code memory, which the program "
                               "cannot write",
                               "***print shadow_cout: unknown name 'shadow_cout'"})
        EXPECT_NE(r.err.find(reason), std::string::npos) << reason << "\n" << r.err;
}

// Built with --xstack (tests/fixtures/sdcc/xstack): the locals of the third
// arrival at "return n + below", the call with n = 2, from its frame on the
// external stack and its registers.
TEST_F(BatchMode, SdccExternalStackLocals)
{
    CopySdccFixture("xstack", dir);
    Result r = Zemo(
        {"--batch", "sdcc/xstack.omf", "-c", "b.s xstack.c:13", "-c", "run", "-c", "run", "-c", "run", "-c", "locals"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "stopped at 0x00D8: breakpoint\n"
              "stopped at 0x00D8: breakpoint\n"
              "stopped at 0x00D8: breakpoint\n"
              "below = 0x0001\n"
              "n = 0x0002\n"
              "step = 0x01\n");
}

TEST_F(BatchMode, PrintRegsMemCycles)
{
    Result r = Zemo({"--batch", "blink.omf", "-c", "b.s 0xB2 C C", "-c", "run", "-c", "print/d next_slot", "-c",
                     "print TMOD", "-c", "print nosuchname", "-c", "regs", "-c", "mem D 0x88 2", "-c", "cycles"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "stopped at 0x00B2: breakpoint\n"
              "next_slot = 0\n"
              "TMOD = 0x21\n"
              "nosuchname = illegal expression\n"
              "AKKU=0x7A\nB=0x80\nPSW=0x01\nPSW_BITS=00000001B\nSP=0x23\nP2=0xFF\nDPTR=0x027A\n"
              "R0=0x00\nR1=0x00\nR2=0x00\nR3=0x00\nR4=0x7A\nR5=0xEA\nR6=0x02\nR7=0x80\nPC=0x00B2\n"
              "88: 50 21\n"
              "cycles=10488 time=655.50us\n");
}

// The plug-in registers its register and bit names with the batch session
// too, so they can be printed.
TEST_F(BatchMode, PluginSymbolsArePrintable)
{
    Result r = Zemo({"--batch", "blink.omf", "-c", "b.s 0xB2 C C", "-c", "run", "-c", "print ACC", "-c", "print TR0",
                     "-c", "print/b P1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "stopped at 0x00B2: breakpoint\nACC = 0x7A\nTR0 = TRUE\nP1 = 11111111B\n");
}

// The program waits for TI before each character, so the breakpoint behind
// put_text (blink.rst: 0001A7 lcall _put_text) is reached once every
// character but the last has completed its frame; the last, the line feed,
// is still on the line at the stop (the report starts a line of its own) and
// comes out during the next run.
TEST_F(BatchMode, SerialOutputAndInstructionLimit)
{
    Result r = Zemo(
        {"--batch", "blink.omf", "--serial", "-c", "b.s 0x1AA C C", "-c", "run", "-c", "run 1000", "-c", "quit 3"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.out.rfind("zemo example\r\nstopped at 0x01AA: breakpoint\n", 0), 0u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 8), ": limit\n") << r.out;
}

// Typed ahead through stdin, every byte reaches the echo program once and in
// order (tests/fixtures/programs/uart_echo.asm: a prompt, then each byte in
// upper case until a full stop, which ends the program).
TEST_F(BatchMode, SerialEchoKeepsEveryTypedByte)
{
    std::filesystem::copy_file(FIXTURE_DIR "/programs/uart_echo.ihx", dir / "uart_echo.ihx");
    Result r = Zemo({"--batch", "uart_echo.ihx", "--serial", "-c", "run 100000000"}, "abcdefgh.");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("> ABCDEFGH.", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("stopped at 0x"), std::string::npos) << r.out;
    EXPECT_TRUE(r.out.ends_with(": halt\n")) << r.out;
}

// put_char's RET (blink.rst: 0000BB) carries a breakpoint: Step Out stops
// before it and names the breakpoint, not a halt of the processor. Step Out
// from that RET ends right after it, in put_string after its LCALL at 00DB.
TEST_F(BatchMode, StepOutStopsAtBreakpointOnReturn)
{
    Result r = Zemo(
        {"--batch", "blink.omf", "-c", "b.s 0xB2 C C", "-c", "run", "-c", "b.s 0xBB C C", "-c", "out", "-c", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "stopped at 0x00B2: breakpoint\n"
              "stopped at 0x00BB: breakpoint\n"
              "stopped at 0x00DE: return\n");
}

// ADDR is hex as in the command language, COUNT decimal or 0x hex; a dump
// whose arguments do not parse is refused on stderr, never shown for some
// other range or length.
TEST_F(BatchMode, MemArguments)
{
    struct Case {
        const char* command;
        const char* out;  // empty: refused
    } cases[] = {
        {"mem C 0 0x12", "0000: 02 00 11 32 FF FF FF FF FF FF FF 02 00 6D 02 01\n0010: 83 75\n"},
        {"mem C 10 2", "0010: 83 75\n"},
        {"mem c 0xFFFE 4", "FFFE: FF FF\n"},
        {"mem D 0xFE 4", "FE: 00 00\n"},
        {"mem C 0 0", ""},
        {"mem C zz 2", ""},
        {"mem C 0x 2", ""},
        {"mem C 10 two", ""},
        {"mem C 10 2 3", ""},
        {"mem Q 0", ""},
        {"mem CX 0", ""},
        {"mem C", ""},
    };
    for (const Case& c : cases) {
        Result r = Zemo({"--batch", "blink.ihx", "-c", c.command});
        // A refused dump is a refused line of the script.
        EXPECT_EQ(r.status, *c.out == 0 && std::string(c.command) != "mem C 0 0" ? 1 : 0) << c.command;
        EXPECT_EQ(r.out, c.out) << c.command;
        if (*c.out == 0 && std::string(c.command) != "mem C 0 0") {
            EXPECT_NE(r.err.find("***mem"), std::string::npos) << c.command << "\n" << r.err;
        }
    }
}

TEST_F(BatchMode, HexSessionAndLanguageCommands)
{
    // "$m" goes to the plug-in; a hex session has no modules.
    Result r = Zemo({"--batch", "blink.ihx", "-c", "$m x 100 0x5A", "-c", "mem X 0x100 1", "-c", "where"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0100: 5A\nPC=0x0000 module=- procedure=- line=-\n");
}

TEST_F(BatchMode, ExitStatuses)
{
    struct Case {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"--batch"}, 2},
        {{"--batch", "blink.omf", "--bogus"}, 2},
        {{"--batch", "missing.omf"}, 1},
        {{"--batch", "."}, 1},  // a directory
        {{"--batch", "blink.omf", "--processor", "/nonexistent/libx.so"}, 1},
        {{"--batch", "blink.omf", "-c", "quit 7", "-c", "where"}, 7},
        {{"--help"}, 0},
    };
    for (const Case& c : cases) {
        Result r = Zemo(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << "\n" << r.err;
    }
}

// A wrong command line, of the window or of the batch mode, is told in one
// line that names the fault and points to the help.
TEST_F(BatchMode, UsageErrorsAreOneLine)
{
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"--batch", "blink.omf", "--bogus"}, "zemo: unknown option --bogus (try zemo --help)\n"},
        {{"--batch", "blink.omf", "--processor"}, "zemo: --processor needs a library (try zemo --help)\n"},
        {{"--batch", "blink.omf", "blink.ihx"},
         "zemo: only one file can be opened, not also blink.ihx (try zemo --help)\n"},
#if defined(ZEMO_WITH_DESKTOP)
        {{"--bogus"}, "zemo: unknown option --bogus (try zemo --help)\n"},
        {{"blink.omf", "--processor"}, "zemo: --processor needs a library (try zemo --help)\n"},
        {{"blink.omf", "blink.ihx"}, "zemo: only one file can be opened, not also blink.ihx (try zemo --help)\n"},
#endif
    };
    for (const Case& c : cases) {
        Result r = Zemo(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
        EXPECT_EQ(r.out, "") << c.args.back();
    }
}

// A script never overwrites the user's workspace unless asked to; when it
// is asked, the next session gets the setup back.
TEST_F(BatchMode, WorkspaceIsStoredOnlyWhenAsked)
{
    Zemo({"--batch", "blink.omf", "-c", "b.s 0xB2 C C"});
    EXPECT_FALSE(std::filesystem::exists(dir / "blink.wsp"));

    Result stored = Zemo({"--batch", "blink.omf", "--save-workspace", "-c", "b.s 0xB2 C C", "-c", "w.r"});
    EXPECT_EQ(stored.status, 0) << stored.err;
    ASSERT_TRUE(std::filesystem::exists(dir / "blink.wsp"));
    Result restored = Zemo({"--batch", "blink.omf", "-c", "run"});
    EXPECT_EQ(restored.out, "stopped at 0x00B2: breakpoint\n") << restored.err;
}

// Watch-Trace: each time execution reaches the tracepoint, a watch record
// of its expressions goes into temptrace.log, valued as the watch window
// would show them in hexadecimal.
TEST_F(BatchMode, TracepointWritesItsWatchRecords)
{
    Result r = Zemo({"--batch", "blink.omf", "-c", "t.s 0xB2", "-c", "t.a next_slot", "-c", "t.a nosuch", "-c",
                     "trace watch", "-c", "run 3000", "-c", "trace off"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream file(dir / "temptrace.log", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string text = "\tnext_slot=0x00\n\tnosuch=illegal expression\n";
    const std::string record = std::string{char(1), char(text.size()), char(0)} + text;
    // At 9600 baud a character takes some 960 machine cycles, most of them
    // in put_char's wait for TI: it is entered six times in 3000 instructions.
    std::string six;
    for (int i = 0; i < 6; ++i)
        six += record;
    EXPECT_EQ(log, six);
}

}  // namespace

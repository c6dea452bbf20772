// The batch mode as a scripting debugger, on SDCC programs
// (tests/fixtures/batch: shapes.c, echo.c; addresses from SDCC's .rst and
// .cdb of the same build).
#include "tests/batch/BatchFixture.h"

#include <regex>
#include <string>
#include <vector>

using batchtest::BatchMode;
using batchtest::Result;

namespace {

// shapes.c ends in "for (;;) ;": line 49 (0178) ends in SJMP 017B to
// itself, so no step from there ever reaches another line or a return.
TEST_F(BatchMode, StepsThatCannotEndStopAtTheirLimit)
{
    Result r = Zemo({"--batch", "shapes.omf", "-c", "b.s 0x178", "-c", "run",     "-c", "b.c 0x178",
                     "-c",      "over 1000",  "-c", "into 0x10", "-c", "out 500", "-c", "mode asm",
                     "-c",      "into 5",     "-c", "over 7",    "-c", "where"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "stopped at 0x0178: breakpoint\n"
              "stopped at 0x017B: limit\n"
              "stopped at 0x017B: limit\n"
              "stopped at 0x017B: limit\n"
              "stopped at 0x017B: step\n"  // one instruction in an assembler view
              "stopped at 0x017B: step\n"
              "PC=0x017B module=shapes procedure=main line=49\n");
    const std::string where = Zemo({"--batch", "shapes.omf", "-c", "where"}).out;
    Result bad = Zemo({"--batch", "shapes.omf", "-c", "over x", "-c", "out -1", "-c", "where"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, where);
    EXPECT_NE(bad.err.find("***over takes an instruction count"), std::string::npos) << bad.err;
}

// Ctrl+C or SIGTERM while "run" goes on: the run stops at the next
// instruction, is reported, the rest of the script is skipped and the
// session closes as usual, storing the workspace when asked to.
TEST_F(BatchMode, SignalsStopTheRunningCommand)
{
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        std::filesystem::remove(dir / "echo.wsp");
        Process zemo(dir, {"--batch", "echo.omf", "--serial", "--save-workspace", "-c", "b.s 0x1000", "-c", "run", "-c",
                           "where"});
        // The echo shows that the run is under way.
        ASSERT_TRUE(zemo.TypeUntil("a", "A")) << zemo.out;
        zemo.Signal(signal);
        EXPECT_EQ(zemo.Finish(), status);
        EXPECT_TRUE(std::regex_match(zemo.out, std::regex("A+\nstopped at 0x00[0-9A-F]{2}: stop\n"))) << zemo.out;
        EXPECT_NE(ReadFile(dir / "echo.wsp").find("b.s 0x1000"), std::string::npos) << signal;
    }
}

// Bytes typed faster than the program reads them wait and come in order;
// none is lost or replaced by the byte being sent ("abc" once came back as
// "AAC").
TEST_F(BatchMode, TypedBytesAreEchoedInOrder)
{
    Process zemo(dir, {"--batch", "echo.omf", "--serial", "-c", "b.s 0x1000", "-c", "run"});
    zemo.Write("abcdefgh");
    EXPECT_TRUE(zemo.WaitFor("ABCDEFGH")) << zemo.out;
    zemo.Signal(SIGINT);
    EXPECT_EQ(zemo.Finish(), 130);
    EXPECT_TRUE(std::regex_match(zemo.out, std::regex("ABCDEFGH\nstopped at 0x00[0-9A-F]{2}: stop\n"))) << zemo.out;
}

// A result line starts on a line of its own after the program's bytes: the
// echo of "a" is sent between two stops at "c = SBUF;" (echo.c:27).
TEST_F(BatchMode, ResultLinesStartOnTheirOwnLine)
{
    Process zemo(dir, {"--batch", "echo.omf", "--serial", "-c", "b.s echo.c:27", "-c", "run", "-c", "run"});
    ASSERT_TRUE(zemo.TypeUntil("a", "breakpoint\n")) << zemo.out;
    zemo.Write("b");
    EXPECT_EQ(zemo.Finish(), 0);
    EXPECT_TRUE(std::regex_match(zemo.out, std::regex("stopped at 0x00([0-9A-F]{2}): breakpoint\n"
                                                      "A\nstopped at 0x00\\1: breakpoint\n")))
        << zemo.out;
}

// A refused line is reported on stderr, the rest of the script runs, and the
// exit status tells that something was refused.
TEST_F(BatchMode, RefusedLinesEndWithStatusOne)
{
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"zork", "***unknown command: zork"},
        {"b.x 0x100", "***unknown command: b.x 0x100"},
        {"b.s add_shapes", "***add_shapes is neither a number nor a known name"},
        {"b.a main:99x", "***main:99x is neither a number nor a known name"},
        {"run lots", "***run takes an instruction count"},
        {"mode full", "***mode is asm, mix or hll"},
        {"break", "***break LOCATION [KIND] [SPACE]"},
        {"break main C X", "***break: a code breakpoint lies in space C"},
        {"break shape_count W", "***break: read and write breaks watch a data space"},
        {"delete main", "***delete: no breakpoint at main (0x0105)"},
        {"dis 0 x", "***dis [LOCATION] [COUNT]"},
        {"list nosuch.c:1", "***nosuch.c:1: no module nosuch.c"},
    };
    const std::string where = Zemo({"--batch", "shapes.omf", "-c", "where"}).out;
    for (const Case& c : cases) {
        Result r = Zemo({"--batch", "shapes.omf", "-c", c.line, "-c", "where"});
        EXPECT_EQ(r.status, 1) << c.line;
        EXPECT_EQ(r.out, where) << c.line;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.line << "\n" << r.err;
    }
    // quit gives its own status.
    EXPECT_EQ(Zemo({"--batch", "shapes.omf", "-c", "zork", "-c", "quit 0"}).status, 0);
    EXPECT_EQ(Zemo({"--batch", "shapes.omf", "-c", "zork", "-c", "quit"}).status, 1);
}

TEST_F(BatchMode, UsageErrorsAreOneLine)
{
    struct Case {
        std::vector<std::string> args;
        const char* names;
    } cases[] = {
        {{"--batch", "shapes.omf", "--bogus"}, "--bogus"},
        {{"--batch", "shapes.omf", "-c"}, "-c"},
        {{"--batch", "shapes.omf", "--clock", "fast"}, "fast"},
        {{"--batch", "shapes.omf", "echo.omf"}, "echo.omf"},
        {{"--batch"}, "no file"},
    };
    for (const Case& c : cases) {
        Result r = Zemo(c.args);
        EXPECT_EQ(r.status, 2) << c.names;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("try zemo --help"), std::string::npos) << r.err;
    }
}

// The time texts follow --clock, else the clock of the workspace's
// Analyser, else 16 MHz.
TEST_F(BatchMode, ClockFromTheOptionOrTheWorkspace)
{
    auto cycles = [&](std::vector<std::string> args) {
        for (const char* a : {"-c", "run 1000", "-c", "cycles"})
            args.push_back(a);
        Result r = Zemo(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out.substr(r.out.find("cycles="));
    };
    // At 1 MHz a period is a microsecond.
    const std::string slow = cycles({"--batch", "shapes.omf", "--clock", "1000000"});
    std::smatch m;
    ASSERT_TRUE(std::regex_match(slow, m, std::regex("cycles=(\\d+) time=(\\d+)\\.(\\d{3})ms\n"))) << slow;
    EXPECT_EQ(std::stoul(m[1]), std::stoul(m[2]) * 1000 + std::stoul(m[3])) << slow;
    const std::string standard = cycles({"--batch", "shapes.omf"});
    EXPECT_NE(standard, slow);
    EXPECT_EQ(standard, cycles({"--batch", "shapes.omf", "--clock", "16e6"}));
    // The workspace keeps the Analyser's clock; the next session uses it.
    Zemo({"--batch", "shapes.omf", "--clock", "1000000", "--save-workspace", "-c", "w.a"});
    EXPECT_NE(ReadFile(dir / "shapes.wsp").find("SimClk=1\n"), std::string::npos) << ReadFile(dir / "shapes.wsp");
    EXPECT_EQ(cycles({"--batch", "shapes.omf"}), slow);
    EXPECT_EQ(cycles({"--batch", "shapes.omf", "--clock", "16000000"}), standard);
}

// The plug-in's pin command from a script: the outside signal is driven,
// `$pin` shows latch and pins, `print` the latch.
TEST_F(BatchMode, PinCommandDrivesAndShowsThePins)
{
    Result r =
        Zemo({"--batch", "shapes.omf", "-c", "$pin P1=0F INT0=0", "-c", "$pin P1", "-c", "$pin P3", "-c", "print P1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("P1: latch FFH, outside 0FH, pins 0FH"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("P3: latch FFH, outside FBH, pins FBH"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("P1 = 0xFF"), std::string::npos) << r.out;
}

TEST_F(BatchMode, BreakpointVerbs)
{
    Result r = Zemo({"--batch", "shapes.omf",
                     "-c",      "break add_shape",
                     "-c",      "break shapes.c:48",
                     "-c",      "break shape_count W D",
                     "-c",      "break 0x1C R I",
                     "-c",      "b.d 0x62",
                     "-c",      "breaks",
                     "-c",      "run",
                     "-c",      "delete add_shape",
                     "-c",      "delete shape_count",
                     "-c",      "breaks",
                     "-c",      "delete all",
                     "-c",      "breaks",
                     "-c",      "delete add_shape"});
    EXPECT_EQ(r.status, 1);  // the last delete finds nothing
    EXPECT_EQ(r.out,
              "0x00AF C code enabled module=shapes procedure=add_shape line=28\n"
              "0x0147 C code enabled module=shapes procedure=main line=48\n"
              "0x001C D write enabled name=shape_count\n"
              "0x001C I read enabled name=shape_count\n"
              // breaks: in the processor's order, the latest first
              "0x001C I read enabled name=shape_count\n"
              "0x001C D write enabled name=shape_count\n"
              "0x00AF C code enabled module=shapes procedure=add_shape line=28\n"
              "0x0147 C code enabled module=shapes procedure=main line=48\n"
              "0x0062 C code disabled module=shapes procedure=area line=18\n"
              "stopped at 0x00AF: breakpoint\n"
              "deleted 0x00AF C\n"
              "deleted 0x001C I\n"
              "deleted 0x001C D\n"
              "0x0147 C code enabled module=shapes procedure=main line=48\n"
              "0x0062 C code disabled module=shapes procedure=area line=18\n"
              "deleted 0x0147 C\n"
              "deleted 0x0062 C\n");
    EXPECT_NE(r.err.find("***delete: no breakpoint at add_shape (0x00AF)"), std::string::npos) << r.err;
}

// The copies of an SDCC build's other files, with the times of the build,
// so the sources are not newer than the program.
void CopyBuildFiles(const std::filesystem::path& dir, std::initializer_list<const char*> names)
{
    const auto built = std::filesystem::last_write_time(FIXTURE_DIR "/batch/shapes.omf");
    for (const char* name : names) {
        std::filesystem::copy_file(std::string(FIXTURE_DIR "/batch/") + name, dir / name);
        std::filesystem::last_write_time(dir / name, built);
    }
    std::filesystem::last_write_time(dir / "shapes.omf", built);
}

// With SDCC's .cdb beside the program. area() multiplies through SDCC's
// library: __mulint (0199) is called from area (shapes.rst: 009C lcall
// __mulint), which main called (015B lcall _area); main calls add at 016A.
TEST_F(BatchMode, BacktraceLocalsAndSet)
{
    CopyBuildFiles(dir, {"shapes.cdb"});
    Result r = Zemo({"--batch", "shapes.omf",
                     "-c",      "b.a 0x199",
                     "-c",      "run",
                     "-c",      "bt",
                     "-c",      "b.c 0x199",
                     "-c",      "b.s add",
                     "-c",      "run",
                     "-c",      "bt",
                     "-c",      "b.c add",
                     "-c",      "b.s shapes.c:48",
                     "-c",      "run",
                     "-c",      "locals",
                     "-c",      "set i = 2",
                     "-c",      "locals",
                     "-c",      "set shapes[1].width = 300",
                     "-c",      "print/d shapes[1].width",
                     "-c",      "set shape_count == 3",
                     "-c",      "set nosuch = 1"});
    EXPECT_EQ(r.status, 1) << r.err;  // the last two are refused
    EXPECT_EQ(r.out,
              "stopped at 0x0199: breakpoint\n"
              "#0 0x0199 module=- procedure=- line=-\n"
              "#1 0x009C module=shapes procedure=area line=20\n"
              "#2 0x015B module=shapes procedure=main line=48\n"
              "stopped at 0x00A0: breakpoint\n"
              "#0 0x00A0 module=shapes procedure=add line=23\n"
              "#1 0x016A module=shapes procedure=main line=48\n"
              "stopped at 0x0147: breakpoint\n"  // the loop's second pass
              "i = 0x01\n"
              "i = 0x02\n"  // set prints the value it wrote
              "i = 0x02\n"
              "shapes[1].width = 0x012C\n"
              "shapes[1].width = 300\n");
    EXPECT_NE(r.err.find("***set EXPR = VALUE"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("***set: illegal expression nosuch"), std::string::npos) << r.err;
}

TEST_F(BatchMode, DisassemblyAndSourceListing)
{
    CopyBuildFiles(dir, {"shapes.c"});
    Result r = Zemo({"--batch", "shapes.omf", "-c", "b.s add", "-c", "run", "-c", "dis add 3", "-c", "list", "-c",
                     "list shapes.c:48 3", "-c", "help"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // shapes.rst: 00A0 AE 82 mov r6,dpl; 00A2 AF 83 mov r7,dph; 00A4 E5 1F mov a,_add_PARM_2
    const std::string expected =
        "stopped at 0x00A0: breakpoint\n"
        "add:\n"
        "00A0: AE 82     mov  r6,DPL\n"
        "00A2: AF 83     mov  r7,DPH\n"
        "00A4: E5 1F     mov  a,1FH\n"
        " 18: unsigned int area(const struct shape *s)\n"
        " 19: {\n"
        " 20:     return s->width * s->height;\n"
        " 21: }\n"
        " 22: \n"
        ">23: unsigned int add(unsigned int a, unsigned int b)\n"
        " 24: {\n"
        " 25:     return a + b;\n"
        " 26: }\n"
        " 27: \n"
        " 47:     for (i = 0; i < shape_count; i++)\n"
        " 48:         total_area = add(total_area, area(&shapes[i]));\n"
        " 49:     P1 = (unsigned char)total_area;\n"
        "usage: zemo --batch";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
    std::filesystem::remove(dir / "shapes.c");
    Result missing = Zemo({"--batch", "shapes.omf", "-c", "list main", "-c", "dis main 0", "-c", "list"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("***list: cannot read the source file shapes.c"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("***dis [LOCATION] [COUNT]"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("***list: the program counter is on no source line"), std::string::npos) << missing.err;
}

}  // namespace

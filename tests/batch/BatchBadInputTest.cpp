// The batch mode on input that used to give silent or misleading results:
// dumps outside the space, workspaces naming what is gone or missing keys,
// the terminal closing under a run, stimulation files that never end a line.
#include "tests/batch/BatchFixture.h"

#include <fstream>
#include <regex>
#include <string>
#include <vector>

using batchtest::BatchMode;
using batchtest::Result;

namespace {

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(BatchMode, MemOutsideTheSpaceIsRefused)
{
    struct Case {
        const char* command;
        const char* out;  // empty: refused
    } cases[] = {
        {"mem C 10000 4", ""},        {"mem C FFFFFFFFFFFFFFFFFFFF 16", ""},
        {"mem C 1000000FFFF 1", ""},                                                // would wrap to FFFF
        {"mem D 100 1", ""},          {"mem C 0000000000000FFFF 1", "FFFF: FF\n"},  // leading zeros are no overflow
        {"mem D 0xFF 1", "FF: 00\n"},
    };
    for (const Case& c : cases) {
        Result r = Zemo({"--batch", "blink.ihx", "-c", c.command});
        EXPECT_EQ(r.out, c.out) << c.command;
        EXPECT_EQ(r.status, *c.out == 0 ? 1 : 0) << c.command;
        if (*c.out == 0) {
            EXPECT_NE(r.err.find("***mem: the address"), std::string::npos) << c.command << "\n" << r.err;
            EXPECT_NE(r.err.find("is outside space"), std::string::npos) << c.command << "\n" << r.err;
        }
    }
}

// A processor entry of 10 MB once overflowed the loader's stack.
TEST_F(BatchMode, HugeProcessorEntryIsNoProcessor)
{
    WriteText(dir / "zemo.ini", "[Processors]\nProc0=" + std::string(10u << 20, 'a') + "\n");
    Result r = Zemo({"--batch", "blink.omf", "-c", "where"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("This is not a valid processor-DLL!"), std::string::npos) << r.err.substr(0, 200);
}

TEST_F(BatchMode, WorkspaceNamingAMissingProgramSaysSo)
{
    WriteText(dir / "gone.wsp", "[Project]\nName=gone.omf\nMainWnd=M\n");
    Result r = Zemo({"--batch", "gone.wsp", "-c", "where"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Cannot open the program file \"gone.omf\"."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no valid object information"), std::string::npos) << r.err;
}

// A workspace without the main window's place still gives its breakpoints.
TEST_F(BatchMode, WorkspaceWithoutMainWindowIsRestored)
{
    WriteText(dir / "blink.wsp", "[Project]\nName=blink.omf\nBreakpoint0=b.s 0xB2 C C\n");
    Result r = Zemo({"--batch", "blink.omf", "-c", "run 100000"});
    EXPECT_EQ(r.out, "stopped at 0x00B2: breakpoint\n") << r.err;
    EXPECT_EQ(r.status, 0);
}

// A hex file that is not there this time stays named in the stored workspace.
TEST_F(BatchMode, SavedWorkspaceKeepsAHexFileThatDidNotOpen)
{
    WriteText(dir / "blink.wsp", "[Project]\nName=blink.omf\nMainWnd=M\nHexfile=gone.hex\n");
    Result r = Zemo({"--batch", "blink.wsp", "--save-workspace", "-c", "b.s 0xB2 C C"});
    EXPECT_NE(r.err.find("gone.hex"), std::string::npos) << r.err;
    const std::string stored = ReadFile(dir / "blink.wsp");
    EXPECT_NE(stored.find("Hexfile=gone.hex\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("b.s 0xB2"), std::string::npos) << stored;
}

// The terminal closing is a stop as SIGTERM is: the report comes, the
// workspace is stored, the status tells the signal.
TEST_F(BatchMode, HangupStopsTheRunLikeTerm)
{
    Process zemo(
        dir, {"--batch", "echo.omf", "--serial", "--save-workspace", "-c", "b.s 0x1000", "-c", "run", "-c", "where"});
    ASSERT_TRUE(zemo.TypeUntil("a", "A")) << zemo.out;
    zemo.Signal(SIGHUP);
    EXPECT_EQ(zemo.Finish(), 129);
    EXPECT_TRUE(std::regex_match(zemo.out, std::regex("A+\nstopped at 0x00[0-9A-F]{2}: stop\n"))) << zemo.out;
    EXPECT_NE(ReadFile(dir / "echo.wsp").find("b.s 0x1000"), std::string::npos);
}

TEST_F(BatchMode, StimulationFromAFile)
{
    WriteText(dir / "s.stm", "$m X 0x10 0x42\n$m X 0x11 0x43,stop\n");
    Result r =
        Zemo({"--batch", "blink.omf", "-c", "stimulate s.stm", "-c", "stm 0xB2", "-c", "run", "-c", "mem X 10 2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("stopped at 0x00B[0-9A-F]: stop\n0010: 42 43\n"))) << r.out;

    // What is no file, and a line without end in sight.
    Result device = Zemo({"--batch", "blink.omf", "-c", "stimulate /dev/zero"});
    EXPECT_EQ(device.status, 1);
    EXPECT_NE(device.err.find("Can't open this file!"), std::string::npos) << device.err;

    WriteText(dir / "long.stm", "$m X 0x10 0x42\n" + std::string(100000, 'x') + "\n");
    Result longLine = Zemo(
        {"--batch", "blink.omf", "-c", "stimulate long.stm", "-c", "stm 0xB2", "-c", "run 20000", "-c", "mem X 10 1"});
    EXPECT_TRUE(std::regex_match(longLine.out, std::regex("stopped at 0x[0-9A-F]{4}: limit\n0010: 42\n")))
        << longLine.out;
    EXPECT_NE(longLine.err.find("Line 2 of the stimulation file is longer than 65536 characters"), std::string::npos)
        << longLine.err;
}

}  // namespace

// Each reason a run stops for has its own word, the processor's message goes
// to stderr, and a script can run past the stack check.
// tests/fixtures/programs/stackwrap.asm: the PUSH at 0038H wraps SP to 00H,
// 0043H writes XDATA 0400H, 0044H reads it, 0047H holds A5H.
#include "tests/batch/BatchFixture.h"

#include <filesystem>
#include <fstream>

namespace {

using batchtest::BatchMode;
using batchtest::Result;

class StopReasons : public BatchMode {
protected:
    void SetUp() override
    {
        BatchMode::SetUp();
        std::filesystem::copy_file(FIXTURE_DIR "/programs/stackwrap.ihx", dir / "stackwrap.ihx");
    }
    Result Script(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--batch", "stackwrap.ihx"});
        return Zemo(args);
    }
};

TEST_F(StopReasons, EachStopSaysWhy)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* out;
        const char* err;  // a text stderr holds
    } cases[] = {
        {"stack overflow, then on to the halt",
         {"-c", "run", "-c", "run", "-c", "mem D 0x31 3"},
         "stopped at 0x003A: stack-overflow\nstopped at 0x0047: halt\n31: 11 11 5A\n",
         "Stackoverflow at address : 0x003A"},
        {"write and read of one access break",
         {"--no-stack-overflow-stop", "-c", "break 0x400 access X", "-c", "run", "-c", "run", "-c", "run"},
         "0x0400 X access enabled name=-\nstopped at 0x0044: write\nstopped at 0x0045: read\n"
         "stopped at 0x0047: halt\n",
         "XDATA-memory-read"},
        {"XDATA outside the configured memory",
         {"-c", "o.s off", "-c", "s. X 0 0", "-c", "s. X 0 0xFF", "-c", "run"},
         "stopped at 0x0044: memory-range\n",
         "invalid memory range"},
        {"a breakpoint on the instruction after the wrap",
         {"-c", "break 0x3A", "-c", "run"},
         "0x003A C code enabled module=- procedure=- line=-\nstopped at 0x003A: stack-overflow\n",
         "Stackoverflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Script(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// The stop is the default; the option, the command and the workspace each
// turn it off, o.s on turns it back on, and only a workspace of a session
// that turned it off names it.
TEST_F(StopReasons, StackOverflowStopCanBeTurnedOff)
{
    const char* kWrapped = "stopped at 0x0047: halt\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--no-stack-overflow-stop", "-c", "run"},
                                                 std::vector<std::string>{"-c", "o.s off", "-c", "run"},
                                                 std::vector<std::string>{"-c", "O.S OFF", "-c", "run"}}) {
        const Result r = Script(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, kWrapped);
        EXPECT_EQ(r.err.find("Stackoverflow"), std::string::npos) << r.err;
    }
    Result r = Script({"--no-stack-overflow-stop", "-c", "o.s on", "-c", "run"});
    EXPECT_EQ(r.out, "stopped at 0x003A: stack-overflow\n");

    const std::filesystem::path workspace = dir / "stackwrap.wsp";
    r = Script({"--save-workspace", "-c", "run"});
    EXPECT_EQ(ReadFile(workspace).find("StackOverflowStop"), std::string::npos) << ReadFile(workspace);
    r = Script({"--save-workspace", "-c", "o.s off"});
    EXPECT_NE(ReadFile(workspace).find("StackOverflowStop=0"), std::string::npos) << ReadFile(workspace);
    r = Script({"-c", "run"});
    EXPECT_EQ(r.out, kWrapped) << "restored from the workspace";
    r = Script({"--save-workspace", "-c", "o.s on"});
    EXPECT_EQ(ReadFile(workspace).find("StackOverflowStop"), std::string::npos) << ReadFile(workspace);
    r = Script({"-c", "run"});
    EXPECT_EQ(r.out, "stopped at 0x003A: stack-overflow\n");
}

TEST_F(StopReasons, BadSwitchIsRefused)
{
    const Result r = Script({"-c", "o.s maybe", "-c", "run"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "stopped at 0x003A: stack-overflow\n") << "the stop stays on";
    EXPECT_NE(r.err.find("***o.s on|off"), std::string::npos) << r.err;
}

// A step over the wrapping PUSH is one instruction: it stops after the PUSH,
// not after the POP behind it too.
TEST_F(StopReasons, StepOverTheWrapIsOneInstruction)
{
    const Result r = Script({"-c", "mode asm", "-c", "run 3", "-c", "into", "-c", "into", "-c", "where"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "stopped at 0x0036: limit\nstopped at 0x0038: step\nstopped at 0x003A: step\n"
              "PC=0x003A module=- procedure=- line=-\n");
}

// The kinds as breaks prints them are taken as well as their letters.
TEST_F(StopReasons, BreakTakesTheKindWords)
{
    const Result r = Script({"-c", "break 0x400 read X", "-c", "break 0x401 WRITE x", "-c", "break 0x402 access X",
                             "-c", "break 0x403 B X", "-c", "break 0x3A code", "-c", "break 0x3C code C", "-c",
                             "break 0x404 reed X", "-c", "break 0x3E read"});
    EXPECT_EQ(r.status, 1) << "the misspelt kind, and a read break in CODE";
    EXPECT_EQ(r.out,
              "0x0400 X read enabled name=-\n"
              "0x0401 X write enabled name=-\n"
              "0x0402 X access enabled name=-\n"
              "0x0403 X access enabled name=-\n"
              "0x003A C code enabled module=- procedure=- line=-\n"
              "0x003C C code enabled module=- procedure=- line=-\n");
    EXPECT_NE(r.err.find("KIND is code, read, write or access"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("read and write breaks watch a data space"), std::string::npos) << r.err;
}

// --help lists every reason word.
TEST_F(StopReasons, HelpNamesTheReasons)
{
    const Result r = Zemo({"--help"});
    for (const char* word : {"breakpoint", "read or write", "stack-overflow", "memory-range", "plugin-error", "halt",
                             "--no-stack-overflow-stop", "o.s on|off"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace

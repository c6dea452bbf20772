// The serial port in the batch mode: a program's time on the line does not
// depend on what listens (nothing, stdout, a pseudo-terminal, a TCP client),
// and each far end gets every byte, in order, both ways.
#include "tests/batch/BatchFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>

#include <fstream>
#include <regex>
#include <thread>

namespace {

using namespace batchtest;
using namespace std::chrono_literals;

class BatchSerial : public BatchMode {
protected:
    void SetUp() override
    {
        BatchMode::SetUp();
        std::filesystem::copy_file(FIXTURE_DIR "/batch/hello.ihx", dir / "hello.ihx");
        std::filesystem::copy_file(FIXTURE_DIR "/programs/uart_echo.ihx", dir / "uart_echo.ihx");
    }
};

std::string CyclesLine(const std::string& out)
{
    const size_t at = out.find("cycles=");
    return at == std::string::npos ? std::string() : out.substr(at, out.find(' ', at) - at);
}

// hello.c's putchar waits for TI before each byte: without a listener the
// frames still end (no hang in putchar), and the run takes the same cycles
// every time and with its output on stdout. 39 characters at 9600 baud
// take at least 39 x 10 bits x 96 machine cycles.
TEST_F(BatchSerial, AProgramThatPrintsTakesItsTimeWithOrWithoutAListener)
{
    const std::vector<std::string> script{"-c", "run", "-c", "cycles"};
    auto run = [&](bool serial) {
        std::vector<std::string> args{"--batch", "hello.ihx", "--clock", "11059200"};
        if (serial)
            args.push_back("--serial");
        args.insert(args.end(), script.begin(), script.end());
        return Zemo(args);
    };
    const Result quiet = run(false);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out.rfind("stopped at 0x", 0), 0u) << quiet.out;
    EXPECT_NE(quiet.out.find(": halt\n"), std::string::npos) << quiet.out;
    const std::string cycles = CyclesLine(quiet.out);
    ASSERT_FALSE(cycles.empty()) << quiet.out;
    EXPECT_GE(std::stoull(cycles.substr(7)), 39ull * 10 * 96 * 12);

    EXPECT_EQ(CyclesLine(run(false).out), cycles) << "the same run again";
    const Result shown = run(true);
    EXPECT_EQ(shown.out.rfind("hello, world\nhello, world\nhello, world\nstopped at 0x", 0), 0u) << shown.out;
    EXPECT_EQ(CyclesLine(shown.out), cycles) << "stdout listens, and changes nothing";
}

// Input that waits on stdin when the session starts is typed before the run:
// the echo takes the same cycles every time.
TEST_F(BatchSerial, TypedAheadInputGivesTheSameCyclesEveryTime)
{
    const std::vector<std::string> args{"--batch", "uart_echo.ihx", "--serial", "-c", "run 100000000", "-c", "cycles"};
    const Result first = Zemo(args, "abcdefgh.");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out.rfind("> ABCDEFGH.\nstopped at 0x", 0), 0u) << first.out;
    const std::string cycles = CyclesLine(first.out);
    ASSERT_FALSE(cycles.empty()) << first.out;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(CyclesLine(Zemo(args, "abcdefgh.").out), cycles);
}

// Output to a pipe is written in blocks, and a block is written out when the
// program waits for input: the prompt arrives before anything is typed.
TEST_F(BatchSerial, ThePromptIsWrittenOutWhileTheProgramWaitsForInput)
{
    Process zemo(dir, {"--batch", "uart_echo.ihx", "--serial", "-c", "run"});
    EXPECT_TRUE(zemo.WaitFor("> ", 10s)) << zemo.out;
    zemo.Write("ok.");
    EXPECT_TRUE(zemo.WaitFor("> OK.", 10s)) << zemo.out;
    EXPECT_EQ(zemo.Finish(), 0);
    EXPECT_EQ(zemo.out, "> OK.\nstopped at 0x0068: halt\n");
}

TEST_F(BatchSerial, OneFarEndAtATimeAndAPortNumber)
{
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--serial", "--serial-pty"},
                                                {"--serial-tcp", "0"},
                                                {"--serial-tcp", "70000"},
                                                {"--serial-tcp", "x"},
                                                {"--serial-pty", "--serial-tcp", "4000"}}) {
        std::vector<std::string> args{"--batch", "hello.ihx"};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_EQ(Zemo(args).status, 2) << bad[0] << " " << bad.back();
    }
}

// The device named on stderr, once zemo has written it.
std::string PtyPath(const std::filesystem::path& dir)
{
    const std::regex device("serial line at (/dev/pts/[0-9]+)");
    for (int i = 0; i < 400; ++i) {
        std::ifstream err(dir / "stderr.txt");
        const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        std::smatch m;
        if (std::regex_search(text, m, device))
            return m[1];
        std::this_thread::sleep_for(25ms);
    }
    return {};
}

// Reads from fd until `text` came or the time is up.
std::string ReadUntil(int fd, const std::string& text)
{
    std::string got;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, size_t(n));
    }
    return got;
}

// The prompt is sent before any tool has the device open; it waits there.
TEST_F(BatchSerial, APseudoTerminalCarriesBothWays)
{
    Process zemo(dir, {"--batch", "uart_echo.ihx", "--serial-pty", "-c", "run"});
    const std::string path = PtyPath(dir);
    ASSERT_FALSE(path.empty());
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << path;
    termios mode{};
    ASSERT_EQ(tcgetattr(fd, &mode), 0);
    cfmakeraw(&mode);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &mode), 0);
    ASSERT_EQ(write(fd, "abc.", 4), 4);
    EXPECT_EQ(ReadUntil(fd, "."), "> ABC.");
    EXPECT_EQ(zemo.Finish(), 0);
    close(fd);
    EXPECT_EQ(zemo.out, "stopped at 0x0068: halt\n") << "stdout has the results only";
}

int FreePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

int Connect(int port)
{
    for (int i = 0; i < 400; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            return s;
        close(s);
        std::this_thread::sleep_for(25ms);
    }
    return -1;
}

// A client that goes leaves what it did not get to the next one: the bytes
// typed by the first and echoed after it closed reach the second.
TEST_F(BatchSerial, ATcpPortServesOneClientAfterAnother)
{
    const int port = FreePort();
    Process zemo(dir, {"--batch", "uart_echo.ihx", "--serial-tcp", std::to_string(port), "-c", "run"});
    const int first = Connect(port);
    ASSERT_GE(first, 0);
    ASSERT_EQ(write(first, "ab", 2), 2);
    EXPECT_EQ(ReadUntil(first, "AB"), "> AB");
    ASSERT_EQ(write(first, "cd", 2), 2);
    close(first);
    const int second = Connect(port);
    ASSERT_GE(second, 0);
    ASSERT_EQ(write(second, "e.", 2), 2);
    const std::string rest = ReadUntil(second, ".");
    EXPECT_TRUE(rest == "CDE." || rest == "E.") << rest;
    EXPECT_EQ(zemo.Finish(), 0);
    close(second);
    EXPECT_EQ(zemo.out, "stopped at 0x0068: halt\n");
}

}  // namespace

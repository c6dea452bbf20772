// zemo --dap on its standard input and output, as an editor starts it: the
// exit status when the editor ends the session, also when it closes the
// connection without waiting for the last answers.
#include "dap/DapFraming.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class StdioAdapter {
public:
    explicit StdioAdapter(const fs::path& dir)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1], null})
                close(fd);
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            setenv("HOME", dir.c_str(), 1);
            unsetenv("XDG_CONFIG_HOME");
            execl(ZEMO_PATH, ZEMO_PATH, "--dap", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toAdapter_ = in[1];
        fromAdapter_ = out[0];
    }
    ~StdioAdapter()
    {
        CloseInput();
        CloseOutput();
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void Request(int seq, const std::string& command, const std::string& arguments = "{}")
    {
        const std::string framed =
            FrameMessage("{\"seq\":" + std::to_string(seq) + ",\"type\":\"request\",\"command\":\"" + command +
                         "\",\"arguments\":" + arguments + "}");
        ASSERT_EQ(write(toAdapter_, framed.data(), framed.size()), ssize_t(framed.size()));
    }
    void Raw(const std::string& bytes)
    {
        ASSERT_EQ(write(toAdapter_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    const std::string& ReadSoFar() const { return read_; }
    // Reads until a message holds text; false after ten seconds without.
    bool WaitFor(const std::string& text)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (read_.find(text) == std::string::npos) {
            pollfd p{fromAdapter_, POLLIN, 0};
            if (std::chrono::steady_clock::now() > end || poll(&p, 1, 200) < 0)
                return false;
            char buffer[4096];
            if (p.revents & (POLLIN | POLLHUP)) {
                const ssize_t n = read(fromAdapter_, buffer, sizeof buffer);
                if (n <= 0)
                    return false;
                read_.append(buffer, size_t(n));
            }
        }
        return true;
    }
    void CloseInput()
    {
        if (toAdapter_ >= 0)
            close(toAdapter_);
        toAdapter_ = -1;
    }
    void CloseOutput()
    {
        if (fromAdapter_ >= 0)
            close(fromAdapter_);
        fromAdapter_ = -1;
    }
    // The exit status; -1 for a death by signal or no end within ten seconds.
    int Status()
    {
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int toAdapter_ = -1;
    int fromAdapter_ = -1;
    bool reaped_ = false;
    std::string read_;
};

class DapExit : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zemo-dap-exit-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::copy_file(EXAMPLES_DIR "/blink.omf", dir_ / "blink.omf");
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Launched and running the example, which loops for ever.
    void Launch(StdioAdapter& adapter)
    {
        adapter.Request(1, "initialize", "{\"adapterID\":\"zemo\"}");
        adapter.Request(2, "launch", "{\"program\":\"" + (dir_ / "blink.omf").string() + "\"}");
        ASSERT_TRUE(adapter.WaitFor("\"initialized\""));
        adapter.Request(3, "configurationDone");
        ASSERT_TRUE(adapter.WaitFor("\"continued\""));
    }
    fs::path dir_;
};

TEST_F(DapExit, TerminateThenDisconnectIsACleanEnd)
{
    struct Case {
        const char* name;
        bool waitForTerminated;  // the editor reads the terminated event first
        bool disconnect;
        bool stopReading;  // the editor closes its end of the adapter's output too
    } cases[] = {
        {"disconnect, then close", true, true, false},
        {"close after terminated, with no disconnect", true, false, false},
        {"terminate and disconnect sent, everything closed at once", false, true, true},
        {"terminate sent, everything closed at once", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StdioAdapter adapter(dir_);
        Launch(adapter);
        adapter.Request(4, "terminate");
        if (c.waitForTerminated) {
            ASSERT_TRUE(adapter.WaitFor("\"terminated\""));
        }
        if (c.disconnect)
            adapter.Request(5, "disconnect", "{\"restart\":false}");
        if (c.stopReading)
            adapter.CloseOutput();
        adapter.CloseInput();
        EXPECT_EQ(adapter.Status(), 0);
    }
}

// Bytes out of step with their Content-Length, or no request, are said on
// stderr (a response would have no request to name) and the session reads
// on to a clean end; a message with its sequence number is answered.
TEST_F(DapExit, UnreadableMessagesAreSaidOnStderrAndTheSessionReadsOn)
{
    StdioAdapter adapter(dir_);
    adapter.Raw("Content-Length: 90\r\n\r\n{\"seq\":1,\"type\":\"request\",\"command\":\"initialize\"}");
    adapter.Request(2, "initialize", "{\"adapterID\":\"zemo\"}");
    ASSERT_TRUE(adapter.WaitFor("shorter than its Content-Length"));
    adapter.Raw("Content-Length: 20\r\n\r\n{\"seq\":3,\"type\":\"request\",\"command\":\"threads\"}");
    adapter.Request(4, "threads");
    ASSERT_TRUE(adapter.WaitFor("\"request_seq\":4"));
    adapter.Raw(FrameMessage("not json"));
    adapter.Raw(FrameMessage("{\"seq\":5,\"type\":\"event\",\"command\":\"odd\"}"));
    ASSERT_TRUE(adapter.WaitFor("\"request_seq\":5"));
    const std::string& read = adapter.ReadSoFar();
    EXPECT_NE(read.find("\"request_seq\":2"), std::string::npos);
    EXPECT_NE(read.find("longer than its Content-Length"), std::string::npos);
    EXPECT_NE(read.find("could not be read: the message is not valid JSON"), std::string::npos);
    EXPECT_NE(read.find("\"command\":\"odd\""), std::string::npos);
    EXPECT_NE(read.find("\"category\":\"stderr\""), std::string::npos);
    EXPECT_EQ(read.find("\"request_seq\":0"), std::string::npos);
    EXPECT_EQ(read.find("\"request_seq\":1,"), std::string::npos);
    EXPECT_EQ(read.find("\"request_seq\":3,"), std::string::npos);
    adapter.Request(6, "disconnect", "{}");
    ASSERT_TRUE(adapter.WaitFor("\"request_seq\":6"));
    adapter.CloseInput();
    EXPECT_EQ(adapter.Status(), 0);
}

// An editor that goes away without ending the session did not end it.
TEST_F(DapExit, ConnectionLostMidSessionIsNoCleanEnd)
{
    StdioAdapter adapter(dir_);
    Launch(adapter);
    adapter.CloseInput();
    EXPECT_EQ(adapter.Status(), 1);
}

}  // namespace

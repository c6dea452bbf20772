// zemo --dap-port with a plain socket client: the framing over real reads
// (messages split across writes, two in one write) and the bad input that
// must get an error response or a clean close, never a crash or a hang.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "dap/DapFraming.h"
#include "dap/DapMessages.h"

namespace {

namespace fs = std::filesystem;
constexpr int kTimeoutMs = 10000;

// One zemo --dap-port 0 for the whole suite, in a directory of its own.
class Adapter {
public:
    Adapter()
    {
        char pattern[] = "/tmp/zemo-dap-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        dir_ = pattern;
        fs::copy_file(EXAMPLES_DIR "/blink.omf", dir_ / "blink.omf");
        fs::copy_file(EXAMPLES_DIR "/blink.c", dir_ / "blink.c");
        int err[2];
        if (pipe(err) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir_.c_str()) != 0)
                _exit(127);
            // The user's own settings (a processor list of theirs) must not
            // reach the adapter under test.
            setenv("HOME", dir_.c_str(), 1);
            unsetenv("XDG_CONFIG_HOME");
            dup2(err[1], STDERR_FILENO);
            close(err[0]);
            execl(ZEMO_PATH, ZEMO_PATH, "--dap-port", "0", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(err[1]);
        // "zemo: debug adapter listening on 127.0.0.1:PORT"
        std::string text;
        char c;
        pollfd p{err[0], POLLIN, 0};
        while (text.find('\n') == std::string::npos && poll(&p, 1, kTimeoutMs) > 0 && read(err[0], &c, 1) == 1)
            text += c;
        errFd_ = err[0];
        const size_t colon = text.rfind(':');
        if (colon != std::string::npos)
            port_ = std::atoi(text.c_str() + colon + 1);
    }
    ~Adapter()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (errFd_ >= 0)
            close(errFd_);
        if (!dir_.empty())
            fs::remove_all(dir_);
    }
    int Port() const { return port_; }
    const fs::path& Dir() const { return dir_; }
    // The adapter is still there (it did not crash on what it was sent).
    bool Alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    fs::path dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    int errFd_ = -1;
};

Adapter& TheAdapter()
{
    static Adapter adapter;
    return adapter;
}

class Connection {
public:
    Connection()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(TheAdapter().Port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Connection()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Ok() const { return fd_ >= 0; }

    int Fd() const { return fd_; }
    // Sends what the adapter takes; false when it stopped taking it.
    bool WriteAll(const std::string& bytes)
    {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }
    void Write(const std::string& bytes)
    {
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    static std::string Request(int seq, const std::string& command, const std::string& arguments = "{}")
    {
        return R"({"seq":)" + std::to_string(seq) + R"(,"type":"request","command":")" + command + R"(","arguments":)" +
               arguments + "}";
    }

    // Launches the example and starts it running (requests 1 to 3).
    bool RunExample()
    {
        const std::string program = (TheAdapter().Dir() / "blink.omf").string();
        Write(FrameMessage(Request(1, "initialize")) +
              FrameMessage(Request(2, "launch", R"({"program":")" + program + R"("})")) +
              FrameMessage(Request(3, "configurationDone")));
        const std::optional<Json> done = Response(3);
        return done && (*done)["success"].get<bool>();
    }

    // The next message, or nothing when the adapter closed the connection
    // (or sent nothing within the time limit: closed is then false).
    std::optional<Json> Next(bool* closed = nullptr)
    {
        if (closed)
            *closed = false;
        for (;;) {
            std::string body, error;
            const FrameReader::Status s = reader_.Next(body, error);
            if (s == FrameReader::Status::Message)
                return Json::parse(body);
            if (s == FrameReader::Status::Broken)
                return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, kTimeoutMs) <= 0)
                return std::nullopt;
            char buffer[4096];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) {
                if (closed)
                    *closed = true;
                return std::nullopt;
            }
            reader_.Append(buffer, size_t(n));
        }
    }
    // The response to a request, skipping events. A running program's
    // output keeps coming, so the wait has a limit of its own.
    std::optional<Json> Response(int seq)
    {
        return Until([seq](const Json& m) { return m["type"] == "response" && m["request_seq"] == seq; });
    }
    // The next event of that name, skipping what comes before it.
    std::optional<Json> EventNamed(const std::string& name)
    {
        return Until([&name](const Json& m) { return m["type"] == "event" && m["event"] == name; });
    }
    template <typename Wanted> std::optional<Json> Until(Wanted wanted)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline)
            if (std::optional<Json> m = Next(); !m || wanted(*m))
                return m;
        return std::nullopt;
    }
    // The connection ends from the adapter's side.
    bool ClosedByAdapter()
    {
        bool closed = false;
        while (Next(&closed)) {
        }
        return closed;
    }

private:
    int fd_ = -1;
    FrameReader reader_;
};

class DapSocket : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GT(TheAdapter().Port(), 0) << "zemo --dap-port did not report its port"; }
};

TEST_F(DapSocket, SplitAndJoinedMessagesAreAnswered)
{
    Connection c;
    ASSERT_TRUE(c.Ok());
    const std::string first = FrameMessage(Connection::Request(1, "initialize", R"({"adapterID":"zemo"})"));
    // The header and the body in pieces of their own, each a write of its own.
    c.Write(first.substr(0, 10));
    c.Write(first.substr(10, first.find("\r\n\r\n") - 6));
    c.Write(first.substr(first.find("\r\n\r\n") + 4));
    std::optional<Json> init = c.Response(1);
    ASSERT_TRUE(init);
    EXPECT_TRUE((*init)["success"].get<bool>());
    EXPECT_TRUE((*init)["body"]["supportsConfigurationDoneRequest"].get<bool>());
    // Two requests in one write.
    c.Write(FrameMessage(Connection::Request(2, "threads")) + FrameMessage(Connection::Request(3, "threads")));
    std::optional<Json> a = c.Response(2);
    std::optional<Json> b = c.Response(3);
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)["body"]["threads"].size(), 1u);
    EXPECT_GT((*b)["seq"].get<int64_t>(), (*a)["seq"].get<int64_t>());
    c.Write(FrameMessage(Connection::Request(4, "disconnect")));
    ASSERT_TRUE(c.Response(4));
    EXPECT_TRUE(c.ClosedByAdapter());
}

// One client at a time: another that connects meanwhile is told so at once
// instead of waiting unanswered, and the first is served on.
TEST_F(DapSocket, ASecondClientIsRefusedAtOnce)
{
    Connection first;
    ASSERT_TRUE(first.Ok());
    first.Write(FrameMessage(Connection::Request(1, "initialize", R"({"adapterID":"zemo"})")));
    std::optional<Json> init = first.Response(1);
    ASSERT_TRUE(init);
    EXPECT_TRUE((*init)["success"].get<bool>());

    Connection second;
    ASSERT_TRUE(second.Ok());
    second.Write(FrameMessage(Connection::Request(1, "initialize", R"({"adapterID":"zemo"})")));
    std::optional<Json> refused = second.Response(1);
    ASSERT_TRUE(refused) << "the second client got no answer";
    EXPECT_FALSE((*refused)["success"].get<bool>());
    EXPECT_EQ((*refused)["command"], "initialize");
    EXPECT_NE((*refused)["message"].get<std::string>().find("one client at a time"), std::string::npos) << *refused;
    EXPECT_TRUE(second.ClosedByAdapter());

    first.Write(FrameMessage(Connection::Request(2, "threads")));
    EXPECT_TRUE(first.Response(2));
    first.Write(FrameMessage(Connection::Request(3, "disconnect")));
    EXPECT_TRUE(first.Response(3));
    EXPECT_TRUE(first.ClosedByAdapter());
}

TEST_F(DapSocket, BadRequestsGetErrorResponses)
{
    Connection c;
    ASSERT_TRUE(c.Ok());
    const std::string program = (TheAdapter().Dir() / "blink.omf").string();
    struct Case {
        std::string body;
        int seq;
        const char* message;  // part of the error text
    };
    const Case cases[] = {
        {R"({"seq":1,"type":"request","command":"variables","arguments":{"variablesReference":1}})", 1,
         "no program is launched"},
        {Connection::Request(2, "frobnicate"), 2, "unknown request"},
        {Connection::Request(3, "launch", R"({"program":"/no/such/file.omf"})"), 3, "no such file"},
        {Connection::Request(4, "launch", R"({"program":7})"), 4, "needs \"program\""},
        {Connection::Request(5, "launch", R"({"program":")" + program + R"("})"), 5, nullptr},
        {Connection::Request(6, "launch", R"({"program":")" + program + R"("})"), 6, "already launched"},
        {Connection::Request(7, "variables", R"({"variablesReference":99})"), 7, "no such variables reference"},
        {Connection::Request(8, "setBreakpoints", R"({"source":{"path":5}})"), 8, "source.path"},
        {Connection::Request(9, "readMemory", R"({"memoryReference":"Q:12","count":4})"), 9, "memory reference"},
        {Connection::Request(10, "stackTrace", R"({"threadId":"one","levels":-3})"), 10, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body);
        c.Write(FrameMessage(k.body));
        std::optional<Json> r = c.Response(k.seq);
        ASSERT_TRUE(r);
        EXPECT_EQ((*r)["success"].get<bool>(), k.message == nullptr);
        if (k.message) {
            EXPECT_NE((*r)["message"].get<std::string>().find(k.message), std::string::npos) << *r;
        }
    }
    // A body that is not JSON, inside a sound frame: no request to answer,
    // so it is said on stderr, and the connection goes on.
    c.Write(FrameMessage("{\"seq\":11,\"type\":\"request\",\"command\""));
    std::optional<Json> bad = c.Next();
    while (bad && (*bad)["type"] != "event")
        bad = c.Next();
    ASSERT_TRUE(bad);
    EXPECT_EQ((*bad)["event"], "output");
    EXPECT_EQ((*bad)["body"]["category"], "stderr");
    EXPECT_NE((*bad)["body"]["output"].get<std::string>().find("not valid JSON"), std::string::npos) << *bad;
    c.Write(FrameMessage(Connection::Request(12, "threads")));
    EXPECT_TRUE(c.Response(12));
    c.Write(FrameMessage(Connection::Request(13, "disconnect")));
    EXPECT_TRUE(c.Response(13));
}

TEST_F(DapSocket, BrokenFramesCloseTheConnection)
{
    for (const std::string& bytes :
         {std::string("Content-Type: text\r\n\r\n{}"), std::string("Content-Length: 999999999\r\n\r\n"),
          std::string("Content-Length: x\r\n\r\n")}) {
        SCOPED_TRACE(bytes);
        Connection c;
        ASSERT_TRUE(c.Ok());
        c.Write(bytes);
        EXPECT_TRUE(c.ClosedByAdapter());
    }
    // The adapter lives on and serves the next client.
    EXPECT_TRUE(TheAdapter().Alive());
    Connection next;
    ASSERT_TRUE(next.Ok());
    next.Write(FrameMessage(Connection::Request(1, "threads")));
    EXPECT_TRUE(next.Response(1));
}

// While the program runs its worker owns the processor: what needs the
// processor stopped is refused with an error and reads nothing (under
// ThreadSanitizer a read would be a report that ends the adapter), and what
// may change during a run reaches the processor between two instructions.
TEST_F(DapSocket, RequestsDuringARunReachTheProcessorOnlyWhereARunAllows)
{
    Connection c;
    ASSERT_TRUE(c.Ok());
    // The example loops for ever: the run goes on until it is stopped.
    ASSERT_TRUE(c.RunExample());
    int seq = 10;
    const std::pair<const char*, const char*> refused[] = {
        {"stackTrace", R"({"threadId":1})"},
        {"scopes", R"({"frameId":0})"},
        {"variables", R"({"variablesReference":1})"},
        {"setVariable", R"({"variablesReference":1,"name":"B","value":"1"})"},
        {"evaluate", R"({"expression":"ticks","context":"watch","frameId":0})"},
        {"evaluate", R"({"expression":"ticks","context":"hover"})"},
        {"evaluate", R"({"expression":"ticks + 1","context":"repl"})"},
        {"dataBreakpointInfo", R"({"name":"ticks"})"},
        {"readMemory", R"({"memoryReference":"D:0x30","count":4})"},
        {"disassemble", R"({"memoryReference":"0x0000","instructionCount":4})"},
        {"goto", R"({"threadId":1,"targetId":0})"},
        {"next", R"({"threadId":1})"},
        {"stepIn", R"({"threadId":1})"},
        {"continue", R"({"threadId":1})"},
    };
    for (const auto& [command, arguments] : refused) {
        SCOPED_TRACE(std::string(command) + " " + arguments);
        c.Write(FrameMessage(Connection::Request(++seq, command, arguments)));
        std::optional<Json> r = c.Response(seq);
        ASSERT_TRUE(r);
        EXPECT_FALSE((*r)["success"].get<bool>());
        EXPECT_NE((*r)["message"].get<std::string>().find("not available while running"), std::string::npos) << *r;
    }

    // What a run allows: the thread list, breakpoints checked against the
    // spaces, memory written by the request and by a command, a breakpoint
    // of the command language.
    c.Write(FrameMessage(Connection::Request(++seq, "threads")));
    std::optional<Json> threads = c.Response(seq);
    ASSERT_TRUE(threads);
    EXPECT_EQ((*threads)["body"]["threads"][0]["name"], "ctrlcore - Standard");
    c.Write(FrameMessage(Connection::Request(++seq, "setInstructionBreakpoints",
                                             R"({"breakpoints":[{"instructionReference":"C:0xFFFF","offset":1}]})")));
    std::optional<Json> outside = c.Response(seq);
    ASSERT_TRUE(outside);
    EXPECT_EQ((*outside)["body"]["breakpoints"][0]["message"], "outside the code space");
    c.Write(FrameMessage(Connection::Request(++seq, "setDataBreakpoints",
                                             R"({"breakpoints":[{"dataId":"X:0x0200:1"},{"dataId":"X:0xFFFF:2"}]})")));
    std::optional<Json> data = c.Response(seq);
    ASSERT_TRUE(data);
    EXPECT_TRUE((*data)["body"]["breakpoints"][0]["verified"].get<bool>());
    EXPECT_FALSE((*data)["body"]["breakpoints"][1]["verified"].get<bool>());
    c.Write(FrameMessage(Connection::Request(++seq, "setDataBreakpoints", R"({"breakpoints":[]})")));
    ASSERT_TRUE(c.Response(seq));
    c.Write(FrameMessage(Connection::Request(++seq, "writeMemory", R"({"memoryReference":"X:0x0100","data":"Wg=="})")));
    std::optional<Json> written = c.Response(seq);
    ASSERT_TRUE(written);
    EXPECT_TRUE((*written)["success"].get<bool>()) << *written;
    for (const char* line : {R"($m X 0x0101 0xA5)", R"(b.s average)"}) {
        SCOPED_TRACE(line);
        c.Write(FrameMessage(
            Connection::Request(++seq, "evaluate", std::string(R"({"context":"repl","expression":")") + line + "\"}")));
        std::optional<Json> r = c.Response(seq);
        ASSERT_TRUE(r);
        EXPECT_TRUE((*r)["success"].get<bool>()) << *r;
    }
    std::optional<Json> stopped = c.EventNamed("stopped");
    ASSERT_TRUE(stopped);
    EXPECT_EQ((*stopped)["body"]["reason"], "breakpoint");

    // Stopped: the processor is read again, and holds what was written.
    c.Write(FrameMessage(Connection::Request(++seq, "stackTrace", R"({"threadId":1})")));
    std::optional<Json> trace = c.Response(seq);
    ASSERT_TRUE(trace);
    EXPECT_EQ((*trace)["body"]["stackFrames"][0]["name"], "average");
    c.Write(FrameMessage(Connection::Request(++seq, "readMemory", R"({"memoryReference":"X:0x0100","count":2})")));
    std::optional<Json> memory = c.Response(seq);
    ASSERT_TRUE(memory);
    EXPECT_EQ((*memory)["body"]["data"], "WqU=");  // 5AH A5H
    c.Write(FrameMessage(Connection::Request(++seq, "evaluate", R"({"context":"repl","expression":"cycles"})")));
    std::optional<Json> cycles = c.Response(seq);
    ASSERT_TRUE(cycles);
    EXPECT_TRUE(std::regex_match((*cycles)["body"]["result"].get<std::string>(),
                                 std::regex(R"(cycles=[1-9]\d* time=\d+\.\d+(us|ms|s))")))
        << *cycles;
    c.Write(FrameMessage(Connection::Request(++seq, "disconnect")));
    ASSERT_TRUE(c.Response(seq));
    EXPECT_TRUE(TheAdapter().Alive());
}

TEST_F(DapSocket, AClientThatLeavesMidRunEndsItsSession)
{
    {
        Connection c;
        ASSERT_TRUE(c.Ok());
        ASSERT_TRUE(c.RunExample());
    }
    // Gone without a disconnect while the program runs: the next client gets
    // a fresh adapter state.
    Connection next;
    ASSERT_TRUE(next.Ok());
    next.Write(FrameMessage(Connection::Request(1, "variables", R"({"variablesReference":1})")));
    std::optional<Json> r = next.Response(1);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["message"], "no program is launched");
}

// A broken stream is closed, but the client hears why first: an output
// event with the reason (it once went to the adapter's stderr only).
TEST_F(DapSocket, BrokenFramesAreExplainedBeforeTheClose)
{
    const std::pair<std::string, const char*> cases[] = {
        {"Content-Length: 999999999\r\n\r\n", "Content-Length too large"},
        {"Content-Length: x\r\n\r\n", "Content-Length is not a number"},
        {"Content-Length: 2\r\nX-Note: " + std::string(5u << 20, 'a'), "header block too long"},
    };
    for (const auto& [bytes, reason] : cases) {
        SCOPED_TRACE(reason);
        Connection c;
        ASSERT_TRUE(c.Ok());
        c.WriteAll(bytes);
        std::optional<Json> said = c.EventNamed("output");
        ASSERT_TRUE(said);
        const std::string text = (*said)["body"]["output"].get<std::string>();
        EXPECT_NE(text.find("closing the debug connection"), std::string::npos) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
        EXPECT_TRUE(c.ClosedByAdapter());
    }
    EXPECT_TRUE(TheAdapter().Alive());
}

// A client that sends requests and never reads the answers is held back by
// its own writes blocking: the adapter stops reading while its queue is
// full instead of growing without bound (it once grew by hundreds of MB),
// and what such a client queued is dropped when it goes.
TEST_F(DapSocket, AClientThatNeverReadsIsHeldBack)
{
    constexpr size_t kLimit = 64u << 20;
    size_t written = 0;
    {
        Connection c;
        ASSERT_TRUE(c.Ok());
        ASSERT_EQ(fcntl(c.Fd(), F_SETFL, fcntl(c.Fd(), F_GETFL) | O_NONBLOCK), 0);
        std::string burst;
        for (int seq = 1; seq <= 1000; ++seq)
            burst += FrameMessage(Connection::Request(seq, "threads"));
        size_t offset = 0;
        while (written < kLimit) {
            const ssize_t n = send(c.Fd(), burst.data() + offset, burst.size() - offset, MSG_NOSIGNAL);
            if (n > 0) {
                written += size_t(n);
                offset = (offset + size_t(n)) % burst.size();
                continue;
            }
            ASSERT_TRUE(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) << std::strerror(errno);
            // Held back only when the adapter takes nothing for a while.
            pollfd p{c.Fd(), POLLOUT, 0};
            if (poll(&p, 1, 2000) == 0)
                break;
        }
    }
    EXPECT_LT(written, kLimit / 2) << "the adapter read every request of a client that reads nothing";
    // The next client is served at once, not after the backlog.
    Connection next;
    ASSERT_TRUE(next.Ok());
    next.Write(FrameMessage(Connection::Request(1, "threads")));
    EXPECT_TRUE(next.Response(1));
    EXPECT_TRUE(TheAdapter().Alive());
}

// The launch's stimulation file: each pass of the stimulation point runs
// the next line on the run thread while this client's requests are
// answered (commands among them, which the steps must not race).
TEST_F(DapSocket, StimulationFileOfTheLaunch)
{
    {
        std::ofstream(TheAdapter().Dir() / "s.stm") << "$m X 0x10 0x42\n$m X 0x11 0x43\n";
    }
    Connection c;
    ASSERT_TRUE(c.Ok());
    const std::string program = (TheAdapter().Dir() / "blink.omf").string();
    c.Write(FrameMessage(Connection::Request(1, "initialize")) +
            FrameMessage(Connection::Request(
                2, "launch", R"({"program":")" + program + R"(","stopOnEntry":true,"stimulationFile":"s.stm"})")) +
            FrameMessage(Connection::Request(3, "configurationDone")));
    ASSERT_TRUE(c.EventNamed("stopped"));
    c.Write(FrameMessage(Connection::Request(4, "evaluate", R"({"context":"repl","expression":"stm 0xB2"})")));
    std::optional<Json> set = c.Response(4);
    ASSERT_TRUE(set);
    EXPECT_TRUE((*set)["success"].get<bool>()) << *set;
    c.Write(FrameMessage(Connection::Request(5, "continue", R"({"threadId":1})")));
    ASSERT_TRUE(c.Response(5));
    int seq = 5;
    for (int round = 0; round < 20; ++round) {
        const int first = seq + 1;
        seq += 3;
        c.Write(
            FrameMessage(
                Connection::Request(first, "evaluate", R"({"context":"repl","expression":"$m X 0x20 0x55"})")) +
            FrameMessage(Connection::Request(first + 1, "evaluate", R"({"context":"repl","expression":"stm 0xB2"})")) +
            FrameMessage(Connection::Request(first + 2, "threads")));
        ASSERT_TRUE(c.Response(seq));
    }
    c.Write(FrameMessage(Connection::Request(++seq, "pause", R"({"threadId":1})")));
    ASSERT_TRUE(c.EventNamed("stopped"));
    c.Write(FrameMessage(Connection::Request(++seq, "readMemory", R"({"memoryReference":"X:0x0010","count":2})")));
    std::optional<Json> memory = c.Response(seq);
    ASSERT_TRUE(memory);
    EXPECT_EQ((*memory)["body"]["data"], "QkM=");  // 42H 43H
    c.Write(FrameMessage(Connection::Request(++seq, "readMemory", R"({"memoryReference":"X:0x0020","count":1})")));
    std::optional<Json> written = c.Response(seq);
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)["body"]["data"], "VQ==");  // 55H
    c.Write(FrameMessage(Connection::Request(++seq, "disconnect")));
    ASSERT_TRUE(c.Response(seq));
}

}  // namespace

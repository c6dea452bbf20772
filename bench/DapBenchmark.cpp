// The debug adapter as an editor sees it: zemo --dap in a process of its own,
// driven over its pipes. How long from the run's stop to the stopped event
// (a continue onto a breakpoint a loop pass ahead, and a pause of a running
// program), and a variables request of 200 rows.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "dap/DapFraming.h"
#include "dap/DapMessages.h"

namespace {

namespace fs = std::filesystem;

class Adapter {
public:
    Adapter()
    {
        char pattern[] = "/tmp/zemo-dap-bench-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("no temporary directory");
        dir_ = pattern;
        for (const char* name : {"table.omf", "table.cdb", "table.c"})
            fs::copy_file(std::string(BENCH_PROGRAM_DIR "/") + name, dir_ / name);
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            throw std::runtime_error("no pipes");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[1]);
            close(out[0]);
            if (chdir(dir_.c_str()) != 0)
                _exit(127);
            execl(ZEMO_PATH, ZEMO_PATH, "--dap", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toAdapter_ = in[1];
        fromAdapter_ = out[0];
    }
    ~Adapter()
    {
        Request("disconnect");
        close(toAdapter_);
        close(fromAdapter_);
        waitpid(pid_, nullptr, 0);
        fs::remove_all(dir_);
    }

    int Send(const std::string& command, const Json& arguments = Json::object())
    {
        const int seq = nextSeq_++;
        const std::string framed = FrameMessage(
            DumpMessage({{"seq", seq}, {"type", "request"}, {"command", command}, {"arguments", arguments}}));
        if (write(toAdapter_, framed.data(), framed.size()) != ssize_t(framed.size()))
            throw std::runtime_error("the adapter is gone");
        return seq;
    }
    Json Next()
    {
        for (;;) {
            std::string body, error;
            if (reader_.Next(body, error) == FrameReader::Status::Message)
                return Json::parse(body);
            pollfd p{fromAdapter_, POLLIN, 0};
            char buffer[65536];
            const ssize_t n = poll(&p, 1, 10000) > 0 ? read(fromAdapter_, buffer, sizeof buffer) : -1;
            if (n <= 0)
                throw std::runtime_error("no answer from the adapter");
            reader_.Append(buffer, size_t(n));
        }
    }
    Json Request(const std::string& command, const Json& arguments = Json::object())
    {
        const int seq = Send(command, arguments);
        for (;;) {
            Json m = Next();
            if (m["type"] == "response" && m["request_seq"] == seq)
                return m;
        }
    }
    Json WaitFor(const char* event)
    {
        for (;;) {
            Json m = Next();
            if (m["type"] == "event" && m["event"] == event)
                return m;
        }
    }
    // Launched, stopped at the reset address.
    void Launch()
    {
        Request("initialize", {{"adapterID", "zemo"}});
        Request("launch", {{"program", (dir_ / "table.omf").string()}, {"stopOnEntry", true}});
        Request("configurationDone");
        WaitFor("stopped");
    }
    std::string Source() const { return (dir_ / "table.c").string(); }

private:
    fs::path dir_;
    pid_t pid_ = -1;
    int toAdapter_ = -1;
    int fromAdapter_ = -1;
    int nextSeq_ = 1;
    FrameReader reader_;
};

// The line "table[i] += i;" of the program.
constexpr int kLoopLine = 10;

void BM_ContinueOntoBreakpoint(benchmark::State& state)
{
    Adapter adapter;
    adapter.Launch();
    adapter.Request("setBreakpoints",
                    {{"source", {{"path", adapter.Source()}}}, {"breakpoints", {{{"line", kLoopLine}}}}});
    for (auto _ : state) {
        adapter.Send("continue", {{"threadId", 1}});
        benchmark::DoNotOptimize(adapter.WaitFor("stopped"));
    }
}
BENCHMARK(BM_ContinueOntoBreakpoint)->Unit(benchmark::kMicrosecond);

void BM_PauseARunningProgram(benchmark::State& state)
{
    Adapter adapter;
    adapter.Launch();
    for (auto _ : state) {
        state.PauseTiming();
        adapter.Request("continue", {{"threadId", 1}});
        adapter.WaitFor("continued");
        state.ResumeTiming();
        adapter.Send("pause", {{"threadId", 1}});
        benchmark::DoNotOptimize(adapter.WaitFor("stopped"));
    }
}
BENCHMARK(BM_PauseARunningProgram)->Unit(benchmark::kMicrosecond);

void BM_Variables200Rows(benchmark::State& state)
{
    Adapter adapter;
    adapter.Launch();
    const Json table = adapter.Request("evaluate", {{"expression", "table"}, {"context", "watch"}});
    const int64_t reference = table["body"]["variablesReference"].get<int64_t>();
    for (auto _ : state) {
        const Json rows = adapter.Request("variables", {{"variablesReference", reference}});
        if (rows["body"]["variables"].size() != 200)
            state.SkipWithError("the table did not list 200 rows");
    }
}
BENCHMARK(BM_Variables200Rows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

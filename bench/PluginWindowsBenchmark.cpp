// What the plug-in's windows cost a run. The program prints a line through
// the serial port every millisecond of simulated time (bench/programs/
// serialtick.asm); the run thread executes a fixed number of instructions
// while the GUI thread serves its event loop, with the terminal and timer
// windows open or closed. Also: the CPU the idle terminal takes, and how
// long a sent byte takes to appear in the text area.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/plugin/TestHost.h"

namespace {

using HandleExtraWndCmdFn = void* (*)(int, void*, void*);

constexpr int64_t kInstructions = 20'000'000;

CProcessor* Prepared(const char* program)
{
    CProcessor* p = testhost::FreshProcessor();
    testhost::recorder().recordCalls = false;
    if (!testhost::LoadIntelHexFile(program)) {
        std::fprintf(stderr, "cannot load %s\n", program);
        std::exit(1);
    }
    return p;
}

// The host's main window with the windows asked for, each in a docking bar.
struct Windows {
    QMainWindow main;
    QWidget* terminal = nullptr;

    // open: bit 0 the terminal, bit 1 the timer window.
    explicit Windows(int open)
    {
        main.resize(1000, 700);
        main.show();
        auto fill = reinterpret_cast<HandleExtraWndCmdFn>(testhost::PluginSymbol("HandleExtraWndCmd"));
        for (int identifier : {220, 226}) {
            if (!(open & (identifier == 220 ? 1 : 2)))
                continue;
            auto* dock = new QDockWidget(&main);
            auto* container = new QWidget(dock);
            dock->setWidget(container);
            main.addDockWidget(Qt::RightDockWidgetArea, dock);
            auto* window = static_cast<QWidget*>(fill(identifier, nullptr, container));
            if (identifier == 220)
                terminal = window;
            dock->show();
        }
        QCoreApplication::processEvents();
    }

    QPlainTextEdit* Text() const { return terminal->findChild<QPlainTextEdit*>(QStringLiteral("id2021")); }
};

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_PrintingRun(benchmark::State& state)
{
    const int open = int(state.range(0));
    // The same program with the terminal open or closed: the port's own
    // time paces it, whatever listens.
    CProcessor* p = Prepared(BENCH_PROGRAM_DIR "/serialtick.ihx");
    Windows windows(open);
    uint32_t lines = 0;
    double runCpu = 0;
    for (auto _ : state) {
        p->Reset();
        QEventLoop loop;
        std::atomic<double> seconds{0};
        std::thread run([&] {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = ThreadCpuSeconds();
            for (int64_t i = 0; i < kInstructions; ++i)
                p->Execute();
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            runCpu += ThreadCpuSeconds() - cpuStart;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        run.join();
        state.SetIterationTime(seconds);
        uint32_t low = 0, high = 0;
        p->Read(0x06, &low, MS_DATA);  // R6, R7: the line number
        p->Read(0x07, &high, MS_DATA);
        lines += high << 8 | low;
    }
    state.counters["instructions/s"] =
        benchmark::Counter(double(kInstructions) * double(state.iterations()), benchmark::Counter::kIsRate);
    // On a busy machine the run thread also waits for a core: its own CPU
    // time shows what the windows cost it.
    state.counters["instructions/run_cpu_s"] = double(kInstructions) * double(state.iterations()) / runCpu;
    state.counters["lines"] = benchmark::Counter(double(lines), benchmark::Counter::kAvgIterations);
}
// windows: 0 none, 1 terminal, 2 timer, 3 both.
BENCHMARK(BM_PrintingRun)
    ->ArgName("windows")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The open terminal while the program sends nothing: its display thread
// sleeps, so the process takes next to no CPU.
void BM_IdleTerminalCpu(benchmark::State& state)
{
    testhost::FreshProcessor();
    Windows windows(1);
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["cpu_share"] = (ProcessCpuSeconds() - before) / (double(wall.elapsed()) / 1000.0);
    }
}
BENCHMARK(BM_IdleTerminalCpu)->Iterations(2)->Unit(benchmark::kMillisecond);

// From the program's write to SBUF until the byte is in the text area.
void BM_ByteToScreen(benchmark::State& state)
{
    CProcessor* p = testhost::FreshProcessor();
    const uint8_t program[] = {0xF5, 0x99, 0x80, 0xFC};  // MOV SBUF,A; SJMP back
    p->LoadCode(0, program, sizeof program, MS_CODE);
    Windows windows(1);
    QPlainTextEdit* text = windows.Text();
    const uint8_t letter = 'x';
    p->Write(0xE0, &letter, MS_DATA);
    for (auto _ : state) {
        text->clear();
        // Not right after the last byte: the area is redrawn at most every few ms.
        QEventLoop pause;
        QTimer::singleShot(10, &pause, &QEventLoop::quit);
        pause.exec();
        p->SetPC(0);
        const auto start = std::chrono::steady_clock::now();
        p->Execute();
        while (text->document()->characterCount() < 2)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        uint32_t scon = 0;
        p->Read(0x98, &scon, MS_DATA);
        const uint8_t cleared = uint8_t(scon & ~0x02);
        p->Write(0x98, &cleared, MS_DATA);
    }
}
BENCHMARK(BM_ByteToScreen)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace

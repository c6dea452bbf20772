// Simulated instructions per second of the plug-in's executor, driven exactly
// as the host's run loop drives it: prc->Execute() until it returns -1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "TestHost.h"

namespace {

CProcessor* Prepared()
{
    CProcessor* p = testhost::FreshProcessor();
    testhost::recorder().recordCalls = false;
    if (!testhost::LoadIntelHexFile(BENCH_PROGRAM_DIR "/mixed.ihx")) {
        std::fprintf(stderr, "cannot load the benchmark program\n");
        std::exit(1);
    }
    return p;
}

uint64_t RunToStop(CProcessor* p)
{
    p->Reset();
    uint64_t instructions = 0;
    while (p->Execute() == 0)
        ++instructions;
    return instructions;
}

void Report(benchmark::State& state, uint64_t instructions)
{
    state.counters["instructions/s"] =
        benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

void BM_Plain(benchmark::State& state)
{
    CProcessor* p = Prepared();
    uint64_t total = 0;
    for (auto _ : state)
        total += RunToStop(p);
    Report(state, total);
}
BENCHMARK(BM_Plain)->Unit(benchmark::kMillisecond);

// Instruction tracing into the 1000-record ring file.
void BM_AsmTrace(benchmark::State& state)
{
    CProcessor* p = Prepared();
    p->SetTraceMode(1, 2, 0);
    uint64_t total = 0;
    for (auto _ : state)
        total += RunToStop(p);
    p->SetTraceMode(0, 0, 0);
    std::remove("temptrace.log");
    Report(state, total);
}
BENCHMARK(BM_AsmTrace)->Unit(benchmark::kMillisecond);

// Timer 0 in mode 2 with its interrupt enabled; the vector at 000BH holds a
// RETI so the program's own work is unchanged.
void BM_Timer0Interrupt(benchmark::State& state)
{
    CProcessor* p = Prepared();
    uint64_t total = 0;
    for (auto _ : state) {
        p->Reset();
        const uint8_t tmod = 0x02, th0 = 0x00, tcon = 0x10, ie = uint8_t(state.range(0));
        p->Write(0x89, &tmod, 'D');
        p->Write(0x8C, &th0, 'D');
        p->Write(0x88, &tcon, 'D');
        p->Write(0xA8, &ie, 'D');
        uint64_t n = 0;
        while (p->Execute() == 0)
            ++n;
        total += n;
    }
    Report(state, total);
}
BENCHMARK(BM_Timer0Interrupt)->Arg(0x82)->Arg(0x00)->Unit(benchmark::kMillisecond);

// One write breakpoint anywhere switches every step to the guarded executor.
void BM_GuardedStep(benchmark::State& state)
{
    CProcessor* p = Prepared();
    p->SetCodePoint(0x7F00, CPF_WRITE, 'X');
    uint64_t total = 0;
    for (auto _ : state)
        total += RunToStop(p);
    p->ClearCodePoint(0x7F00, 'X');
    Report(state, total);
}
BENCHMARK(BM_GuardedStep)->Unit(benchmark::kMillisecond);

// The hundred-million-instruction program that bench/batch_run.sh runs through
// the batch mode, here through the bare Execute loop for comparison.
void BM_LongMixed(benchmark::State& state)
{
    CProcessor* p = testhost::FreshProcessor();
    testhost::recorder().recordCalls = false;
    if (!testhost::LoadIntelHexFile(BENCH_PROGRAM_DIR "/longmixed.ihx")) {
        state.SkipWithError("cannot load longmixed.ihx");
        return;
    }
    uint64_t total = 0;
    for (auto _ : state)
        total += RunToStop(p);
    state.counters["instructions"] = double(total) / double(state.iterations());
    Report(state, total);
}
BENCHMARK(BM_LongMixed)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

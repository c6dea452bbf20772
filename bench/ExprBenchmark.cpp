// Watch-list refresh after a stop and the expansion of a large array, over the
// typed test program held by the real processor plug-in.
#include <benchmark/benchmark.h>

#include <string>

#include "debuginfo/DebugDatabase.h"
#include "expr/WatchList.h"
#include "tests/expr/PluginProcessor.h"
#include "tests/expr/StoppedRuns.h"
#include "tests/expr/TypedProgram.h"

namespace {

// Times a watch list's refresh and array expansion, and the evaluation of one expression from its
// text. The three benchmarks share one Program, loaded on first use, and the two watch benchmarks
// each fill a list of their own over it. What the refresh benchmark writes to memory stays there
// for those that run later.
struct Program {
    Program()
    {
        cpu = FreshPluginProcessor();
        if (!LoadTypedProgram(db, cpu))
            std::abort();
        cpu->SetPC(0x100);
    }
    CProcessor* cpu;
    DebugDatabase db;
};

Program& Loaded()
{
    static Program program;
    return program;
}

// 200 rows: top-level scalars, pointers and qualified locals, with
// structures (through pointers too) and arrays expanded among them.
void FillWatch(WatchList& list, const StoppedProcessor& p)
{
    static const char* const scalars[] = {
        "c",      "i",       "l",       "fl",    "flag",    "xp", "gp", "*xp", "prog:main:count",
        "r.in.c", "a[1][2]", "name[0]", "c+i*2", "{0x30,D}"};
    list.AddWatchRow(p, "r", true, nullptr, nullptr, WF_HEX);
    list.AddWatchRow(p, "p", true, nullptr, nullptr, WF_HEX);
    list.AddWatchRow(p, "a", true, nullptr, nullptr, WF_HEX);
    // The list ends in one row that the "rows" counter leaves out, so RowCount() - 2 is the last
    // row of the array just added and RowCount() - 3 the one before it. Each ExpandRow must
    // therefore directly follow its AddWatchRow.
    list.ExpandRow(p, list.RowCount() - 3);  // a[0x02]
    list.AddWatchRow(p, "recs", true, nullptr, nullptr, WF_HEX);
    list.ExpandRow(p, list.RowCount() - 2);  // recs[0x02]
    size_t k = 0;
    // 201 includes that extra row, which leaves 200. The 14 scalars are used in turn, the
    // fifteenth row added here being "c" again.
    while (list.RowCount() < 201)
        list.AddWatchRow(p, scalars[k++ % std::size(scalars)], false, nullptr, nullptr, WF_HEX);
}

void BM_RefreshWatchRows(benchmark::State& state)
{
    Program& program = Loaded();
    WatchList list(program.db, true);
    const StoppedRuns runs(program.cpu);
    const StoppedProcessor p = runs.Stopped();
    FillWatch(list, p);
    uint8_t tick = 0;
    for (auto _ : state) {
        // A stop with something changed, as after a step.
        ++tick;
        // Address 0x30 is also what the watch row "{0x30,D}" shows. The tick differs from the one
        // before even when it wraps from 255 to 0.
        program.cpu->Write(0x30, &tick, MS_DATA);
        list.RefreshAll(p, true);
    }
    state.counters["rows"] = list.RowCount() - 1;
}
BENCHMARK(BM_RefreshWatchRows)->Unit(benchmark::kMicrosecond);

void BM_Expand300ElementArray(benchmark::State& state)
{
    Program& program = Loaded();
    WatchList list(program.db, true);
    const StoppedRuns runs(program.cpu);
    const StoppedProcessor p = runs.Stopped();
    list.AddWatchRow(p, "big", false, nullptr, nullptr, WF_HEX);
    for (auto _ : state) {
        list.ExpandRow(p, 0);
        benchmark::DoNotOptimize(list.RowCount());
        state.PauseTiming();
        // Collapsing is not timed, but it must happen, or the next pass would find the row already
        // expanded.
        list.CollapseRow(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Expand300ElementArray)->Unit(benchmark::kMicrosecond);

void BM_EvaluateMemberPath(benchmark::State& state)
{
    Program& program = Loaded();
    for (auto _ : state) {
        // The context is built anew in each pass, so its construction is part of the measured
        // time.
        ExpressionContext c("p->next->c + a[1][2] * 2", program.db, program.cpu);
        benchmark::DoNotOptimize(EvaluateExpression(c));
    }
}
BENCHMARK(BM_EvaluateMemberPath);

}  // namespace

BENCHMARK_MAIN();

// Refreshing the data windows after a stop: ten memory windows of 256 bytes
// and a watch window of 200 rows, with every value changed by the "run"
// before each refresh (the most work a refresh can have). Offscreen Qt.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "debuginfo/DebugDatabase.h"
#include "expr/WatchList.h"
#include "tests/expr/PluginProcessor.h"
#include "tests/expr/TypedProgram.h"
#include "tests/views/StoppedSource.h"
#include "views/MemoryModel.h"
#include "views/MemoryWindow.h"
#include "views/WatchWindow.h"

namespace {

// Sizes a window so that it shows 16 rows of 16 bytes.
void FitTo256Bytes(MemoryWindow& w)
{
    for (int width = 200; width < 2000 && w.List()->FittingColumns(1, 0xFFFF) < 16; width += 2) {
        w.resize(width, w.height());
        QApplication::processEvents();
    }
    for (int height = 100; height < 2000 && w.List()->FittingRows() + 1 < 16; height += 2) {
        w.resize(w.width(), height);
        QApplication::processEvents();
    }
}

struct Windows {
    Windows()
    {
        cpu = FreshPluginProcessor();
        if (!LoadTypedProgram(db, cpu))
            std::abort();
        runs = std::make_unique<WindowlessRuns>(cpu);
        source = runs->Source(&db);
        for (int i = 0; i < 10; ++i) {
            auto w = std::make_unique<MemoryWindow>(193 + i, 1, source);
            w->show();
            FitTo256Bytes(*w);
            char address[32];
            std::snprintf(address, sizeof address, "0x%X /x", 0x1000 + i * 0x100);
            w->ApplyAddressText(address);
            memory.push_back(std::move(w));
        }
        list = std::make_unique<WatchList>(db, true);
        for (int i = 0; i < 200; ++i) {
            char expression[32];
            std::snprintf(expression, sizeof expression, "big[0x%X]", i);
            list->AddWatchRow(runs->Stopped(), expression, false, nullptr, nullptr, WF_HEX);
        }
        watch = std::make_unique<WatchWindow>(*list, source);
        watch->resize(400, 600);
        watch->show();
        QApplication::processEvents();
    }
    // What a run leaves behind: every shown byte different.
    void ChangeEverything(uint8_t round)
    {
        for (uint32_t a = 0; a < 10 * 0x100; ++a) {
            uint8_t v = uint8_t(a + round);
            cpu->Write(0x1000 + a, &v, MS_XDATA);
        }
        for (uint32_t a = 0; a < 300; ++a) {
            uint8_t v = uint8_t(a * 7 + round);
            cpu->Write(0x400 + a, &v, MS_XDATA);
        }
    }
    CProcessor* cpu = nullptr;
    DebugDatabase db;
    std::unique_ptr<WindowlessRuns> runs;
    DataSource source;
    std::vector<std::unique_ptr<MemoryWindow>> memory;
    std::unique_ptr<WatchList> list;
    std::unique_ptr<WatchWindow> watch;
};

Windows& Shared()
{
    static Windows windows;
    return windows;
}

void RefreshAfterStop(benchmark::State& state, bool paint)
{
    Windows& w = Shared();
    uint8_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.ChangeEverything(++round);
        state.ResumeTiming();
        for (auto& m : w.memory)
            m->Refresh();
        w.watch->Refresh();
        if (paint) {
            for (auto& m : w.memory)
                m->repaint();
            w.watch->repaint();
        }
    }
    const MemoryModel& m = w.memory[0]->Model();
    if (m.RowCount() * m.Columns() != 256 || !m.CellChanged(0, 1) || !w.list->Row(0)->changed)
        state.SkipWithError("the refresh did not see the changes");
}

void BM_RefreshTenMemoryWindowsAndWatch(benchmark::State& state)
{
    RefreshAfterStop(state, false);
}
void BM_RefreshAndRepaint(benchmark::State& state)
{
    RefreshAfterStop(state, true);
}

BENCHMARK(BM_RefreshTenMemoryWindowsAndWatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshAndRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

// Loading speed of the program readers: a full 64 KB Intel HEX image and a
// large absolute file (many symbols and line records).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "DebugDatabase.h"
#include "HexLoader.h"
#include "OmfWriter.h"
#include "TestDoubles.h"

static std::string HexImage(size_t kilobytes)
{
    std::string text;
    char line[64];
    for (uint32_t address = 0; address < kilobytes * 1024; address += 16) {
        unsigned sum = 16 + (address >> 8 & 0xFF) + (address & 0xFF);
        int n = std::snprintf(line, sizeof line, ":10%04X00", address & 0xFFFF);
        std::string record(line, n);
        for (int i = 0; i < 16; ++i) {
            unsigned b = (address + i) * 7 & 0xFF;
            sum += b;
            std::snprintf(line, sizeof line, "%02X", b);
            record += line;
        }
        std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        text += record + line;
    }
    return text + ":00000001FF\n";
}

static void BM_IntelHex(benchmark::State& state)
{
    std::string text = HexImage(static_cast<size_t>(state.range(0)));
    FakeProcessor processor;
    HexLoader loader(processor, nullptr, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(loader.LoadHexImage(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_IntelHex)->Arg(16)->Arg(64);

static OmfWriter LargeAbsolute(int modules)
{
    OmfWriter w;
    uint32_t code = 0;
    for (int m = 0; m < modules; ++m) {
        std::string name = "mod" + std::to_string(m);
        w.ModuleBegin(name);
        for (int p = 0; p < 10; ++p) {
            std::string proc = name + "_f" + std::to_string(p);
            w.Symbols(1, {{0x00, code, 0, proc}});
            w.ProcedureBegin(proc).Content(code, std::vector<uint8_t>(48, 0xE4));
            w.Symbols(0, {{0x42, 0x08, 0, "a"}, {0x42, 0x09, 0, "b"}, {0x42, 0x0A, 0, "c"}});
            w.Lines({{code, 1u + p * 10}, {code + 8, 2u + p * 10}, {code + 16, 3u + p * 10},
                     {code + 24, 4u + p * 10}, {code + 32, 5u + p * 10}, {code + 40, 6u + p * 10}});
            w.ProcedureEnd(proc);
            code = (code + 48) & 0xFFFF;
        }
        w.ModuleEnd(name);
    }
    return w;
}

static void BM_AbsoluteFile(benchmark::State& state)
{
    OmfWriter w = LargeAbsolute(static_cast<int>(state.range(0)));
    FakeProcessor processor;
    size_t symbols = 0;
    for (auto _ : state) {
        DebugDatabase db;
        db.SetProcessor(&processor);
        benchmark::DoNotOptimize(db.ReadAbsoluteImage(w.bytes.data(), w.bytes.size(), "/x/big.omf"));
        symbols = db.SymbolCount();
    }
    state.counters["symbols"] = double(symbols);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.bytes.size()));
}
BENCHMARK(BM_AbsoluteFile)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

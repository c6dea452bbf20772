// Loading speed of the program readers: a full 64 KB Intel HEX image and a
// large absolute file (many symbols and line records); and the line table's
// lookups, which grow with the logarithm of the records.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "debuginfo/CdbReader.h"
#include "debuginfo/DebugDatabase.h"
#include "debuginfo/HexLoader.h"
#include "tests/debuginfo/OmfWriter.h"
#include "tests/debuginfo/TestDoubles.h"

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
            w.Lines({{code, 1u + p * 10},
                     {code + 8, 2u + p * 10},
                     {code + 16, 3u + p * 10},
                     {code + 24, 4u + p * 10},
                     {code + 32, 5u + p * 10},
                     {code + 40, 6u + p * 10}});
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

// Address to line and line to addresses in a module of n line records (line
// numbers are 16 bits, so up to 65536), every
// tenth line with a second range after the others (a for statement's
// increment).
static void BM_LineLookup(benchmark::State& state)
{
    const uint32_t records = uint32_t(state.range(0));
    DebugDatabase db;
    ModuleInfo* module = db.AddModule("m", "");
    db.AddProcedure(module, "f", 0x100, 0x100 + records * 4 + 3, module);
    for (uint32_t n = 0; n < records; ++n)
        db.AddLineRecord(0x100 + n * 4, n % 10 == 9 ? n - 9 + 1 : n + 1, 0);
    uint32_t address = 0x100;
    uint32_t total = 0;
    for (auto _ : state) {
        uint32_t line = 0;
        db.LineForAddress(address, 0, nullptr, line);
        total += line + uint32_t(db.LineRangeStarts(line, 0).size());
        address = 0x100 + (address * 2654435761u) % (records * 4);
    }
    benchmark::DoNotOptimize(total);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LineLookup)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity(benchmark::oLogN);

BENCHMARK_MAIN();

// An SDCC debug file of a large program: 20,000 symbols (globals with their
// linker records, file statics, register and memory locals, structures) and
// 60,000 C line records over 100 modules of 20 functions each.
static std::string LargeSdccDebugFile()
{
    std::string text;
    char line[160];
    uint32_t code = 0x100, data = 0;
    int symbols = 0;
    const int modules = 100, functions = 20, linesPerFunction = 30;
    std::string linker;
    for (int m = 0; m < modules; ++m) {
        std::string mod = "mod" + std::to_string(m);
        text += "M:" + mod + "\n";
        text += "T:F" + mod + "$pair[({0}S:S$a$0_0$0({2}SI:S),Z,0,0)({2}S:S$b$0_0$0({3}DG,STpair:S),Z,0,0)]\n";
        for (int f = 0; f < functions; ++f) {
            std::string fn = mod + "_f" + std::to_string(f);
            text += "F:G$" + fn + "$0_0$0({2}DF,SI:U),C,0,0,0,0,0\n";
            std::snprintf(line, sizeof line, "L:G$%s$0$0:%X\nL:XG$%s$0$0:%X\n", fn.c_str(), code, fn.c_str(),
                          code + linesPerFunction * 4 - 1);
            linker += line;
            for (int l = 0; l < linesPerFunction; ++l) {
                std::snprintf(line, sizeof line, "L:C$%s.c$%d$1_0$%d:%X\n", mod.c_str(), f * 40 + l + 1, f + 1,
                              code + uint32_t(l) * 4);
                linker += line;
            }
            // Ten symbols per function: parameters in registers, locals in
            // memory, a global and a file static.
            for (int k = 0; k < 4; ++k, ++symbols) {
                std::snprintf(line, sizeof line, "S:L%s.%s$r%d$1_0$%d({2}SI:U),R,0,0,[r%d,r%d]\n", mod.c_str(),
                              fn.c_str(), k, f + 1, 2 * k, 2 * k + 1);
                text += line;
            }
            for (int k = 0; k < 4; ++k, ++symbols) {
                std::snprintf(line, sizeof line, "S:L%s.%s$v%d$1_0$%d({1}SC:U),E,0,0\n", mod.c_str(), fn.c_str(), k,
                              f + 1);
                text += line;
                std::snprintf(line, sizeof line, "L:L%s.%s$v%d$1_0$%d:%X\n", mod.c_str(), fn.c_str(), k, f + 1,
                              data++ & 0xFFFF);
                linker += line;
            }
            std::snprintf(line, sizeof line, "S:G$%s_g$0_0$0({6}DA3d,STpair:S),F,0,0\n", fn.c_str());
            text += line;
            std::snprintf(line, sizeof line, "L:G$%s_g$0_0$0:%X\n", fn.c_str(), data++ & 0xFFFF);
            linker += line;
            std::snprintf(line, sizeof line, "S:F%s$%s_s$0_0$0({3}DG,SC:U),E,0,0\n", mod.c_str(), fn.c_str());
            text += line;
            std::snprintf(line, sizeof line, "L:F%s$%s_s$0_0$0:%X\n", mod.c_str(), fn.c_str(), data++ & 0xFFFF);
            linker += line;
            symbols += 2;
            code += linesPerFunction * 4;
        }
    }
    return text + linker;
}

static void BM_SdccDebugFile(benchmark::State& state)
{
    const std::string text = LargeSdccDebugFile();
    for (auto _ : state) {
        DebugDatabase db;
        CdbProgram program = ParseCdb(text.data(), text.size());
        CdbApplied applied = ApplyCdb(db, program);
        benchmark::DoNotOptimize(applied);
        if (applied.symbols != 20000 || applied.lines != 60000)
            state.SkipWithError("the generated file did not read whole");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SdccDebugFile)->Unit(benchmark::kMillisecond);

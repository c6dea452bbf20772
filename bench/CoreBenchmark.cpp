// Simulated instructions per second of the plug-in's executor, driven exactly
// as the host's run loop drives it: prc->Execute() until it returns -1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "common/Recording.h"
#include "tests/plugin/TestHost.h"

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
    state.counters["instructions/s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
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

// The same run recording coverage (1) or the profile (2) as it goes.
void BM_Recording(benchmark::State& state)
{
    CProcessor* p = Prepared();
    auto set = reinterpret_cast<RecordingSetFn>(testhost::PluginSymbol(kRecordingSetExport));
    if (!set || set(unsigned(state.range(0))) == 0) {
        state.SkipWithError("the plug-in records nothing");
        return;
    }
    uint64_t total = 0;
    for (auto _ : state)
        total += RunToStop(p);
    set(0);
    Report(state, total);
}
BENCHMARK(BM_Recording)->Arg(RK_COVERAGE)->Arg(RK_PROFILE)->Unit(benchmark::kMillisecond);

// A waveform of the four ports' pins and latches into /dev/null.
void BM_Waves(benchmark::State& state)
{
    CProcessor* p = Prepared();
    auto start = reinterpret_cast<WavesStartFn>(testhost::PluginSymbol(kWavesStartExport));
    auto stop = reinterpret_cast<WavesStopFn>(testhost::PluginSymbol(kWavesStopExport));
    std::vector<WaveSignal> signals;
    for (uint16_t port = 0x80; port <= 0xB0; port += 0x10) {
        signals.push_back({WS_PINS, 1, -1, 0, port, {char('!' + signals.size())}});
        signals.push_back({WS_DIRECT, 1, -1, 0, port, {char('!' + signals.size())}});
    }
    FILE* sink = std::fopen("/dev/null", "w");
    if (!start || !stop || !sink || start(fileno(sink), signals.data(), int(signals.size()), 0, 12000000) == 0) {
        state.SkipWithError("the plug-in writes no waveforms");
        return;
    }
    uint64_t total = 0;
    for (auto _ : state)
        total += RunToStop(p);
    stop();
    std::fclose(sink);
    Report(state, total);
}
BENCHMARK(BM_Waves)->Unit(benchmark::kMillisecond);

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

// One loop per opcode group: the group's instructions repeated in a body that
// DJNZ runs `kInner` times, `kOuter` times over, then the reserved opcode A5H
// stops the run. The loop's own DJNZ is a small part of each body.
struct GroupProgram {
    const char* name;
    std::vector<uint8_t> setup;  // run once before the loops
    std::vector<uint8_t> body;
};

constexpr uint8_t kInner = 200, kOuter = 200;
constexpr uint16_t kSubroutine = 0x0400;  // a RET for the call instructions

std::vector<uint8_t> GroupImage(const GroupProgram& g)
{
    std::vector<uint8_t> code(g.setup);
    code.insert(code.end(), {0x7E, kOuter});  // MOV R6,#kOuter
    const size_t outer = code.size();
    code.insert(code.end(), {0x7F, kInner});  // MOV R7,#kInner
    const size_t inner = code.size();
    code.insert(code.end(), g.body.begin(), g.body.end());
    code.push_back(0xDF);  // DJNZ R7,inner
    code.push_back(uint8_t(int(inner) - int(code.size() + 1)));
    code.push_back(0xDE);  // DJNZ R6,outer
    code.push_back(uint8_t(int(outer) - int(code.size() + 1)));
    code.push_back(0xA5);
    code.resize(kSubroutine, 0x00);
    code.push_back(0x22);  // RET
    return code;
}

// R0 and R1 point into internal RAM, DPTR into XDATA; 20H holds bits to test.
const std::vector<uint8_t> kCommonSetup = {0x78, 0x40, 0x79, 0x50, 0x90, 0x10, 0x00, 0x75, 0x20, 0x55,
                                           0x7A, 0x11, 0x7B, 0x22, 0x7C, 0x33, 0x75, 0xF0, 0x07};

std::vector<uint8_t> BranchBody()
{
    // Every branch lands on the next instruction, taken or not; AJMP, LJMP,
    // ACALL and LCALL need the addresses they are placed at.
    std::vector<uint8_t> b;
    const size_t bodyStart = kCommonSetup.size() + 4;
    auto here = [&] { return uint16_t(bodyStart + b.size()); };
    for (int i = 0; i < 3; ++i) {
        b.insert(b.end(), {0x80, 0x00});        // SJMP +0
        b.insert(b.end(), {0x60, 0x00});        // JZ +0
        b.insert(b.end(), {0x70, 0x00});        // JNZ +0
        b.insert(b.end(), {0xB4, 0x17, 0x00});  // CJNE A,#17H,+0
        b.insert(b.end(), {0x40, 0x00});        // JC +0
        const uint16_t a = uint16_t(here() + 2);
        b.insert(b.end(), {uint8_t(0x01 | ((a >> 3) & 0xE0)), uint8_t(a)});  // AJMP next
        const uint16_t l = uint16_t(here() + 3);
        b.insert(b.end(), {0x02, uint8_t(l >> 8), uint8_t(l)});                                  // LJMP next
        b.insert(b.end(), {uint8_t(0x11 | ((kSubroutine >> 3) & 0xE0)), uint8_t(kSubroutine)});  // ACALL
        b.insert(b.end(), {0x12, uint8_t(kSubroutine >> 8), uint8_t(kSubroutine)});              // LCALL
    }
    return b;
}

const GroupProgram kGroups[] = {
    {"arithmetic", kCommonSetup, {0x2A, 0x3B, 0x94, 0x05, 0x26, 0x35, 0x30, 0x04, 0x1A, 0x05, 0x31, 0xA4, 0x84,
                                  0xD4, 0x9C,  //
                                  0x28, 0x24, 0x13, 0x39, 0x97, 0x2B, 0x3C, 0x9A, 0x14, 0x0B, 0x27, 0x3D, 0x9B}},
    {"logic", kCommonSetup, {0x5A, 0x44, 0x5A, 0x65, 0x30, 0x52, 0x31, 0x43, 0x32, 0x03, 0x66, 0xF4,
                             0x23, 0x13, 0xC4, 0xE4, 0x33, 0x4B, 0x6C, 0x55, 0x31, 0x62, 0x32, 0x03}},
    {"transfer", kCommonSetup, {0xEA, 0xFB, 0xF5, 0x30, 0xE5, 0x30, 0xF6, 0x85, 0x32, 0x31,
                                0x7C, 0x07, 0x90, 0x12, 0x34, 0xCD, 0xC0, 0x30, 0xD0, 0x31,
                                0x8A, 0x33, 0xE6, 0xA7, 0x30, 0xC6, 0x74, 0x19, 0x76, 0x44}},
    {"branch", kCommonSetup, BranchBody()},
    {"bit", kCommonSetup, {0xD3, 0xC3, 0xD2, 0x00, 0xC2, 0x01, 0xB2, 0x02, 0xA2, 0x00, 0x92, 0x03, 0x82, 0x01, 0xA0,
                           0x02, 0x20, 0x00, 0x00, 0x30, 0x01, 0x00, 0x10, 0x03, 0x00, 0xB3, 0xD2, 0xD5, 0xC2, 0xD5}},
    {"movx_movc",
     kCommonSetup,
     {0xE0, 0xF0, 0xA3, 0xE2, 0xF3, 0x93, 0x83, 0xE0, 0xF2, 0xE3, 0xA3, 0xF0, 0x93, 0xE4, 0x83}},
};

// Instructions per second of each group through the bare Execute loop.
void BM_OpcodeGroup(benchmark::State& state)
{
    const GroupProgram& g = kGroups[state.range(0)];
    state.SetLabel(g.name);
    CProcessor* p = testhost::FreshProcessor();
    testhost::recorder().recordCalls = false;
    const std::vector<uint8_t> image = GroupImage(g);
    p->LoadCode(0, image.data(), uint32_t(image.size()), MS_CODE);
    uint64_t total = 0;
    for (auto _ : state)
        total += RunToStop(p);
    Report(state, total);
}
BENCHMARK(BM_OpcodeGroup)->DenseRange(0, int(std::size(kGroups)) - 1)->Unit(benchmark::kMillisecond);

// The programs of bench/campaign.sh (SDCC-built) from reset to their end,
// through the bare Execute loop: the campaign's figures without the process.
const char* const kCampaignPrograms[] = {"crc", "alu", "timerirq", "addloop"};

void BM_CampaignProgram(benchmark::State& state)
{
    const std::string name = kCampaignPrograms[state.range(0)];
    state.SetLabel(name);
    CProcessor* p = testhost::FreshProcessor();
    testhost::recorder().recordCalls = false;
    const std::string base = std::string(BENCH_PROGRAM_DIR) + "/" + name;
    unsigned stop = 0;
    if (FILE* f = std::fopen((base + ".stop").c_str(), "r")) {
        if (std::fscanf(f, "%x", &stop) != 1)
            stop = 0;
        std::fclose(f);
    }
    if (stop == 0 || !testhost::LoadIntelHexFile(base + ".ihx")) {
        state.SkipWithError("cannot load the program or its stop address");
        return;
    }
    p->SetCodePoint(stop, CPF_BREAK, MS_CODE);
    uint64_t total = 0;
    for (auto _ : state)
        total += RunToStop(p);
    p->ClearCodePoint(stop, MS_CODE);
    Report(state, total);
}
BENCHMARK(BM_CampaignProgram)->DenseRange(0, int(std::size(kCampaignPrograms)) - 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

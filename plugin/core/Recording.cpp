// Coverage and profile recording. While it is on, the short path runs the
// recording steps here in place of the plain ones, and the other paths'
// step ends record through SE_RECORD; a run without recording pays nothing
// for it. Calls,
// returns and interrupt entries are followed on a frame stack of the
// recorder's own, matched by the stack pointer: a RET that goes back past a
// frame's call closes it, one that does not (an address pushed and
// "returned" to, a computed jump) closes none.
#include "core/Recording.h"

#include <array>
#include <cstring>
#include <memory>

#include "core/ControllerCore.h"
#include "core/OpcodeTableData.h"
#include "core/Waveforms.h"

namespace {

enum FlowKind : uint8_t { FK_NONE = 0, FK_CONDITIONAL = 1, FK_CALL = 2, FK_RETURN = 3 };

constexpr std::array<uint8_t, 256> MakeFlowKinds()
{
    std::array<uint8_t, 256> k{};
    // JBC, JB, JNB, JC, JNC, JZ, JNZ
    for (int op : {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70})
        k[size_t(op)] = FK_CONDITIONAL;
    for (int op = 0xB4; op <= 0xBF; ++op)  // CJNE in its four forms
        k[size_t(op)] = FK_CONDITIONAL;
    k[0xD5] = FK_CONDITIONAL;              // DJNZ direct
    for (int op = 0xD8; op <= 0xDF; ++op)  // DJNZ Rn
        k[size_t(op)] = FK_CONDITIONAL;
    k[0x12] = FK_CALL;                           // LCALL
    for (int op = 0x11; op < 0x100; op += 0x20)  // ACALL
        k[size_t(op)] = FK_CALL;
    k[0x22] = FK_RETURN;  // RET
    k[0x32] = FK_RETURN;  // RETI
    return k;
}

constexpr std::array<uint8_t, 256> kFlowKinds = MakeFlowKinds();

}  // namespace

struct Recorder {
    static constexpr uint32_t kSize = 0x10000;
    // Distinct call edges a program can have: one per call site, and one per
    // place an interrupt came before and vector. Past that, calls are
    // counted as lost rather than the table growing with the run.
    static constexpr uint32_t kMaxEdges = 0xC000;
    static constexpr uint32_t kSlots = 0x10000;  // hash slots, kept at most three quarters full
    // An 8-bit stack pointer holds at most 128 return addresses.
    static constexpr int kMaxFrames = 256;

    unsigned kinds = 0;
    bool recorded = false;
    std::unique_ptr<uint64_t[]> executions{new uint64_t[kSize]()};
    std::unique_ptr<uint64_t[]> taken{new uint64_t[kSize]()};
    std::unique_ptr<uint64_t[]> cycles{new uint64_t[kSize]()};
    std::unique_ptr<RecordedEdge[]> edges{new RecordedEdge[kMaxEdges]()};
    std::unique_ptr<uint32_t[]> slots{new uint32_t[kSlots]()};  // edge index + 1, 0 empty
    uint32_t edgeCount = 0;
    uint64_t lostEdges = 0;

    struct Frame {
        uint32_t edge;  // kMaxEdges: not recorded
        uint8_t spBefore;
        uint64_t instructions;
        uint64_t cycles;
    };
    Frame frames[kMaxFrames];
    int depth = 0;
    uint64_t instructions = 0;  // running totals while the profile is on
    uint64_t totalCycles = 0;
    std::unique_ptr<RecordedEdge[]> snapshot{new RecordedEdge[kMaxEdges]()};
    std::unique_ptr<WaveRecorder> waves;

    uint32_t FindEdge(uint16_t site, uint16_t target, bool interrupt)
    {
        uint32_t h = (uint32_t(site) * 0x9E3779B1u) ^ (uint32_t(target) * 0x85EBCA77u) ^ (interrupt ? 0x5bd1e995u : 0);
        for (uint32_t i = h >> 16;; i = (i + 1) & (kSlots - 1)) {
            const uint32_t s = slots[i];
            if (s == 0) {
                if (edgeCount >= kMaxEdges)
                    return kMaxEdges;
                edges[edgeCount] = RecordedEdge{site, target, interrupt ? 1u : 0u, 0, 0, 0};
                slots[i] = ++edgeCount;
                return edgeCount - 1;
            }
            const RecordedEdge& e = edges[s - 1];
            if (e.site == site && e.target == target && (e.interrupt != 0) == interrupt)
                return s - 1;
        }
    }

    void Enter(uint16_t site, uint16_t target, bool interrupt, uint8_t spBefore)
    {
        const uint32_t edge = FindEdge(site, target, interrupt);
        if (edge == kMaxEdges)
            ++lostEdges;
        else
            ++edges[edge].calls;
        if (depth == kMaxFrames)
            return;  // only a stack that wrapped gets here; its returns close nothing
        frames[depth++] = Frame{edge, spBefore, instructions, totalCycles};
    }

    void Close(const Frame& f)
    {
        if (f.edge == kMaxEdges)
            return;
        edges[f.edge].instructions += instructions - f.instructions;
        edges[f.edge].cycles += totalCycles - f.cycles;
    }

    // After a RET or RETI: every frame whose call pushed at or above the
    // stack pointer now is over.
    void Leave(uint8_t sp)
    {
        while (depth > 0 && frames[depth - 1].spBefore >= sp)
            Close(frames[--depth]);
    }

    void CloseAll()
    {
        while (depth > 0)
            Close(frames[--depth]);
    }

    void Clear()
    {
        std::memset(executions.get(), 0, kSize * sizeof(uint64_t));
        std::memset(taken.get(), 0, kSize * sizeof(uint64_t));
        std::memset(cycles.get(), 0, kSize * sizeof(uint64_t));
        std::memset(slots.get(), 0, kSlots * sizeof(uint32_t));
        edgeCount = 0;
        lostEdges = 0;
        depth = 0;
        instructions = 0;
        totalCycles = 0;
        recorded = false;
    }
};

// The step end of the full and the guarded step.
void CControllerCore::RecordStep(uint32_t machineCycles)
{
    Recorder& r = *recorder;
    const uint16_t at = opcodeAddress;
    const uint8_t op = uint8_t(code[at]);
    const uint8_t kind = kFlowKinds[op];
    ++r.executions[at];
    if (kind == FK_CONDITIONAL && pc != uint16_t(at + kOpcodes[op].length))
        ++r.taken[at];
    if (r.waves)
        r.waves->Sample(*this);
    if (!(r.kinds & RK_PROFILE))
        return;
    r.cycles[at] += machineCycles;
    ++r.instructions;
    r.totalCycles += machineCycles;
    if (kind == FK_CALL)
        r.Enter(at, pc, false, uint8_t(direct[sfr::SP] - 2));
    else if (kind == FK_RETURN)
        r.Leave(direct[sfr::SP]);
}

namespace {

// The rest of the step's end, without recording the step twice; apart, so
// that the recording step itself stays small.
template <bool Waves> [[gnu::noinline, gnu::cold]] int32_t FinishRecordedStep(CControllerCore& c, uint32_t cycles)
{
    c.stepEvents &= ~SE_RECORD;
    const int32_t result = c.FinishStep(cycles);
    c.stepEvents |= SE_RECORD;
    if constexpr (Waves)
        c.recorder->waves->Sample(c);
    return result;
}

// The short path's step while recording: the plain step's instruction, then
// the recording, its kind of instruction known when the step is compiled.
template <int N, bool Profile, bool Waves> int32_t RecordingStep(CControllerCore& c, uint16_t at)
{
    constexpr InstructionHandler handler = opcode_table::kTable[N].plain;
    constexpr uint32_t cycles = opcode_table::kTable[N].cycles;
    constexpr uint16_t length = opcode_table::kTable[N].length;
    constexpr uint8_t kind = kFlowKinds[N];
    c.opcodeAddress = at;
    c.pc = uint16_t(at + length);
    handler(c, uint8_t(N));
    c.cycleCounter += cycles * 12u;
    Recorder& r = *c.recorder;
    ++r.executions[at];
    if constexpr (kind == FK_CONDITIONAL)
        r.taken[at] += c.pc != uint16_t(at + length);
    if constexpr (Profile) {
        r.cycles[at] += cycles;
        ++r.instructions;
        r.totalCycles += cycles;
        if constexpr (kind == FK_CALL)
            r.Enter(at, c.pc, false, uint8_t(c.direct[sfr::SP] - 2));
        else if constexpr (kind == FK_RETURN)
            r.Leave(c.direct[sfr::SP]);
    }
    const uint32_t events = c.stepEvents & ~uint32_t(SE_RECORD);
    if (events != 0 && !c.CountTimerInLine(events, cycles)) [[unlikely]]
        return FinishRecordedStep<Waves>(c, cycles);
    if constexpr (Waves)
        r.waves->Sample(c);
    return 0;
}

template <bool Profile, bool Waves, size_t... I>
constexpr std::array<StepFunction, 256> MakeRecordingSteps(std::index_sequence<I...>)
{
    return {&RecordingStep<int(I), Profile, Waves>...};
}

constexpr auto kSequence = std::make_index_sequence<256>{};
constexpr std::array<StepFunction, 256> kCoverageSteps = MakeRecordingSteps<false, false>(kSequence);
constexpr std::array<StepFunction, 256> kProfileSteps = MakeRecordingSteps<true, false>(kSequence);
constexpr std::array<StepFunction, 256> kCoverageWaveSteps = MakeRecordingSteps<false, true>(kSequence);
constexpr std::array<StepFunction, 256> kProfileWaveSteps = MakeRecordingSteps<true, true>(kSequence);

// The step table and SE_RECORD for what is recorded now.
void SelectSteps(CControllerCore& core)
{
    Recorder* r = core.recorder;
    const bool waves = r && r->waves;
    const bool profile = r && (r->kinds & RK_PROFILE);
    if (!r || (r->kinds == 0 && !waves)) {
        core.stepEvents &= ~SE_RECORD;
        core.stepTable = PlainStepTable();
        return;
    }
    core.stepEvents |= SE_RECORD;
    core.stepTable = profile ? (waves ? kProfileWaveSteps.data() : kProfileSteps.data())
                             : (waves ? kCoverageWaveSteps.data() : kCoverageSteps.data());
}

}  // namespace

// The entry is a call of the vector made by the chip: its three machine
// cycles (the poll and the call) are counted on the vector's address, inside
// the handler's frame.
void CControllerCore::RecordInterruptEntry(uint16_t interrupted)
{
    Recorder& r = *recorder;
    if (r.waves)
        r.waves->Sample(*this);
    if (!(r.kinds & RK_PROFILE))
        return;
    r.Enter(interrupted, pc, true, uint8_t(direct[sfr::SP] - 2));
    r.cycles[pc] += 3;
    r.totalCycles += 3;
}

void CControllerCore::EndRecordedFrames()
{
    recorder->CloseAll();
    if (recorder->waves)
        recorder->waves->Rebase(*this);
}

void CControllerCore::ReleaseRecorder()
{
    delete recorder;
    recorder = nullptr;
}

unsigned SetRecording(CControllerCore& core, unsigned kinds)
{
    kinds &= RK_COVERAGE | RK_PROFILE;
    if (kinds & RK_PROFILE)
        kinds |= RK_COVERAGE;  // the profile's instruction counts are the coverage's
    if (kinds == 0) {
        if (core.recorder) {
            core.recorder->CloseAll();
            core.recorder->kinds = 0;
        }
        SelectSteps(core);
        return 0;
    }
    if (!core.recorder)
        core.recorder = new Recorder;
    Recorder& r = *core.recorder;
    if ((r.kinds & RK_PROFILE) && !(kinds & RK_PROFILE))
        r.CloseAll();
    r.kinds = kinds;
    r.recorded = true;
    SelectSteps(core);
    return kinds;
}

void ClearRecording(CControllerCore& core)
{
    if (!core.recorder)
        return;
    const unsigned kinds = core.recorder->kinds;
    core.recorder->Clear();
    core.recorder->recorded = kinds != 0;
}

int ReadRecording(CControllerCore& core, RecordedData& data)
{
    data = RecordedData{};
    Recorder* r = core.recorder;
    if (!r || !r->recorded)
        return 0;
    data.size = Recorder::kSize;
    data.kinds = r->kinds;
    data.executions = r->executions.get();
    data.taken = r->taken.get();
    const bool profiled = r->edgeCount != 0 || (r->kinds & RK_PROFILE) || r->totalCycles != 0;
    data.cycles = profiled ? r->cycles.get() : nullptr;
    // Open frames (main never returns) count up to now, without being closed.
    std::memcpy(r->snapshot.get(), r->edges.get(), r->edgeCount * sizeof(RecordedEdge));
    for (int i = 0; i < r->depth; ++i) {
        const Recorder::Frame& f = r->frames[i];
        if (f.edge == Recorder::kMaxEdges)
            continue;
        r->snapshot[f.edge].instructions += r->instructions - f.instructions;
        r->snapshot[f.edge].cycles += r->totalCycles - f.cycles;
    }
    data.edges = r->snapshot.get();
    data.edgeCount = r->edgeCount;
    data.lostEdges = r->lostEdges;
    return 1;
}

int InstructionShape(const CControllerCore& core, unsigned address)
{
    const uint8_t op = uint8_t(core.code[address & 0xFFFF]);
    return kOpcodes[op].length | (kFlowKinds[op] == FK_CONDITIONAL ? kShapeConditional : 0);
}

int StartWaves(CControllerCore& core, int fd, const WaveSignal* signals, int count, uint64_t periods, uint64_t clockHz)
{
    if (fd < 0 || count < 0 || (count > 0 && !signals) || clockHz == 0)
        return 0;
    for (int i = 0; i < count; ++i)
        if (signals[i].bytes < 1 || signals[i].bytes > 4 || signals[i].bit > 7 || signals[i].source > WS_TXD)
            return 0;
    if (!core.recorder)
        core.recorder = new Recorder;
    core.recorder->waves = std::make_unique<WaveRecorder>(fd, signals, count, periods, clockHz, core);
    core.recorder->waves->DumpAll(core);
    SelectSteps(core);
    return 1;
}

int StopWaves(CControllerCore& core)
{
    if (!core.recorder || !core.recorder->waves)
        return 0;
    const bool written = core.recorder->waves->Finish(core);
    core.recorder->waves.reset();
    SelectSteps(core);
    return written ? 1 : 0;
}

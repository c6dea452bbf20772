// The simulated MCS-51 controller behind the processor interface.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "common/Processor.h"

// Special function register addresses used by the core.
namespace sfr {
constexpr uint8_t P0 = 0x80, SP = 0x81, DPL = 0x82, DPH = 0x83, PCON = 0x87, TCON = 0x88, TMOD = 0x89, TL0 = 0x8A,
                  TL1 = 0x8B, TH0 = 0x8C, TH1 = 0x8D, P1 = 0x90, SCON = 0x98, SBUF = 0x99, P2 = 0xA0, IE = 0xA8,
                  P3 = 0xB0, IP = 0xB8, T2CON = 0xC8, RCAP2L = 0xCA, RCAP2H = 0xCB, TL2 = 0xCC, TH2 = 0xCD, PSW = 0xD0,
                  ACC = 0xE0, B = 0xF0;
}

// PCON: SMOD bit 7, GF1 bit 3, GF0 bit 2, PD bit 1, IDL bit 0.
namespace pcon {
constexpr uint8_t IDL = 0x01, PD = 0x02;
}

// T2CON of the 8052's timer 2.
namespace t2con {
constexpr uint8_t CP_RL2 = 0x01, C_T2 = 0x02, TR2 = 0x04, EXEN2 = 0x08, TCLK = 0x10, RCLK = 0x20, EXF2 = 0x40,
                  TF2 = 0x80;
}

namespace psw {
constexpr uint8_t P = 0x01, F1 = 0x02, OV = 0x04, RS0 = 0x08, RS1 = 0x10, F0 = 0x20, AC = 0x40, CY = 0x80, BANK = 0x18;
}

// Access flags in the flag bytes of XDATA, DATA and IDATA.
constexpr uint8_t AF_READ = CPF_READ >> 8;
constexpr uint8_t AF_WRITE = CPF_WRITE >> 8;
// In directFlags only, at P0-P3 and never reported: the guarded step's one
// test of a read finds the ports, whose pins an instruction reads, with the
// read breakpoints.
constexpr uint8_t AF_PORT = 0x01;

// One listed code point; the list owns its nodes.
struct CodePointNode {
    CodePointEntry entry;
    CodePointNode* prev;
    CodePointNode* next;
};

struct MemoryRangeNode {
    MemoryRange range;
    MemoryRangeNode* next;
};

// Bits of CControllerCore::stepEvents, the step end's attention word: zero
// while nothing but the instruction itself has to happen (no timer running,
// no feature on, no event raised), which the end of a step tests in one
// compare. The persistent bits stay set while the feature is on or the
// peripheral runs; the others are raised by one step and cleared by it.
// Requests, pins and idle are the step entry's, in the request word.
enum StepEvent : uint32_t {
    SE_STACK_OVERFLOW = 1u << 0,
    SE_HOLD = 1u << 1,  // RETI or a write to IE or IP: the next instruction runs first
    SE_GUARD_STOP = 1u << 2,
    SE_HALT = 1u << 3,  // the reserved opcode A5H
    SE_TRANSIENT = SE_STACK_OVERFLOW | SE_HOLD | SE_GUARD_STOP | SE_HALT,
    // The timers that count, kept up to date wherever TCON, TMOD, T2CON or
    // the display hook change: timer 0 or timer 1 alone as a plain 8-bit
    // auto-reload timer, counted in line by the step while it does not
    // overflow; anything else (timer 2, other modes, both, the display hook)
    // by AdvanceTimers.
    SE_TIMER0 = 1u << 4,
    SE_TIMER1 = 1u << 5,
    SE_TIMERS = 1u << 6,
    SE_TIMER_PATH = SE_TIMER0 | SE_TIMER1 | SE_TIMERS,
    SE_TRACE_FILE = 1u << 8,
    SE_MEASURE = 1u << 9,
    SE_SERIAL_CLOCK = 1u << 10,  // a serial frame on the oscillator's clock is in flight
    SE_RECORD = 1u << 11,        // coverage or profile recording is on
};

// The request word, CControllerCore::interruptRequests. Bit n is the request
// of source n (0 external 0, 1 timer 0, 2 external 1, 3 timer 1, 4 serial,
// 5 timer 2, 6-7 reserved). For sources 0-5 the bit is the source's flag
// (IE0, TF0, IE1, TF1, RI or TI, TF2 or EXF2), kept equal to it by the run
// thread wherever TCON, SCON or T2CON change; its priority is the one IP
// gives when the request is taken. The
// other bits make a step look closer; any of them set sends the step off the
// short path, so with nothing pending the step tests one word.
enum RequestBit : uint32_t {
    RQ_SOURCES = 0xFF,
    RQ_HOLD = 1u << 16,     // the next instruction runs before any interrupt is taken
    RQ_FLAGS = 1u << 17,    // flag changes of other threads wait in flagMailbox
    RQ_RECEIVE = 1u << 18,  // a byte was typed: the receiver may start its frame
    RQ_PINS = 1u << 19,     // a port pin may have changed: the next step samples them
    RQ_IDLE = 1u << 22,     // PCON's IDL or PD: the step runs no instruction
    RQ_SERVICE = RQ_HOLD | RQ_FLAGS | RQ_RECEIVE | RQ_PINS | RQ_IDLE,
    RQ_RI = 1u << 20,  // copies of the serial flags for the windows
    RQ_TI = 1u << 21,
};

// Bytes typed on the terminal that the program has not taken yet, in order.
// Producers (the terminal, the batch mode's serial line) take the lock; the
// run thread takes bytes out without it.
struct ReceiveQueue {
    static constexpr uint32_t kSize = 4096;
    uint8_t bytes[kSize];
    std::atomic<uint32_t> head{0};  // next byte to take, written by the run thread
    std::atomic<uint32_t> tail{0};  // next free place, written by producers
    std::mutex producers;
    bool Empty() const { return head.load(std::memory_order_acquire) == tail.load(std::memory_order_acquire); }
};

// Completed frames on their way to the listener on TXD, in order. The run
// thread adds, the listener takes. A full line holds the run thread (in
// wall time; the simulated time does not move meanwhile) until the listener
// has made room, so no frame is lost and none changes the program's timing.
struct TransmitLine {
    static constexpr uint32_t kSize = 1u << 16;
    uint8_t bytes[kSize];
    alignas(64) std::atomic<uint32_t> head{0};  // written by the run thread
    alignas(64) std::atomic<uint32_t> tail{0};  // written by the listener
    std::atomic<bool> listening{false};
    std::atomic<bool> listenerSleeps{false};
    std::atomic<bool> writerWaits{false};
    std::atomic<uint32_t> wakeCount{0};
    std::mutex sleepMutex;
    std::condition_variable sleepSignal;
};

struct Recorder;  // Recording.cpp

// One instruction of the short path, one function per opcode; the table in
// use is the plain one (Executor.cpp) unless recording is on.
class CControllerCore;
using StepFunction = int32_t (*)(CControllerCore&, uint16_t at);
const StepFunction* PlainStepTable();

class CControllerCore final : public CProcessor {
public:
    CControllerCore();
    ~CControllerCore();
    CControllerCore(const CControllerCore&) = delete;
    CControllerCore& operator=(const CControllerCore&) = delete;

    // --- CProcessor (ControllerState.cpp unless noted) ---
    const char* GetName() override;
    int32_t Init(intptr_t owner, int32_t language) override;
    int32_t Reset() override;
    int32_t ReadPointer(uint32_t* address, uint32_t* value, TypeDescriptorFields* type, int32_t space,
                        int32_t* targetSpace) override;
    int32_t Disassemble(uint32_t address, char* text, int32_t symbolic) override;  // Disassembler.cpp
    int32_t Execute() override;                                                    // Executor.cpp
    void SetPC(uint32_t address) override;
    uint32_t GetPC() override;
    uint32_t GetStartAddress() override;
    int32_t GetSpaceLimit(int32_t space) override;
    int32_t IsLittleEndian() override;
    int32_t IsAddressAvailable(uint32_t address, int32_t space) override;           // MemoryConfig.cpp
    int32_t AddMemoryRange(int32_t space, uint32_t first, uint32_t last) override;  // MemoryConfig.cpp
    int32_t RemoveMemoryRange(int32_t index, int32_t space) override;               // MemoryConfig.cpp
    int32_t GetMemoryRange(MemoryRange* range, int32_t index) override;             // MemoryConfig.cpp
    uint32_t MapAddress(uint32_t address, int32_t space) override;
    RegisterEntry* GetRegister(int32_t index) override;
    int32_t GetRegisterBankOffset(int32_t ignored) override;
    int32_t SetCodePoint(uint32_t address, int32_t flags, int32_t space) override;      // CodePoints.cpp
    int32_t ClearCodePoint(uint32_t address, int32_t space) override;                   // CodePoints.cpp
    int32_t GetCodePointFlags(uint32_t address, int32_t mask, int32_t space) override;  // CodePoints.cpp
    int32_t GetRawFlags(uint32_t address, int32_t space) override;                      // CodePoints.cpp
    void DeactivateCodePoint(uint32_t address) override;
    void ActivateCodePoint(uint32_t address) override;
    int32_t ClearTemporaryBreakpoint(uint32_t address) override;  // CodePoints.cpp
    uint32_t GetStepOverAddress(uint32_t address) override;
    int32_t IsReturnInstruction(uint32_t address) override;
    int32_t EnumCodePoints(intptr_t* cursor, CodePointEntry* entry) override;  // CodePoints.cpp
    int32_t Read(uint32_t address, uint32_t* value, int32_t space) override;
    int32_t Write(uint32_t address, const uint8_t* value, int32_t space) override;
    int32_t LoadCode(uint32_t address, const uint8_t* bytes, uint32_t length, int32_t space) override;
    uint32_t GetCycles(int32_t reset) override;
    int32_t SetTraceMode(int32_t on, int32_t mode, uint32_t address) override;  // Trace.cpp
    void SetMeasurePoint(RunStatistics* statistics) override;                   // Trace.cpp

    // --- ControllerState.cpp ---
    void Fill(uint8_t value);
    // The effects of the host's writes (Write) on the special function registers.
    void HostWroteSfr(uint8_t address);
    uint8_t Parity(uint8_t v) const { return static_cast<uint8_t>(__builtin_parity(v)); }
    // Keeps P equal to the parity of ACC; called wherever ACC or PSW changes.
    void FixParity() { direct[sfr::PSW] = uint8_t((direct[sfr::PSW] & ~psw::P) | Parity(direct[sfr::ACC])); }
    uint8_t& Reg(unsigned n) { return direct[(direct[sfr::PSW] & psw::BANK) + n]; }
    // Byte address and mask of a bit address.
    static constexpr uint8_t BitByte(uint8_t bit)
    {
        return bit < 0x80 ? uint8_t(0x20 + (bit >> 3)) : uint8_t(bit & 0xF8);
    }
    static constexpr uint8_t BitMask(uint8_t bit) { return uint8_t(1u << (bit & 7)); }
    // Register write effects of instructions on the special function
    // registers. In line, so that writes to constant addresses cost nothing.
    [[gnu::always_inline]] void SfrWritten(uint8_t address)
    {
        switch (address) {
        case sfr::ACC:
        case sfr::PSW: FixParity(); break;
        case sfr::SCON: SerialFlagsWritten(); break;
        case sfr::TCON: TimerControlWritten(); break;
        case sfr::TMOD: RecomputeTimerPath(); break;
        case sfr::T2CON: Timer2ControlWritten(); break;
        case sfr::P1:
        case sfr::P3: PortLatchWritten(address); break;
        case sfr::PCON: PowerControlWritten(); break;
        case sfr::IE:
        case sfr::IP: stepEvents |= SE_HOLD; break;
        default: break;
        }
    }
    // An instruction's write of a special function register. SBUF is two
    // registers: what the program writes goes to the transmitter, what it
    // reads is the receive buffer, so neither replaces the other.
    [[gnu::always_inline]] void SfrWrite(uint8_t address, uint8_t value)
    {
        if (address == sfr::SBUF) {
            Transmit(value);
            return;
        }
        direct[address] = value;
        SfrWritten(address);
    }

    // --- Executor.cpp ---
    // Pushes a byte onto the stack; the SP change passes the stack check.
    void StackOverflowCheck();
    [[gnu::cold, gnu::noinline]] void ReportStackOverflow();
    void NotePush();
    void NotePop();
    // Honours the code points of a fetched word; true when the step stops
    // before the instruction.
    bool StopsAtCodePoint(uint16_t word);
    // Records why the step stops, for the host; the first cause of a step
    // is the one it stopped for.
    void NoteStopCause(int cause, const char* text);
    int32_t FullStep();
    int32_t FinishStep(uint32_t machineCycles);
    void RecordMeasurement();

    // --- GuardedStep.cpp ---
    int32_t GuardedExecute();
    // The guarded step with everything its short path leaves out: requests,
    // code points, restricted memory.
    int32_t GuardedFullStep();
    // Each check asks the user when it hits and sets SE_GUARD_STOP on "stop".
    // The CODE check returns false when the address is not available.
    bool CheckCodeRead(uint16_t address)
    {
        if (unrestrictedMask == 7 && !(code[address] & CPF_READ)) [[likely]]
            return true;
        return CheckCodeReadSlow(address);
    }
    [[gnu::cold]] bool CheckCodeReadSlow(uint16_t address);
    [[gnu::cold]] void DataAccessBreak(uint8_t address, bool write);
    // Performs the access when the address is available; false when it is not.
    bool CheckUpperIdata(uint8_t address, bool write, uint8_t value = 0);
    bool CheckXdata(uint16_t address, bool write, uint8_t value = 0);
    void GuardedPushReturn(uint16_t address);
    // cause: the PluginStopCause a Stop answer gives the step.
    void AccessQuestion(const char* label, const char* addressText, int cause);

    // --- Interrupts.cpp ---
    // The sources that may be taken now, by the manual's rules: EA and the
    // source's enable bit set, no routine of the same or a higher level in
    // progress; the high level's requests alone when any is pending.
    uint32_t AcceptableRequests(uint32_t requests) const
    {
        const uint8_t ie = direct[sfr::IE];
        if (!(ie & 0x80))
            return 0;
        const uint32_t candidates = requests & ie & 0x7F;
        if (candidates == 0 || (levelsInService & LEVEL_HIGH))
            return 0;
        if (const uint32_t high = candidates & direct[sfr::IP])
            return high;
        return (levelsInService & LEVEL_LOW) ? 0 : candidates;
    }
    // True when the step has to look closer at the requests than the short
    // path does: a hand-over from another thread, a hold, or an acceptable request.
    bool RequestsNeedTheFullStep(uint32_t requests) const
    {
        return (requests & RQ_SERVICE) || AcceptableRequests(requests);
    }
    // The step boundary of the full step: takes in what other threads handed
    // over, then either enters one interrupt (true, with the entry's result)
    // or lets the instruction run. `holding` says the instruction runs because
    // of a hold, which it consumes once it has run.
    bool StepBoundary(int32_t& result, bool guarded, bool& holding);
    void EnterInterrupt(unsigned source, int32_t& result, bool guarded);
    // Machine cycles of what StepBoundary did when it returned true: an
    // interrupt entry or a cycle of idle.
    uint32_t boundaryCycles = 3;
    // Requests set by the last pins' sample that the next boundary does not
    // poll yet (the step between took one machine cycle).
    uint32_t unpolledRequests = 0;
    uint32_t unpolledUntil = 0;  // cycleCounter at that boundary
    // At the end of a step with RETI or a write to IE or IP: a request
    // pending now waits for the next instruction. With none pending the short
    // path goes on; only another thread's hand-over could come before that
    // instruction, and it could as well have come one instruction later.
    void StartHold()
    {
        if (interruptRequests.load(std::memory_order_relaxed) & RQ_SOURCES)
            interruptRequests.fetch_or(RQ_HOLD, std::memory_order_relaxed);
    }
    // Ends a hold once the instruction it was for has run, unless that
    // instruction (RETI, a write to IE or IP) starts the next one.
    void EndHold(bool holding)
    {
        if (holding && !(stepEvents & SE_HOLD))
            interruptRequests.fetch_and(~RQ_HOLD, std::memory_order_relaxed);
    }
    // RETI: the level in progress ends, the high one first.
    void EndLevelInService() { levelsInService &= (levelsInService & LEVEL_HIGH) ? ~LEVEL_HIGH : ~LEVEL_LOW; }
    // Raises requests of the run thread: a source whose flag was just set, or
    // one of the reserved sources 5 to 7, which have none.
    void RaiseRequest(uint32_t bits) { interruptRequests.fetch_or(bits & RQ_SOURCES, std::memory_order_relaxed); }
    // Brings request bits 0-4 and the serial copies in line with the flags.
    void SyncFlagRequests();
    // TCON changed: the timers' path and the flags' requests follow.
    void TimerControlWritten();
    // IE0, TF0, IE1, TF1 as request bits 0-3 (TF2 and EXF2 are bit 5).
    static uint32_t RequestsOfTcon(uint8_t tcon)
    {
        return ((tcon >> 1) & 0x01) | ((tcon >> 4) & 0x02) | ((tcon >> 1) & 0x04) | ((tcon >> 4) & 0x08);
    }
    static constexpr uint8_t LEVEL_LOW = 1, LEVEL_HIGH = 2;
    uint8_t levelsInService = 0;  // the chip's two priority-level-active flip-flops

    // Flag changes from other threads (interrupt window, terminal), applied by
    // the run thread at the next step boundary so that a program's
    // read-modify-write of TCON or SCON cannot undo them. Byte 0: TCON bits to
    // set, byte 1: TCON bits to clear, bytes 2 and 3 the same for SCON.
    static constexpr uint8_t kTconFlags = 0xAA, kSconFlags = 0x03;
    // From any thread: sets or clears request flags (IE0, TF0, IE1, TF1 in
    // TCON; RI, TI in SCON; TF2, EXF2 in T2CON). A later change of a bit
    // replaces an earlier one not yet applied.
    void PostFlags(uint8_t address, uint8_t mask, bool on);
    // T2CON's TF2 and EXF2, the same way through a mailbox of their own.
    void PostTimer2Flags(uint8_t mask, bool on);
    std::atomic<uint16_t> timer2Mailbox{0};  // byte 0 bits to set, byte 1 bits to clear
    // The registers the plug-in's windows edit (IE, IP, the timers' counts),
    // changed the same way: from any thread, applied by the run thread at the
    // next step boundary, so that the program's own writes of the byte and
    // the window's never meet inside a step.
    static constexpr uint8_t kPostedSfrs[8] = {sfr::IE,  sfr::IP,  sfr::TL0, sfr::TH0,
                                               sfr::TL1, sfr::TH1, sfr::TL2, sfr::TH2};
    // Sets the bits of `set` and clears those of `clear` (a whole byte:
    // set = v, clear = ~v); false when `address` is none of kPostedSfrs.
    bool PostSfrBits(uint8_t address, uint8_t set, uint8_t clear);
    static constexpr int PostedIndex(uint8_t address)
    {
        for (int i = 0; i < 8; ++i)
            if (kPostedSfrs[i] == address)
                return i;
        return -1;
    }
    // Run thread, or the host while stopped: applies the changes waiting for
    // `address` (every posted register when 0) to the register bytes.
    void ApplySfrPosts(uint8_t address = 0);
    // From any thread: the requests pending as the next step will see them
    // (bits 0-7 as in the request word), and the serial flags (RI bit 0, TI bit 1).
    uint32_t PendingRequests() const;
    uint8_t PendingSerialFlags() const;
    // Run thread: applies the flag changes and delivers a waiting byte.
    void TakeHandOvers();

    // --- Timers.cpp ---
    void AdvanceTimers(uint32_t machineCycles);
    // TR0 or TR1 (or what stands for it) and the gate: the timer counts.
    bool Timer0Runs() const;
    bool Timer1Runs() const;
    // Adds increments to timer 0 or 1 as its mode says, with the overflows'
    // flags and requests; timer 1 gives the number of its overflows.
    void CountTimer0(uint32_t count);
    uint32_t CountTimer1(uint32_t count);
    // Timer 2 of the 8052, advanced with the others by AdvanceTimers.
    void AdvanceTimer2(uint32_t machineCycles);
    // Counts `count` increments of timer 2 as it stands in T2CON: reloads or
    // sets TF2, or in the baud-rate mode reloads and clocks the serial port.
    void CountTimer2(uint32_t count);
    // The program or the host wrote T2CON: its flags are the request of
    // source 5, TR2 decides whether the timers' path includes timer 2.
    void Timer2ControlWritten();
    // The step's timer advance when the timers are the step's only event
    // (SE_TIMER0 or SE_TIMER1 alone): true when it was counted in line, false
    // when the end of the step has to do it (an overflow).
    [[gnu::always_inline]] bool CountTimerInLine(uint32_t events, uint32_t machineCycles)
    {
        if (events != SE_TIMER0 && events != SE_TIMER1)
            return false;
        uint8_t& tl = direct[events == SE_TIMER0 ? sfr::TL0 : sfr::TL1];
        const uint32_t after = uint32_t(tl) + machineCycles;
        if (after > 0xFF)
            return false;
        tl = uint8_t(after);
        return true;
    }
    void RecomputeTimerPath()
    {
        const uint8_t tcon = direct[sfr::TCON];
        const uint8_t tmod = direct[sfr::TMOD];
        uint32_t path = 0;
        if (tcon & 0x10)
            path |= (tmod & 0x0F) == 0x02 ? SE_TIMER0 : SE_TIMERS;
        // With timer 0 split, TR1 runs TH0 and timer 1 runs unless it is in
        // mode 3 itself.
        if ((tmod & 0x03) == 0x03)
            path |= ((tcon & 0x40) || (tmod & 0x30) != 0x30) ? uint32_t(SE_TIMERS) : 0u;
        else if (tcon & 0x40)
            path |= (tmod & 0xF0) == 0x20 ? SE_TIMER1 : SE_TIMERS;
        if (direct[sfr::T2CON] & t2con::TR2)
            path |= SE_TIMERS;
        if (path != 0 && timerDisplayHook.load(std::memory_order_relaxed))
            path |= SE_TIMERS;
        stepEvents = (stepEvents & ~SE_TIMER_PATH) | path;
    }
    // Refreshes a visible timer window; set by the plug-in shell on the GUI
    // thread while a run may go on, hence atomic. The path that calls it is
    // the run thread's to recompute, at the next step boundary: computed
    // here, from a TCON the program is changing meanwhile, it could undo the
    // run thread's own update and leave a started timer stopped.
    void SetTimerDisplayHook(void (*hook)())
    {
        timerDisplayHook.store(hook, std::memory_order_release);
        interruptRequests.fetch_or(RQ_FLAGS, std::memory_order_release);
    }
    std::atomic<void (*)()> timerDisplayHook{nullptr};

    // --- Ports.cpp ---
    // A pin reads as its port latch ANDed with the outside signal, which the
    // user drives (the plug-in's pin commands, the windows' pin buttons);
    // what drives it is in portOutside, byte n for port n.
    uint8_t PortPins(uint8_t address) const
    {
        return uint8_t(direct[address] & (portOutside.load(std::memory_order_relaxed) >> ((address >> 1) & 0x18)));
    }
    // The pins as an instruction reads them; out of the step's way.
    [[gnu::noinline, gnu::cold]] uint8_t PortOperand(uint8_t address) const;
    // From any thread: the outside signal of the pins in `mask` of port
    // `port` (0-3) takes the bits of `level` (0 drives the pin low, 1
    // releases it), all in one change. The run thread samples it at its next step.
    void DriveOutside(unsigned port, uint8_t mask, uint8_t level);
    uint8_t Outside(unsigned port) const
    {
        return uint8_t(portOutside.load(std::memory_order_acquire) >> (8 * (port & 3)));
    }
    // The program or the host wrote the latch of P1 or P3: pins whose level
    // changes are sampled at the next step.
    void PortLatchWritten(uint8_t address);
    // Run thread, at a step boundary with RQ_PINS: the machine cycle's sample
    // of INT0, INT1, T0, T1 (P3) and T2, T2EX (P1) with what a change does:
    // the external interrupt flags, the counters' counts, timer 2's capture
    // and reload.
    void SamplePins();
    // After a write of TCON: a level-triggered input held low sets its flag
    // again at the next sample.
    void LevelInputsNeedSample();
    uint8_t pinsSampled[2] = {0xFF, 0xFF};  // P1, P3 as the last sample saw them
    std::atomic<uint32_t> portOutside{0xFFFFFFFFu};

    // --- PowerControl.cpp ---
    // The program wrote PCON: IDL stops the instructions until an interrupt
    // is taken, PD stops everything until Reset.
    void PowerControlWritten();
    // A step in idle or power-down: one machine cycle for the timers and the
    // serial port (idle), nothing at all (power-down). Returns the step's result.
    int32_t IdleStep(bool guarded);

    // --- Serial.cpp ---
    // The port times its frames by the clocks that drive it: modes 0 and 2
    // by the oscillator (the step's end counts while such a frame is on the
    // line, SE_SERIAL_CLOCK), modes 1 and 3 by the overflows of timer 1 or
    // timer 2 that the timers report here. A transmitted byte sets TI at the
    // start of its stop bit and goes to whatever listens on TXD; a byte that
    // waits in the receive queue comes in as a frame and sets RI.
    //
    // Run thread: timer 1 (source 1) or timer 2 (source 2) overflowed
    // `count` times since the last call. The serial port's bit clock in modes
    // 1 and 3 counts these overflows, so the timers report every one of them,
    // whether or not it sets a flag (timer 1 while timer 0 is in mode 3,
    // timer 2 as baud-rate generator).
    void SerialBaudOverflows(unsigned source, uint32_t count);
    // Run thread, from the step's end while SE_SERIAL_CLOCK is set: the
    // oscillator periods the step took.
    void SerialOscillatorClocks(uint32_t clocks);
    // Run thread: the program wrote the transmit register.
    void Transmit(uint8_t value);
    // Run thread: SCON changed; the request follows RI and TI, and a byte
    // that waits starts its frame once REN is set and RI clear. `byInstruction`
    // says an instruction wrote it, so its frame starts when the instruction ends.
    void SerialFlagsWritten(bool byInstruction = true);
    // Terminal side: a typed byte joins the bytes waiting for the program;
    // false (and nothing changed) when ReceiveQueue::kSize bytes wait already.
    bool ReceiveByte(uint8_t byte);
    // Run thread: starts the frame of the next waiting byte when the
    // receiver is free, on (REN) and its last byte taken (RI clear).
    void StartReception(uint32_t clocksToStepEnd = 0);
    // SCON, TCON and the registers the windows edit as the program will
    // find them at the next step, for the host's reads while the run is
    // stopped and the windows' reads at any time.
    uint8_t SfrView(uint8_t address) const;
    // Run thread: the frames in flight end; nothing waiting is lost.
    void ResetSerialPort();
    void UpdateSerialClocks();
    void SerialTicks(uint8_t clock, uint32_t ticks);
    void TransmissionDone();
    void ReceiverTicks(uint32_t ticks);
    void LoadReceivedByte();
    // Run thread: a completed frame goes to the listener on TXD, if any.
    void SendToListener(uint8_t byte);

    // The listener on TXD, any thread but the run thread. One at a time:
    // false when another listens already. From then on every completed
    // frame waits on the line until taken, in order; without a listener a
    // frame goes nowhere.
    bool ListenToTransmitter();
    void StopListening();
    // The completed frames waiting, at most `room`; returns how many.
    uint32_t TakeTransmitted(uint8_t* out, uint32_t room);
    // Sleeps until a frame waits, WakeListener is called or `milliseconds` pass.
    void WaitForTransmitted(int milliseconds);
    void WakeListener();

    enum : uint8_t { RX_IDLE, RX_SHIFTING, RX_HELD, RX_STOP_BIT };
    enum : uint8_t { CLOCK_OSCILLATOR = 0, CLOCK_TIMER1 = 1, CLOCK_TIMER2 = 2 };
    struct SerialFrame {
        uint32_t left = 0;  // oscillator periods or overflows until its next event
        uint8_t clock = CLOCK_OSCILLATOR;
        uint8_t byte = 0;
        uint8_t bits = 0;     // transmitter in modes 1-3: bit times from the start bit to TI
        uint32_t period = 0;  // ... and the ticks of one bit time; 0 in mode 0
    };
    bool txBusy = false;
    SerialFrame tx;
    uint8_t rxState = RX_IDLE;
    SerialFrame rx;
    uint32_t rxStopStates = 0;  // ticks from RI to the end of the sender's stop bit
    // Free-running counts of the overflows of timers 1 and 2: the
    // transmitter's divide-by-16 counter (and SMOD's divide-by-2) runs on them.
    uint32_t baudOverflows[3] = {0, 0, 0};
    // Bit 0 timer 1, bit 1 timer 2: a frame counts that timer's overflows.
    uint8_t framesOnTimers = 0;

    // --- Recording.cpp: coverage and profile, only while SE_RECORD is set ---
    void RecordStep(uint32_t machineCycles);
    void RecordInterruptEntry(uint16_t interrupted);
    void EndRecordedFrames();
    void ReleaseRecorder();

    // --- Trace.cpp ---
    void WriteTraceRecord();
    void CloseTraceFile();
    void FlushTraceBuffer();

    // --- CodePoints.cpp ---
    CodePointNode* FindCodePoint(int32_t letter, uint32_t address) const;
    void InsertCodePoint(const CodePointEntry& entry);
    void RemoveCodePoint(CodePointNode* node);
    void ClearCodePointList();

    // --- MemoryConfig.cpp ---
    void ClearRangeList();

    // ---- state ----
    uint16_t code[0x10000];
    uint8_t xdata[0x10000];
    uint8_t direct[0x100];
    uint8_t upperIdata[0x80];
    uint8_t xdataFlags[0x10000];
    uint8_t directFlags[0x100];
    uint8_t upperIdataFlags[0x80];

    uint16_t pc = 0;
    uint16_t instructionAddress = 0;
    uint16_t opcodeAddress = 0;  // the instruction being executed, for its operand bytes
    uint32_t cycleCounter = 0;
    // Oscillator periods since the chip's reset, less cycleCounter: the host
    // zeroes the counter for its measurements, and the serial port's mode-2
    // divide-by-16 counter runs on regardless. Modulo 2^32, a multiple of its period.
    uint32_t periodsBeforeCounterReset = 0;

    std::atomic<uint32_t> interruptRequests{0};
    int32_t traceRecordCount = 0;

    uint32_t stepEvents = 0;
    const StepFunction* stepTable = PlainStepTable();
    // The stop of the last step that returned -1 (PluginStopCause) and its
    // message, until the host takes it; the stack check's switch.
    int32_t stopCause = 0;
    char stopText[256] = {};
    bool stackOverflowStop = true;
    int32_t accessWatchCount = 0;
    int32_t unrestrictedMask = 7;
    int32_t stackFrameCounter = 1;

    CodePointNode* codePointHead = nullptr;
    CodePointNode* codePointTail = nullptr;
    // Every listed node by its space letter and address (CodePointKey), so
    // that setting, clearing and listing cost the same with ten points as
    // with a whole space of them. An enumeration cursor is the key + 1.
    std::unordered_map<uint32_t, CodePointNode*> codePointIndex;
    MemoryRangeNode* rangeHead = nullptr;

    RegisterEntry registers[16];
    int32_t registerCursor = 0;

    intptr_t owner = 0;
    int32_t language = 0;

    int32_t traceMode = 0;
    uint32_t traceAddress = 0;
    int traceFd = -1;
    uint32_t traceBufferUsed = 0;
    static constexpr uint32_t kTraceRingRecords = 1000;
    static constexpr uint32_t kTraceRecordSize = 20;
    uint8_t traceBuffer[4096];

    RunStatistics* measure = nullptr;
    Recorder* recorder = nullptr;  // allocated when recording is first turned on

    // Last: the other threads write here, away from the run thread's state.
    std::atomic<uint32_t> flagMailbox{0};
    std::atomic<uint16_t> sfrPosts[8] = {};  // per kPostedSfrs: byte 0 bits to set, byte 1 bits to clear
    ReceiveQueue receiveQueue;
    // Apart from the controller's state: its 64-byte alignment would move
    // the state the step works on.
    std::unique_ptr<TransmitLine> transmitLine = std::make_unique<TransmitLine>();
};

// Name tables, indexed by address - 80H.
extern const char kSfrNames[128][6];
extern const char kBitNames[128][6];

// Shows a plug-in message. kind: 0 information, 1 error. Returns 0.
int PluginMessage(const char* caption, const char* text, int kind);
// Asks whether to go on after a memory access: 0 continue, -1 stop.
int PluginAccessQuestion(const char* label, const char* address, const char* programCounter);

// Parses a space argument: returns the canonical number or -1.
int32_t CanonicalSpace(int32_t space);

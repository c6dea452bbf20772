// The step used while access breakpoints are set or memory is restricted.
#include <cstdio>

#include "common/HostExports.h"
#include "common/PluginStops.h"
#include "core/OpcodeSteps.h"
#include "core/Strings.h"

// Puts an access hit to the user and turns only the answer -1 into a stop; after another answer
// the step carries on. The PC shown is instructionAddress, since pc has already moved past the
// instruction when its operands are accessed.
void CControllerCore::AccessQuestion(const char* label, const char* addressText, int cause)
{
    char programCounter[16];
    std::snprintf(programCounter, sizeof programCounter, "0x%4.4X", unsigned(instructionAddress));
    if (PluginAccessQuestion(label, addressText, programCounter) == -1) {
        char text[96];
        std::snprintf(text, sizeof text, "%s %s (PC %s)", label, addressText, programCounter);
        // Noted before the flag is raised: NoteStopCause ignores a cause once SE_GUARD_STOP is
        // set, so the first stop in a step keeps its text.
        NoteStopCause(cause, text);
        stepEvents |= SE_GUARD_STOP;
    }
}

// False means the address is unavailable. A read breakpoint gives true even when the user answers
// Stop, so a caller that must not go on has to look at SE_GUARD_STOP as well.
bool CControllerCore::CheckCodeReadSlow(uint16_t address)
{
    const CoreTexts& t = TextsFor(language);
    if (!IsAddressAvailable(address, 'C')) {
        char caption[64], text[160];
        std::snprintf(caption, sizeof caption, "%s CODE", t.invalidRange);
        std::snprintf(text, sizeof text, t.codeRangeMessage, unsigned(address), unsigned(instructionAddress));
        PluginMessage(caption, text, 1);
        // One line for the host, as the message reads.
        char note[sizeof stopText];
        std::snprintf(note, sizeof note, "%s: %s", caption, text);
        for (char* c = note; *c; ++c)
            if (*c == '\n')
                *c = ' ';
        NoteStopCause(PSC_MEMORY_RANGE, note);
        stepEvents |= SE_GUARD_STOP;
        return false;
    }
    if (code[address] & CPF_READ) {
        char label[48], addr[16];
        std::snprintf(label, sizeof label, "CODE-%s", t.memoryRead);
        std::snprintf(addr, sizeof addr, "0x%4.4X", unsigned(address));
        AccessQuestion(label, addr, PSC_READ);
    }
    return true;
}

// GuardedBus calls this for a write after the value is stored, so a stop here undoes nothing. A
// read at 0x80 or above is shown by SFR name: 0x81 takes entry 1 of kSfrNames.
void CControllerCore::DataAccessBreak(uint8_t address, bool write)
{
    const CoreTexts& t = TextsFor(language);
    char label[48], addr[16];
    std::snprintf(label, sizeof label, "DATA-%s", write ? t.memoryWrite : t.memoryRead);
    if (write)
        std::snprintf(addr, sizeof addr, "0x%2.2X", unsigned(address));
    else if (address >= 0x80)
        std::snprintf(addr, sizeof addr, "%.5s", kSfrNames[address - 0x80]);
    else
        std::snprintf(addr, sizeof addr, "%2.2X", unsigned(address));
    AccessQuestion(label, addr, write ? PSC_WRITE : PSC_READ);
}

// Takes addresses from 0x80 up, as the arrays start there: 0x90 is entry 0x10. A write is stored
// in here, while a read only gets permission and the caller loads the byte, keeping 0xFF on false.
bool CControllerCore::CheckUpperIdata(uint8_t address, bool write, uint8_t value)
{
    if (unrestrictedMask == 7 && !(upperIdataFlags[address - 0x80] & (write ? AF_WRITE : AF_READ))) [[likely]] {
        if (write)
            upperIdata[address - 0x80] = value;
        return true;
    }
    const CoreTexts& t = TextsFor(language);
    char label[48], addr[24];
    // Tested before the store, so a write to an unavailable address is dropped whatever the user
    // answers.
    if (!IsAddressAvailable(address, 'I')) {
        std::snprintf(addr, sizeof addr, "IDATA 0x%2.2X", unsigned(address));
        AccessQuestion(t.invalidRange, addr, PSC_MEMORY_RANGE);
        return false;
    }
    if (write)
        upperIdata[address - 0x80] = value;
    if (upperIdataFlags[address - 0x80] & (write ? AF_WRITE : AF_READ)) {
        std::snprintf(label, sizeof label, "IDATA-%s", write ? t.memoryWrite : t.memoryRead);
        std::snprintf(addr, sizeof addr, "0x%2.2X", unsigned(address));
        AccessQuestion(label, addr, write ? PSC_WRITE : PSC_READ);
    }
    return true;
}

// Works as CheckUpperIdata does, but the full 16-bit address is the index.
bool CControllerCore::CheckXdata(uint16_t address, bool write, uint8_t value)
{
    if (unrestrictedMask == 7 && !(xdataFlags[address] & (write ? AF_WRITE : AF_READ))) [[likely]] {
        if (write)
            xdata[address] = value;
        return true;
    }
    const CoreTexts& t = TextsFor(language);
    char label[48], addr[24];
    if (!IsAddressAvailable(address, 'X')) {
        std::snprintf(addr, sizeof addr, "XDATA 0x%4.4X", unsigned(address));
        AccessQuestion(t.invalidRange, addr, PSC_MEMORY_RANGE);
        return false;
    }
    // Stored before the breakpoint question, so memory already holds the new value while the user
    // decides.
    if (write)
        xdata[address] = value;
    if (xdataFlags[address] & (write ? AF_WRITE : AF_READ)) {
        std::snprintf(label, sizeof label, "XDATA-%s", write ? t.memoryWrite : t.memoryRead);
        std::snprintf(addr, sizeof addr, "0x%4.4X", unsigned(address));
        AccessQuestion(label, addr, write ? PSC_WRITE : PSC_READ);
    }
    return true;
}

void CControllerCore::GuardedPushReturn(uint16_t address)
{
    // The value is dropped; the read is made for the access check on SP.
    GuardedBus::ReadData(*this, sfr::SP);
    // Low byte first, as in CallTo, because Ret pops the high byte first: 0x1234 is pushed as
    // 0x34, then 0x12.
    Push<GuardedBus>(*this, uint8_t(address));
    Push<GuardedBus>(*this, uint8_t(address >> 8));
}

// The guarded step of each opcode, made like the plain one over the guarded bus.
const std::array<StepFunction, 256> kGuardedSteps = OpcodeSteps<&OpcodeInfo::guarded>::Table();

int32_t CControllerCore::GuardedExecute()
{
    return GuardedStepAt(*this, interruptRequests.load(std::memory_order_relaxed), pc, code[pc]);
}

// Runs either an interrupt entry or one instruction, never both. A result of -1 from here means
// the step ended before the instruction, with pc unmoved.
int32_t CControllerCore::GuardedFullStep()
{
    instructionAddress = pc;
    int32_t entryResult = 0;
    bool holding = false;
    bool entered = false;
    if (const uint32_t requests = interruptRequests.load(std::memory_order_relaxed)) [[unlikely]]
        if (RequestsNeedTheFullStep(requests))
            entered = StepBoundary(entryResult, true, holding);
    uint32_t machineCycles;
    if (entered) [[unlikely]] {
        if (boundaryCycles == 0)
            return entryResult;  // power-down: nothing runs
        machineCycles = boundaryCycles;
    } else {
        // A Stop answered for the opcode itself ends the step before the
        // instruction, like an unavailable address does.
        const bool stopAsked = stepEvents & SE_GUARD_STOP;
        // CheckCodeRead gives true after a Stop answer, so the flag is compared with its state
        // before the call. Only a stop raised by this check ends the step here.
        if (!CheckCodeRead(pc) || (!stopAsked && (stepEvents & SE_GUARD_STOP))) {
            stepEvents &= ~SE_TRANSIENT;
            return -1;
        }
        const uint16_t w = code[pc];
        if ((w & 0xFF00) && StopsAtCodePoint(w)) {
            stepEvents &= ~SE_TRANSIENT;
            return -1;
        }
        const uint8_t op = uint8_t(w);
        const OpcodeInfo& info = kOpcodes[op];
        opcodeAddress = pc;
        // Moved on before the instruction runs, because relative jumps and return addresses count
        // from the next one, while Fetch works from opcodeAddress. An LCALL at 0x0100 fetches from
        // 0x0101 and 0x0102 and pushes 0x0103.
        pc = uint16_t(pc + info.length);
        info.guarded(*this, op);
        // A machine cycle counts as 12, so a two-cycle instruction adds 24.
        cycleCounter += info.cycles * 12u;
        machineCycles = info.cycles;
        EndHold(holding);
    }
    return EndStep(*this, machineCycles, !entered);
}

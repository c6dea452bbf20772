#include <cstring>

#include "core/ControllerCore.h"
#include "core/OpcodeTable.h"

// Registration of the plug-in's menu entries and symbols with the host.
void RegisterWithHost(int32_t language);

int32_t CanonicalSpace(int32_t space)
{
    switch (space) {
    case 0:
    case 'C':
    case 'c': return MS_CODE;
    case 1:
    case 'X':
    case 'x': return MS_XDATA;
    case 2:
    case 'D':
    case 'd': return MS_DATA;
    case 3:
    case 'I':
    case 'i': return MS_IDATA;
    case 4:
    case 'B':
    case 'b': return MS_BIT;
    case 8:
    case 'P':
    case 'p': return MS_PDATA;
    default: return -1;
    }
}

namespace {

void SetEntry(RegisterEntry& e, const char* name, int32_t kind, int32_t bankRelative, uint8_t* value)
{
    e.reserved = 0;
    std::memset(e.name, 0, sizeof e.name);
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.kind = kind;
    e.bankRelative = bankRelative;
    e.value = value;
}

}  // namespace

CControllerCore::CControllerCore()
{
    std::memset(code, 0, sizeof code);
    std::memset(xdata, 0, sizeof xdata);
    std::memset(direct, 0, sizeof direct);
    std::memset(upperIdata, 0, sizeof upperIdata);
    std::memset(xdataFlags, 0, sizeof xdataFlags);
    std::memset(directFlags, 0, sizeof directFlags);
    directFlags[sfr::P0] = directFlags[sfr::P1] = directFlags[sfr::P2] = directFlags[sfr::P3] = AF_PORT;
    std::memset(upperIdataFlags, 0, sizeof upperIdataFlags);

    AddMemoryRange(-1, 0, 0);

    SetEntry(registers[0], "AKKU", RK_BYTE, 0, &direct[sfr::ACC]);
    SetEntry(registers[1], "B", RK_BYTE, 0, &direct[sfr::B]);
    SetEntry(registers[2], "PSW", RK_BYTE, 0, &direct[sfr::PSW]);
    SetEntry(registers[3], " PSW", RK_FLAG_BITS, 0, &direct[sfr::PSW]);
    SetEntry(registers[4], "SP", RK_BYTE, 0, &direct[sfr::SP]);
    SetEntry(registers[5], "P2", RK_BYTE, 0, &direct[sfr::P2]);
    SetEntry(registers[6], "DPTR", RK_WORD_LOW_FIRST, 0, &direct[sfr::DPL]);
    static const char* const kRn[8] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7"};
    for (int n = 0; n < 8; ++n)
        SetEntry(registers[7 + n], kRn[n], RK_BYTE, REG_BANK_RELATIVE, &direct[n]);
    SetEntry(registers[15], "PC", RK_WORD_HOST_ORDER, 0, reinterpret_cast<uint8_t*>(&pc));

    Fill(0x00);
    pc = 0;
}

CControllerCore::~CControllerCore()
{
    CloseTraceFile();
    ClearCodePointList();
    ClearRangeList();
    ReleaseRecorder();
}

void CControllerCore::Fill(uint8_t value)
{
    // The count follows the listed read/write points, which the fill keeps;
    // zeroing it would let clearing them later drive it negative and hide
    // the next access breakpoint.
    accessWatchCount = 0;
    for (CodePointNode* n = codePointHead; n; n = n->next)
        if (n->entry.flags & (CPF_READ | CPF_WRITE))
            ++accessWatchCount;
    unrestrictedMask = 7;
    std::memset(xdata, value, sizeof xdata);
    for (auto& w : code)
        w = value;
    std::memset(xdataFlags, 0, sizeof xdataFlags);
    std::memset(upperIdataFlags, 0, sizeof upperIdataFlags);
    std::memset(upperIdata, value, sizeof upperIdata);
    std::memset(direct, value, 0x80);
    std::memset(direct + 0x80, 0, 0x80);
    std::memset(directFlags, 0, sizeof directFlags);
    directFlags[sfr::P0] = directFlags[sfr::P1] = directFlags[sfr::P2] = directFlags[sfr::P3] = AF_PORT;
    direct[sfr::SP] = 0x07;
    direct[sfr::P0] = direct[sfr::P1] = direct[sfr::P2] = direct[sfr::P3] = 0xFF;
    // A new session starts without requests, hand-overs, typed bytes or a
    // byte of the last session still to be shown.
    flagMailbox.store(0);
    timer2Mailbox.store(0);
    for (auto& post : sfrPosts)
        post.store(0);
    ResetSerialPort();
    {
        std::lock_guard<std::mutex> lock(receiveQueue.producers);
        receiveQueue.head.store(receiveQueue.tail.load());
    }
    interruptRequests.store(0);
    levelsInService = 0;
    unpolledRequests = 0;
    cycleCounter = 0;
    // Nothing outside drives a pin.
    portOutside.store(0xFFFFFFFFu);
    pinsSampled[0] = pinsSampled[1] = 0xFF;
    RecomputeTimerPath();
}

const char* CControllerCore::GetName()
{
    return "ctrlcore - Standard";
}

int32_t CControllerCore::Init(intptr_t ownerWindow, int32_t lang)
{
    owner = ownerWindow;
    language = lang;
    if (owner != 0)
        RegisterWithHost(language);
    Fill(0xFF);
    return 0;
}

int32_t CControllerCore::Reset()
{
    std::memset(xdata, 0, sizeof xdata);
    pc = 0;
    std::memset(upperIdata, 0, sizeof upperIdata);
    std::memset(direct, 0, sizeof direct);
    cycleCounter = 0;
    direct[sfr::SP] = 0x07;
    direct[sfr::P0] = direct[sfr::P1] = direct[sfr::P2] = direct[sfr::P3] = 0xFF;
    // The host empties its call stack with the reset: a PUSH counted before
    // it would pair with one of the new run and open a frame no POP closes.
    stackFrameCounter = 1;
    // A window's change not yet applied would land on the reset's registers.
    for (auto& post : sfrPosts)
        post.store(0);
    if (recorder)
        EndRecordedFrames();
    RecomputeTimerPath();
    // The reset clears the flags and so their requests, and ends every level
    // in progress. The reserved sources' requests, the terminal's hand-overs
    // and its typed bytes stay.
    levelsInService = 0;
    unpolledRequests = 0;
    interruptRequests.fetch_and(~(RQ_HOLD | RQ_IDLE));
    ResetSerialPort();
    SerialFlagsWritten(false);
    // What drives the pins from outside stays; the pins start from the new
    // latches without an edge, and a low level is sampled at the first step.
    pinsSampled[0] = PortPins(sfr::P1);
    pinsSampled[1] = PortPins(sfr::P3);
    if (pinsSampled[1] != 0xFF)
        interruptRequests.fetch_or(RQ_PINS);
    return 255;
}

int32_t CControllerCore::ReadPointer(uint32_t* address, uint32_t* value, TypeDescriptorFields* type, int32_t space,
                                     int32_t* targetSpace)
{
    if (!address || !value || !type || !targetSpace)
        return 0;
    int32_t s = space & 0xFFFF;
    *targetSpace = s << 16;
    int32_t readSpace = s;
    if (s & 8) {
        // A variable in PDATA: its bytes are read from the XDATA page P2 selects.
        *address = uint32_t(direct[sfr::P2]) * 256 + (*address & 0xFF);
        readSpace = MS_XDATA;
    }
    auto readByte = [&](uint32_t offset, uint32_t& out) { return Read(*address + offset, &out, readSpace); };

    static const int32_t kTargetOfMemoryType[6] = {-1, MS_IDATA, MS_XDATA, MS_PDATA, MS_DATA, MS_CODE};
    if (type->kind == '!' || type->kind == '(') {
        if (type->kind == '(' && type->count != 1)
            return 0;
        uint32_t m = 0;
        int32_t ok = readByte(0, m);
        if (type->kind == '(') {
            switch (m) {
            case 0x00: m = 4; break;
            case 0x01: m = 2; break;
            case 0xFE: m = 3; break;
            case 0xFF: m = 5; break;
            default: break;
            }
        }
        type->offset = uint16_t(m);
        if (!ok || m < 1 || m > 5)
            return 0;
        uint32_t hi = 0, lo = 0;
        readByte(2, lo);
        if (m == 2 || m == 5) {
            readByte(1, hi);
            *value = hi << 8 | lo;
        } else {
            *value = lo;
        }
        *targetSpace |= kTargetOfMemoryType[m];
        return 1;
    }
    if (type->kind == '\'') {
        uint32_t m = type->offset;
        if (m < 1 || m > 5)
            return 0;
        *targetSpace |= kTargetOfMemoryType[m];
        int bytes;
        switch (type->size) {
        case 1:
        case 8: bytes = 1; break;
        case 2:
        case 16: bytes = 2; break;
        case 24: bytes = 3; break;
        case 4: bytes = 4; break;
        default: return 0;
        }
        uint32_t combined = 0;
        int32_t first = 0;
        for (int i = 0; i < bytes; ++i) {
            uint32_t b = 0;
            int32_t ok = readByte(uint32_t(i), b);
            if (i == 0)
                first = ok;
            combined = combined << 8 | (b & 0xFF);
        }
        *value = combined;
        return first;
    }
    return 0;
}

void CControllerCore::SetPC(uint32_t address)
{
    pc = uint16_t(address);
}

// The host writes ACC and PSW through the register table's pointers, which
// the core cannot see. It asks for the program counter, a register entry or
// the bank offset before it shows registers or starts to run, so P is brought
// back in line with ACC there.
uint32_t CControllerCore::GetPC()
{
    FixParity();
    return pc;
}

uint32_t CControllerCore::GetStartAddress()
{
    return 0;
}

int32_t CControllerCore::GetSpaceLimit(int32_t space)
{
    switch (space) {
    case 0:
    case 1:
    case 'C':
    case 'c':
    case 'X':
    case 'x': return 0xFFFF;
    case 2:
    case 3:
    case 4:
    case 8:
    case 'D':
    case 'd':
    case 'I':
    case 'i':
    case 'P':
    case 'p': return 0xFF;
    default: return -1;
    }
}

int32_t CControllerCore::IsLittleEndian()
{
    return 0;
}

uint32_t CControllerCore::MapAddress(uint32_t address, int32_t space)
{
    if (space == 'P' || space == 'p')
        return address + uint32_t(direct[sfr::P2]) * 256;
    return address;
}

RegisterEntry* CControllerCore::GetRegister(int32_t index)
{
    FixParity();
    int32_t at = index == -1 ? registerCursor : index;
    if (at < 0 || at >= 16) {
        registerCursor = 0;
        return nullptr;
    }
    registerCursor = at + 1;
    return &registers[at];
}

int32_t CControllerCore::GetRegisterBankOffset(int32_t)
{
    FixParity();
    return direct[sfr::PSW] & psw::BANK;
}

void CControllerCore::DeactivateCodePoint(uint32_t)
{
    // The flags live beside the code bytes, so reading code needs no preparation.
}

void CControllerCore::ActivateCodePoint(uint32_t) {}

uint32_t CControllerCore::GetStepOverAddress(uint32_t address)
{
    uint8_t op = uint8_t(code[address & 0xFFFF]);
    if (op == 0x12 || (op & 0x1F) == 0x11)
        return (address + kOpcodes[op].length) & 0xFFFF;
    return address;
}

int32_t CControllerCore::IsReturnInstruction(uint32_t address)
{
    uint8_t op = uint8_t(code[address & 0xFFFF]);
    return (op == 0x22 || op == 0x32) ? 1 : 0;
}

int32_t CControllerCore::Read(uint32_t address, uint32_t* value, int32_t space)
{
    if (!value)
        return 0;
    int32_t s = space == 'B' || space == 'b' ? -1 : CanonicalSpace(space);
    switch (s) {
    case MS_CODE:
        if (address > 0xFFFF)
            return 0;
        *value = uint8_t(code[address]);
        return 1;
    case MS_XDATA:
        if (address > 0xFFFF)
            return 0;
        *value = xdata[address];
        return 1;
    case MS_DATA:
        if (address > 0xFF)
            return 0;
        if (address == sfr::PSW)
            FixParity();
        *value = SfrView(uint8_t(address));
        return 1;
    case MS_IDATA:
        if (address > 0xFF)
            return 0;
        *value = address < 0x80 ? direct[address] : upperIdata[address - 0x80];
        return 1;
    case MS_BIT: {
        if (address > 0xFF)
            return 0;
        uint8_t byte = BitByte(uint8_t(address));
        if (byte == sfr::PSW)
            FixParity();
        *value = (SfrView(byte) & BitMask(uint8_t(address))) ? 1 : 0;
        return 1;
    }
    case MS_PDATA:
        if (address > 0xFF)
            return 0;
        *value = xdata[direct[sfr::P2] * 256 + address];
        return 1;
    default: return 0;
    }
}

int32_t CControllerCore::Write(uint32_t address, const uint8_t* value, int32_t space)
{
    int32_t s = CanonicalSpace(space);
    if (s < 0 || !value)
        return -1;
    uint8_t v = *value;
    int32_t previous = 0;
    switch (s) {
    case MS_CODE:
        if (address > 0xFFFF)
            return 0;
        previous = uint8_t(code[address]);
        code[address] = v;
        break;
    case MS_XDATA:
        if (address > 0xFFFF)
            return 0;
        previous = xdata[address];
        xdata[address] = v;
        break;
    case MS_DATA:
        if (address > 0xFF)
            return 0;
        // After what a window changed before: the host's write is the later one.
        ApplySfrPosts(uint8_t(address));
        previous = direct[address];
        direct[address] = v;
        // Writes from the host start no transmission, but P must still
        // follow ACC, and a flag set or cleared is a request raised or withdrawn.
        HostWroteSfr(uint8_t(address));
        break;
    case MS_IDATA:
        if (address > 0xFF)
            return 0;
        if (address < 0x80) {
            previous = direct[address];
            direct[address] = v;
        } else {
            previous = upperIdata[address - 0x80];
            upperIdata[address - 0x80] = v;
        }
        break;
    case MS_BIT: {
        if (address > 0xFF)
            return 0;
        uint8_t byte = BitByte(uint8_t(address));
        uint8_t mask = BitMask(uint8_t(address));
        ApplySfrPosts(byte);
        previous = (direct[byte] & mask) ? 1 : 0;
        direct[byte] = uint8_t(v ? (direct[byte] | mask) : (direct[byte] & ~mask));
        HostWroteSfr(byte);
        break;
    }
    case MS_PDATA: {
        if (address > 0xFF)
            return 0;
        uint32_t a = direct[sfr::P2] * 256 + address;
        previous = xdata[a];
        xdata[a] = v;
        break;
    }
    default: return -1;
    }
    return previous;
}

// The same effects as an instruction's write, except the one-instruction
// hold that follows a write of IE or IP: that rule is about instructions.
void CControllerCore::HostWroteSfr(uint8_t address)
{
    if (address == sfr::SCON)
        SerialFlagsWritten(false);  // a frame it starts begins now, not after an instruction
    else if (address != sfr::IE && address != sfr::IP)
        SfrWritten(address);
}

int32_t CControllerCore::LoadCode(uint32_t address, const uint8_t* bytes, uint32_t length, int32_t space)
{
    if (space != 0 && space != 'C' && space != 'c')
        return 0;
    if (length == 0)
        return 1;
    if (!bytes || uint64_t(address) + length > 0x10000)
        return 0;
    for (uint32_t i = 0; i < length; ++i)
        code[address + i] = bytes[i];
    return 1;
}

uint32_t CControllerCore::GetCycles(int32_t reset)
{
    uint32_t c = cycleCounter;
    if (reset) {
        periodsBeforeCounterReset += cycleCounter;
        cycleCounter = 0;
    }
    return c;
}

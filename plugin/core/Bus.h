// Memory access of the instruction handlers. Every handler is written once
// against a bus; the plain bus below compiles to bare array accesses, the
// guarded bus routes the same accesses through the access checks.
//
// Naming: Read*/Write* are the accesses that the guarded step checks; the
// handlers read bytes they only modify (INC, bit changes, ...) straight from
// the stores.
#pragma once

#include "core/ControllerCore.h"

using Core = CControllerCore;

// Instruction handlers and the bus accesses they make are always inlined into
// the plain step's per-opcode functions: a handler shared by eight opcodes
// (ADD A,Rn) would otherwise stay a call of its own on every step.
#define STEP_INLINE [[gnu::always_inline]] inline

// The plug-in's threads change special function registers while a run goes on
// (the terminal sets TI in SCON), so the instructions read them as atomics.
// Acquire: once the program has seen TI, the terminal's read of the byte it
// showed comes before the program's next write to SBUF.
inline uint8_t LoadDirect(const Core& c, uint8_t a)
{
    return __atomic_load_n(&c.direct[a], __ATOMIC_ACQUIRE);
}
// P0-P3: the one mask that leaves 80H, 90H, A0H and B0H alone at 80H.
STEP_INLINE bool IsPort(uint8_t a)
{
    return (a & 0xCF) == 0x80;
}
// A byte as an instruction that is no read-modify-write reads it: a port
// gives its pins, every other address its store.
STEP_INLINE uint8_t LoadOperand(const Core& c, uint8_t a)
{
    if (IsPort(a)) [[unlikely]]
        return c.PortOperand(a);
    return LoadDirect(c, a);
}

[[gnu::noinline]] inline void InstructionSfrWrite(Core& c, uint8_t a, uint8_t v)
{
    c.SfrWrite(a, v);
}

struct PlainBus {
    // Operand byte `offset` of the current instruction. The step has already
    // moved pc past the instruction, so pc is the address that follows it.
    STEP_INLINE static uint8_t Fetch(Core& c, unsigned offset)
    {
        return uint8_t(c.code[uint16_t(c.opcodeAddress + offset)]);
    }
    STEP_INLINE static uint8_t ReadCode(Core& c, uint16_t a) { return uint8_t(c.code[a]); }

    STEP_INLINE static uint8_t ReadData(Core& c, uint8_t a) { return LoadOperand(c, a); }
    // R0-R7: no other thread writes them, so a plain load, which lets the
    // compiler keep PSW and ACC in registers across it.
    STEP_INLINE static uint8_t ReadRegister(Core& c, uint8_t a) { return c.direct[a]; }
    // A write to an address the instruction computes: RAM in line, a
    // special function register through the one call that carries all the
    // write effects. Inlining every effect into each step that may write an
    // SFR made the steps so large that the compiler moved their timer advance
    // out of line, a call on every execution, SFR or not.
    STEP_INLINE static void WriteData(Core& c, uint8_t a, uint8_t v)
    {
        if (a >= 0x80) [[unlikely]]
            InstructionSfrWrite(c, a, v);
        else
            c.direct[a] = v;
    }
    // A write to a register the instruction names (DPL, DPH, B): its effect,
    // if any, folds in line.
    STEP_INLINE static void WriteSfr(Core& c, uint8_t a, uint8_t v) { c.SfrWrite(a, v); }
    STEP_INLINE static uint8_t ReadAcc(Core& c) { return c.direct[sfr::ACC]; }
    STEP_INLINE static void WriteAcc(Core& c, uint8_t v)
    {
        c.direct[sfr::ACC] = v;
        c.FixParity();
    }
    // ACC with the flags the instruction formed beside it (`flags` within
    // `which`), in one write of PSW that brings P along.
    STEP_INLINE static void WriteAccFlags(Core& c, uint8_t v, uint8_t flags, uint8_t which)
    {
        c.direct[sfr::ACC] = v;
        c.direct[sfr::PSW] = uint8_t((c.direct[sfr::PSW] & ~(which | psw::P)) | flags | c.Parity(v));
    }
    STEP_INLINE static uint8_t ReadIndirect(Core& c, uint8_t a)
    {
        return a < 0x80 ? c.direct[a] : c.upperIdata[a - 0x80];
    }
    STEP_INLINE static void WriteIndirect(Core& c, uint8_t a, uint8_t v)
    {
        if (a < 0x80)
            c.direct[a] = v;
        else
            c.upperIdata[a - 0x80] = v;
    }
    STEP_INLINE static uint8_t ReadX(Core& c, uint16_t a) { return c.xdata[a]; }
    STEP_INLINE static void WriteX(Core& c, uint16_t a, uint8_t v) { c.xdata[a] = v; }
};

// Unchecked views used by read-modify-write instructions.
inline uint8_t& IndirectRef(Core& c, uint8_t a)
{
    return a < 0x80 ? c.direct[a] : c.upperIdata[a - 0x80];
}
inline uint8_t RegAddress(Core& c, uint8_t op)
{
    return uint8_t((c.direct[sfr::PSW] & psw::BANK) | (op & 7));
}
inline bool Carry(const Core& c)
{
    return (c.direct[sfr::PSW] & psw::CY) != 0;
}
inline unsigned CarryBit(const Core& c)
{
    return unsigned(c.direct[sfr::PSW]) >> 7;
}
inline void SetCarry(Core& c, bool on)
{
    c.direct[sfr::PSW] = uint8_t((c.direct[sfr::PSW] & ~psw::CY) | (unsigned(on) << 7));
}
// The byte address of every bit address, looked up: the bit instructions
// need it on every execution, and the table is one load where the rule
// (20H + bit/8 below 80H, the SFR's address above) is a compare and two moves.
struct BitByteTable {
    uint8_t byte[256];
    constexpr BitByteTable() : byte{}
    {
        for (unsigned bit = 0; bit < 256; ++bit)
            byte[bit] = Core::BitByte(uint8_t(bit));
    }
};
inline constexpr BitByteTable kBitBytes;

// A bit as JB, JNB, MOV C,bit, ANL and ORL C,bit read it: a port bit is its pin.
STEP_INLINE bool ReadBit(const Core& c, uint8_t bit)
{
    return (LoadOperand(c, kBitBytes.byte[bit]) >> (bit & 7)) & 1;
}
// A bit as the read-modify-write instructions (CPL bit, JBC) read it: a port
// bit is its latch.
STEP_INLINE bool ReadLatchBit(const Core& c, uint8_t bit)
{
    return (LoadDirect(c, kBitBytes.byte[bit]) >> (bit & 7)) & 1;
}
template <class Bus> STEP_INLINE void WriteBit(Core& c, uint8_t bit, bool on)
{
    const uint8_t a = kBitBytes.byte[bit];
    const uint8_t m = Core::BitMask(bit);
    Bus::WriteData(c, a, uint8_t((c.direct[a] & ~m) | (on ? m : 0)));
}
// Two byte loads, never one 16-bit load: INC DPTR and MOV DPL/DPH store the
// bytes one by one, and a wider load right behind such a store waits for it
// to retire instead of taking the stored value (store forwarding fails),
// which cost MOVX @DPTR after INC DPTR a tenth of its speed.
inline uint16_t Dptr(const Core& c)
{
    const uint8_t high = __atomic_load_n(&c.direct[sfr::DPH], __ATOMIC_RELAXED);
    const uint8_t low = __atomic_load_n(&c.direct[sfr::DPL], __ATOMIC_RELAXED);
    return uint16_t(high << 8 | low);
}

// Operand kinds of the accumulator instructions (the low opcode bits).
enum OperandKind { OK_IMM, OK_DIR, OK_IND, OK_REG };

// The second operand of ADD, ADDC, SUBB, ORL, ANL, XRL, MOV A,... : a checked read.
template <class Bus, int K> STEP_INLINE uint8_t SourceOperand(Core& c, uint8_t op)
{
    if constexpr (K == OK_IMM)
        return Bus::Fetch(c, 1);
    else if constexpr (K == OK_DIR)
        return Bus::ReadData(c, Bus::Fetch(c, 1));
    else if constexpr (K == OK_IND)
        return Bus::ReadIndirect(c, c.Reg(op & 1));
    else
        return Bus::ReadRegister(c, RegAddress(c, op));
}

// Stack: increment before storing, read before decrementing; every SP change
// passes the overflow check.
template <class Bus> STEP_INLINE void Push(Core& c, uint8_t v)
{
    uint8_t sp = uint8_t(c.direct[sfr::SP] + 1);
    c.direct[sfr::SP] = sp;
    if (sp == 0)
        c.ReportStackOverflow();
    Bus::WriteIndirect(c, sp, v);
}
template <class Bus> STEP_INLINE uint8_t Pop(Core& c)
{
    uint8_t sp = c.direct[sfr::SP];
    uint8_t v = Bus::ReadIndirect(c, sp);
    sp = uint8_t(sp - 1);
    c.direct[sfr::SP] = sp;
    if (sp == 0)
        c.ReportStackOverflow();
    return v;
}

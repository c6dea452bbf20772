// Memory access of the instruction handlers. Every handler is written once
// against a bus; the plain bus below compiles to bare array accesses, the
// guarded bus routes the same accesses through the access checks.
//
// Naming: Read*/Write* are the accesses that the guarded step checks; the
// handlers read bytes they only modify (INC, bit changes, ...) straight from
// the stores.
#pragma once

#include "ControllerCore.h"

using Core = CControllerCore;

// The plug-in's threads change special function registers while a run goes on
// (the terminal sets TI in SCON), so the instructions read them as atomics.
// Acquire: once the program has seen TI, the terminal's read of the byte it
// showed comes before the program's next write to SBUF.
inline uint8_t LoadDirect(const Core& c, uint8_t a) { return __atomic_load_n(&c.direct[a], __ATOMIC_ACQUIRE); }
// P0-P3: the one mask that leaves 80H, 90H, A0H and B0H alone at 80H.
inline bool IsPort(uint8_t a) { return (a & 0xCF) == 0x80; }
// A byte as an instruction that is no read-modify-write reads it: a port
// gives its pins, every other address its store.
inline uint8_t LoadOperand(const Core& c, uint8_t a)
{
    if (IsPort(a)) [[unlikely]]
        return c.PortOperand(a);
    return LoadDirect(c, a);
}

struct PlainBus {
    // Operand byte `offset` of the current instruction. The step has already
    // moved pc past the instruction, so pc is the address that follows it.
    static uint8_t Fetch(Core& c, unsigned offset) { return uint8_t(c.code[uint16_t(c.opcodeAddress + offset)]); }
    static uint8_t ReadCode(Core& c, uint16_t a) { return uint8_t(c.code[a]); }

    static uint8_t ReadData(Core& c, uint8_t a) { return LoadOperand(c, a); }
    [[gnu::always_inline]] static void WriteData(Core& c, uint8_t a, uint8_t v)
    {
        if (a >= 0x80)
            c.SfrWrite(a, v);
        else
            c.direct[a] = v;
    }
    static uint8_t ReadAcc(Core& c) { return c.direct[sfr::ACC]; }
    static void WriteAcc(Core& c, uint8_t v)
    {
        c.direct[sfr::ACC] = v;
        c.FixParity();
    }
    static uint8_t ReadIndirect(Core& c, uint8_t a)
    {
        return a < 0x80 ? c.direct[a] : c.upperIdata[a - 0x80];
    }
    static void WriteIndirect(Core& c, uint8_t a, uint8_t v)
    {
        if (a < 0x80)
            c.direct[a] = v;
        else
            c.upperIdata[a - 0x80] = v;
    }
    static uint8_t ReadX(Core& c, uint16_t a) { return c.xdata[a]; }
    static void WriteX(Core& c, uint16_t a, uint8_t v) { c.xdata[a] = v; }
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
inline bool Carry(const Core& c) { return (c.direct[sfr::PSW] & psw::CY) != 0; }
inline void SetCarry(Core& c, bool on)
{
    c.direct[sfr::PSW] = uint8_t((c.direct[sfr::PSW] & ~psw::CY) | (on ? psw::CY : 0));
}
// A bit as JB, JNB, MOV C,bit, ANL and ORL C,bit read it: a port bit is its pin.
inline bool ReadBit(const Core& c, uint8_t bit)
{
    return (LoadOperand(c, Core::BitByte(bit)) & Core::BitMask(bit)) != 0;
}
// A bit as the read-modify-write instructions (CPL bit, JBC) read it: a port
// bit is its latch.
inline bool ReadLatchBit(const Core& c, uint8_t bit)
{
    return (LoadDirect(c, Core::BitByte(bit)) & Core::BitMask(bit)) != 0;
}
template <class Bus>
inline void WriteBit(Core& c, uint8_t bit, bool on)
{
    uint8_t a = Core::BitByte(bit);
    uint8_t m = Core::BitMask(bit);
    Bus::WriteData(c, a, uint8_t(on ? (c.direct[a] | m) : (c.direct[a] & ~m)));
}
inline uint16_t Dptr(const Core& c)
{
    return uint16_t(c.direct[sfr::DPH] << 8 | c.direct[sfr::DPL]);
}

// Operand kinds of the accumulator instructions (the low opcode bits).
enum OperandKind { OK_IMM, OK_DIR, OK_IND, OK_REG };

// The second operand of ADD, ADDC, SUBB, ORL, ANL, XRL, MOV A,... : a checked read.
template <class Bus, int K>
inline uint8_t SourceOperand(Core& c, uint8_t op)
{
    if constexpr (K == OK_IMM)
        return Bus::Fetch(c, 1);
    else if constexpr (K == OK_DIR)
        return Bus::ReadData(c, Bus::Fetch(c, 1));
    else if constexpr (K == OK_IND)
        return Bus::ReadIndirect(c, c.Reg(op & 1));
    else
        return Bus::ReadData(c, RegAddress(c, op));
}

// Stack: increment before storing, read before decrementing; every SP change
// passes the overflow check.
template <class Bus>
inline void Push(Core& c, uint8_t v)
{
    uint8_t sp = uint8_t(c.direct[sfr::SP] + 1);
    c.direct[sfr::SP] = sp;
    if (sp == 0)
        c.ReportStackOverflow();
    Bus::WriteIndirect(c, sp, v);
}
template <class Bus>
inline uint8_t Pop(Core& c)
{
    uint8_t sp = c.direct[sfr::SP];
    uint8_t v = Bus::ReadIndirect(c, sp);
    sp = uint8_t(sp - 1);
    c.direct[sfr::SP] = sp;
    if (sp == 0)
        c.ReportStackOverflow();
    return v;
}

// Program branching: jumps, conditional jumps, calls and returns.
#pragma once

#include "common/HostExports.h"
#include "core/Bus.h"

namespace ops {

STEP_INLINE void JumpRelative(Core& c, uint8_t offset)
{
    c.pc = uint16_t(c.pc + int8_t(offset));
}

// AJMP addr11  aaa0 0001  2 bytes 2 cycles (page of the following instruction)
template <class Bus> STEP_INLINE void Ajmp(Core& c, uint8_t op)
{
    uint8_t low = Bus::Fetch(c, 1);
    c.pc = uint16_t((c.pc & 0xF800) | ((op & 0xE0) << 3) | low);
}

// LJMP addr16  0000 0010  3 bytes 2 cycles
template <class Bus> STEP_INLINE void Ljmp(Core& c, uint8_t)
{
    uint8_t hi = Bus::Fetch(c, 1);
    uint8_t lo = Bus::Fetch(c, 2);
    c.pc = uint16_t(hi << 8 | lo);
}

// SJMP rel  1000 0000  2 bytes 2 cycles
template <class Bus> STEP_INLINE void Sjmp(Core& c, uint8_t)
{
    JumpRelative(c, Bus::Fetch(c, 1));
}

// JMP @A+DPTR  0111 0011  1 byte 2 cycles
template <class Bus> STEP_INLINE void JmpIndirect(Core& c, uint8_t)
{
    uint8_t lo = Bus::ReadData(c, sfr::DPL);
    uint8_t hi = Bus::ReadData(c, sfr::DPH);
    c.pc = uint16_t((hi << 8 | lo) + Bus::ReadAcc(c));
}

// JC / JNC / JZ / JNZ rel  0100/0101/0110/0111 0000  2 bytes 2 cycles
enum Condition { COND_C, COND_NC, COND_Z, COND_NZ };
template <class Bus, int Cond> STEP_INLINE void JumpIf(Core& c, uint8_t)
{
    uint8_t offset = Bus::Fetch(c, 1);
    bool taken;
    if constexpr (Cond == COND_C)
        taken = Carry(c);
    else if constexpr (Cond == COND_NC)
        taken = !Carry(c);
    else if constexpr (Cond == COND_Z)
        taken = c.direct[sfr::ACC] == 0;
    else
        taken = c.direct[sfr::ACC] != 0;
    if (taken)
        JumpRelative(c, offset);
}

// JB bit,rel  0010 0000;  JNB bit,rel  0011 0000   3 bytes 2 cycles
template <class Bus, bool WhenSet> STEP_INLINE void JumpBit(Core& c, uint8_t)
{
    uint8_t bit = Bus::Fetch(c, 1);
    uint8_t offset = Bus::Fetch(c, 2);
    if (ReadBit(c, bit) == WhenSet)
        JumpRelative(c, offset);
}

// JBC bit,rel  0001 0000  3 bytes 2 cycles
template <class Bus> STEP_INLINE void Jbc(Core& c, uint8_t)
{
    uint8_t bit = Bus::Fetch(c, 1);
    uint8_t offset = Bus::Fetch(c, 2);
    if (ReadLatchBit(c, bit)) {
        WriteBit<Bus>(c, bit, false);
        JumpRelative(c, offset);
    }
}

STEP_INLINE void CompareJump(Core& c, uint8_t first, uint8_t second, uint8_t offset)
{
    SetCarry(c, first < second);
    if (first != second)
        JumpRelative(c, offset);
}

// CJNE A,#data,rel  1011 0100  3 bytes 2 cycles
template <class Bus> STEP_INLINE void CjneAImm(Core& c, uint8_t)
{
    uint8_t data = Bus::Fetch(c, 1);
    uint8_t offset = Bus::Fetch(c, 2);
    CompareJump(c, c.direct[sfr::ACC], data, offset);
}

// CJNE A,direct,rel  1011 0101  3 bytes 2 cycles
template <class Bus> STEP_INLINE void CjneADirect(Core& c, uint8_t)
{
    uint8_t a = Bus::Fetch(c, 1);
    uint8_t offset = Bus::Fetch(c, 2);
    CompareJump(c, c.direct[sfr::ACC], LoadOperand(c, a), offset);
}

// CJNE @Ri,#data,rel  1011 011i;  CJNE Rn,#data,rel  1011 1rrr   3 bytes 2 cycles
template <class Bus, int K> STEP_INLINE void CjneImm(Core& c, uint8_t op)
{
    uint8_t data = Bus::Fetch(c, 1);
    uint8_t offset = Bus::Fetch(c, 2);
    uint8_t first = SourceOperand<Bus, K>(c, op);
    CompareJump(c, first, data, offset);
}

// DJNZ direct,rel  1101 0101  3 bytes 2 cycles
template <class Bus> STEP_INLINE void DjnzDirect(Core& c, uint8_t)
{
    uint8_t a = Bus::Fetch(c, 1);
    uint8_t offset = Bus::Fetch(c, 2);
    uint8_t v = uint8_t(c.direct[a] - 1);
    Bus::WriteData(c, a, v);
    if (v != 0)
        JumpRelative(c, offset);
}

// DJNZ Rn,rel  1101 1rrr  2 bytes 2 cycles
template <class Bus> STEP_INLINE void DjnzReg(Core& c, uint8_t op)
{
    uint8_t offset = Bus::Fetch(c, 1);
    uint8_t a = RegAddress(c, op);
    uint8_t v = uint8_t(c.direct[a] - 1);
    Bus::WriteData(c, a, v);
    if (v != 0)
        JumpRelative(c, offset);
}

template <class Bus> STEP_INLINE void CallTo(Core& c, uint16_t callAddress, uint16_t target)
{
    uint16_t ret = c.pc;
    Push<Bus>(c, uint8_t(ret));
    Push<Bus>(c, uint8_t(ret >> 8));
    c.pc = target;
    AddToCallStackWnd(callAddress, ret);
}

// ACALL addr11  aaa1 0001  2 bytes 2 cycles
template <class Bus> STEP_INLINE void Acall(Core& c, uint8_t op)
{
    uint8_t low = Bus::Fetch(c, 1);
    CallTo<Bus>(c, c.opcodeAddress, uint16_t((c.pc & 0xF800) | ((op & 0xE0) << 3) | low));
}

// LCALL addr16  0001 0010  3 bytes 2 cycles
template <class Bus> STEP_INLINE void Lcall(Core& c, uint8_t)
{
    uint8_t hi = Bus::Fetch(c, 1);
    uint8_t lo = Bus::Fetch(c, 2);
    CallTo<Bus>(c, c.opcodeAddress, uint16_t(hi << 8 | lo));
}

// RET  0010 0010  1 byte 2 cycles
template <class Bus> STEP_INLINE void Ret(Core& c, uint8_t)
{
    uint8_t hi = Pop<Bus>(c);
    uint8_t lo = Pop<Bus>(c);
    c.pc = uint16_t(hi << 8 | lo);
    RemoveFromCallStackWnd(c.pc);
}

// RETI  0011 0010  1 byte 2 cycles. Ends the level in progress; the
// instruction it returns to runs before the next interrupt is taken.
template <class Bus> STEP_INLINE void Reti(Core& c, uint8_t op)
{
    Ret<Bus>(c, op);
    c.EndLevelInService();
    c.stepEvents |= SE_HOLD;
}

// NOP  0000 0000  1 byte 1 cycle
template <class Bus> STEP_INLINE void Nop(Core&, uint8_t) {}

}  // namespace ops

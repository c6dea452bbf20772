// Logic instructions on bytes: ANL, ORL, XRL, CLR A, CPL A, rotates, SWAP.
#pragma once

#include "core/Bus.h"

namespace ops {

struct AndOp {
    static uint8_t Apply(uint8_t a, uint8_t b) { return a & b; }
};
struct OrOp {
    static uint8_t Apply(uint8_t a, uint8_t b) { return a | b; }
};
struct XorOp {
    static uint8_t Apply(uint8_t a, uint8_t b) { return a ^ b; }
};

// ORL/ANL/XRL A,src   0100/0101/0110 0100 / 0101 / 011i / 1rrr   1 cycle
template <class Bus, class Op, int K> STEP_INLINE void LogicA(Core& c, uint8_t op)
{
    uint8_t src = SourceOperand<Bus, K>(c, op);
    Bus::WriteAcc(c, Op::Apply(c.direct[sfr::ACC], src));
}

// ORL/ANL/XRL direct,A   0100/0101/0110 0010  2 bytes 1 cycle
template <class Bus, class Op> STEP_INLINE void LogicDirectA(Core& c, uint8_t)
{
    uint8_t a = Bus::Fetch(c, 1);
    Bus::WriteData(c, a, Op::Apply(c.direct[a], c.direct[sfr::ACC]));
}

// ORL/ANL/XRL direct,#data   0100/0101/0110 0011  3 bytes 2 cycles
template <class Bus, class Op> STEP_INLINE void LogicDirectImm(Core& c, uint8_t)
{
    uint8_t a = Bus::Fetch(c, 1);
    uint8_t data = Bus::Fetch(c, 2);
    Bus::WriteData(c, a, Op::Apply(c.direct[a], data));
}

// CLR A  1110 0100  1 byte 1 cycle
template <class Bus> STEP_INLINE void ClrA(Core& c, uint8_t)
{
    Bus::WriteAcc(c, 0);
}

// CPL A  1111 0100  1 byte 1 cycle
template <class Bus> STEP_INLINE void CplA(Core& c, uint8_t)
{
    Bus::WriteAcc(c, uint8_t(~c.direct[sfr::ACC]));
}

// RL A  0010 0011  1 byte 1 cycle
template <class Bus> STEP_INLINE void RlA(Core& c, uint8_t)
{
    uint8_t a = c.direct[sfr::ACC];
    Bus::WriteAcc(c, uint8_t(a << 1 | a >> 7));
}

// RLC A  0011 0011  1 byte 1 cycle
template <class Bus> STEP_INLINE void RlcA(Core& c, uint8_t)
{
    const uint8_t a = c.direct[sfr::ACC];
    Bus::WriteAccFlags(c, uint8_t(a << 1 | CarryBit(c)), a & psw::CY, psw::CY);
}

// RR A  0000 0011  1 byte 1 cycle
template <class Bus> STEP_INLINE void RrA(Core& c, uint8_t)
{
    uint8_t a = Bus::ReadAcc(c);
    Bus::WriteAcc(c, uint8_t(a >> 1 | a << 7));
}

// RRC A  0001 0011  1 byte 1 cycle
template <class Bus> STEP_INLINE void RrcA(Core& c, uint8_t)
{
    const uint8_t a = c.direct[sfr::ACC];
    Bus::WriteAccFlags(c, uint8_t(a >> 1 | (c.direct[sfr::PSW] & psw::CY)), uint8_t(a << 7), psw::CY);
}

// SWAP A  1100 0100  1 byte 1 cycle
template <class Bus> STEP_INLINE void SwapA(Core& c, uint8_t)
{
    uint8_t a = c.direct[sfr::ACC];
    Bus::WriteAcc(c, uint8_t(a << 4 | a >> 4));
}

}  // namespace ops

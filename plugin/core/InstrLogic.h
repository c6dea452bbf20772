// Logic instructions on bytes: ANL, ORL, XRL, CLR A, CPL A, rotates, SWAP.
#pragma once

#include "Bus.h"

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
template <class Bus, class Op, int K>
void LogicA(Core& c, uint8_t op)
{
    uint8_t src = SourceOperand<Bus, K>(c, op);
    Bus::WriteAcc(c, Op::Apply(c.direct[sfr::ACC], src));
}

// ORL/ANL/XRL direct,A   0100/0101/0110 0010  2 bytes 1 cycle
template <class Bus, class Op>
void LogicDirectA(Core& c, uint8_t)
{
    uint8_t a = Bus::Fetch(c, 1);
    Bus::WriteData(c, a, Op::Apply(c.direct[a], c.direct[sfr::ACC]));
}

// ORL/ANL/XRL direct,#data   0100/0101/0110 0011  3 bytes 2 cycles
template <class Bus, class Op>
void LogicDirectImm(Core& c, uint8_t)
{
    uint8_t a = Bus::Fetch(c, 1);
    uint8_t data = Bus::Fetch(c, 2);
    Bus::WriteData(c, a, Op::Apply(c.direct[a], data));
}

// CLR A  1110 0100  1 byte 1 cycle
template <class Bus>
void ClrA(Core& c, uint8_t)
{
    Bus::WriteAcc(c, 0);
}

// CPL A  1111 0100  1 byte 1 cycle
template <class Bus>
void CplA(Core& c, uint8_t)
{
    Bus::WriteAcc(c, uint8_t(~c.direct[sfr::ACC]));
}

// RL A  0010 0011  1 byte 1 cycle
template <class Bus>
void RlA(Core& c, uint8_t)
{
    uint8_t a = c.direct[sfr::ACC];
    Bus::WriteAcc(c, uint8_t(a << 1 | a >> 7));
}

// RLC A  0011 0011  1 byte 1 cycle
template <class Bus>
void RlcA(Core& c, uint8_t)
{
    uint8_t a = c.direct[sfr::ACC];
    bool cy = Carry(c);
    SetCarry(c, a & 0x80);
    Bus::WriteAcc(c, uint8_t(a << 1 | (cy ? 1 : 0)));
}

// RR A  0000 0011  1 byte 1 cycle
template <class Bus>
void RrA(Core& c, uint8_t)
{
    uint8_t a = Bus::ReadAcc(c);
    Bus::WriteAcc(c, uint8_t(a >> 1 | a << 7));
}

// RRC A  0001 0011  1 byte 1 cycle
template <class Bus>
void RrcA(Core& c, uint8_t)
{
    uint8_t a = c.direct[sfr::ACC];
    bool cy = Carry(c);
    SetCarry(c, a & 0x01);
    Bus::WriteAcc(c, uint8_t(a >> 1 | (cy ? 0x80 : 0)));
}

// SWAP A  1100 0100  1 byte 1 cycle
template <class Bus>
void SwapA(Core& c, uint8_t)
{
    uint8_t a = c.direct[sfr::ACC];
    Bus::WriteAcc(c, uint8_t(a << 4 | a >> 4));
}

}  // namespace ops

// Boolean instructions on the carry and on bit addresses.
#pragma once

#include "core/Bus.h"

namespace ops {

// CLR C  1100 0011;  SETB C  1101 0011;  CPL C  1011 0011   1 byte 1 cycle
template <class Bus> STEP_INLINE void ClrC(Core& c, uint8_t)
{
    SetCarry(c, false);
}
template <class Bus> STEP_INLINE void SetbC(Core& c, uint8_t)
{
    SetCarry(c, true);
}
template <class Bus> STEP_INLINE void CplC(Core& c, uint8_t)
{
    SetCarry(c, !Carry(c));
}

// CLR bit  1100 0010;  SETB bit  1101 0010;  CPL bit  1011 0010   2 bytes 1 cycle
template <class Bus> STEP_INLINE void ClrBit(Core& c, uint8_t)
{
    WriteBit<Bus>(c, Bus::Fetch(c, 1), false);
}
template <class Bus> STEP_INLINE void SetbBit(Core& c, uint8_t)
{
    WriteBit<Bus>(c, Bus::Fetch(c, 1), true);
}
template <class Bus> STEP_INLINE void CplBit(Core& c, uint8_t)
{
    uint8_t bit = Bus::Fetch(c, 1);
    WriteBit<Bus>(c, bit, !ReadLatchBit(c, bit));
}

// ANL C,bit  1000 0010;  ANL C,/bit  1011 0000   2 bytes 2 cycles
template <class Bus, bool Inverted> STEP_INLINE void AnlC(Core& c, uint8_t)
{
    bool b = ReadBit(c, Bus::Fetch(c, 1)) != Inverted;
    SetCarry(c, Carry(c) && b);
}

// ORL C,bit  0111 0010;  ORL C,/bit  1010 0000   2 bytes 2 cycles
template <class Bus, bool Inverted> STEP_INLINE void OrlC(Core& c, uint8_t)
{
    bool b = ReadBit(c, Bus::Fetch(c, 1)) != Inverted;
    SetCarry(c, Carry(c) || b);
}

// MOV C,bit  1010 0010  2 bytes 1 cycle
template <class Bus> STEP_INLINE void MovCBit(Core& c, uint8_t)
{
    SetCarry(c, ReadBit(c, Bus::Fetch(c, 1)));
}

// MOV bit,C  1001 0010  2 bytes 2 cycles
template <class Bus> STEP_INLINE void MovBitC(Core& c, uint8_t)
{
    WriteBit<Bus>(c, Bus::Fetch(c, 1), Carry(c));
}

}  // namespace ops

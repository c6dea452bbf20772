// Arithmetic instructions: ADD, ADDC, SUBB, INC, DEC, MUL, DIV, DA.
#pragma once

#include "core/Bus.h"
#include "core/FlagArithmetic.h"

namespace ops {

// ADD A,src   0010 0100 / 0101 / 011i / 1rrr   2,2,1,1 bytes  1 cycle
template <class Bus, int K> STEP_INLINE void AddA(Core& c, uint8_t op)
{
    const uint8_t src = SourceOperand<Bus, K>(c, op);
    const AluResult r = Add8(c.direct[sfr::ACC], src, 0);
    Bus::WriteAccFlags(c, r.value, r.flags, kArithFlags);
}

// ADDC A,src  0011 0100 / 0101 / 011i / 1rrr   2,2,1,1 bytes  1 cycle
template <class Bus, int K> STEP_INLINE void AddcA(Core& c, uint8_t op)
{
    const uint8_t src = SourceOperand<Bus, K>(c, op);
    const AluResult r = Add8(c.direct[sfr::ACC], src, CarryBit(c));
    Bus::WriteAccFlags(c, r.value, r.flags, kArithFlags);
}

// SUBB A,src  1001 0100 / 0101 / 011i / 1rrr   2,2,1,1 bytes  1 cycle
template <class Bus, int K> STEP_INLINE void SubbA(Core& c, uint8_t op)
{
    const uint8_t src = SourceOperand<Bus, K>(c, op);
    const AluResult r = Sub8(c.direct[sfr::ACC], src, CarryBit(c));
    Bus::WriteAccFlags(c, r.value, r.flags, kArithFlags);
}

// INC A  0000 0100  1 byte 1 cycle
template <class Bus> STEP_INLINE void IncA(Core& c, uint8_t)
{
    Bus::WriteAcc(c, uint8_t(c.direct[sfr::ACC] + 1));
}

// DEC A  0001 0100  1 byte 1 cycle
template <class Bus> STEP_INLINE void DecA(Core& c, uint8_t)
{
    Bus::WriteAcc(c, uint8_t(c.direct[sfr::ACC] - 1));
}

// INC direct  0000 0101  2 bytes 1 cycle;  DEC direct  0001 0101
template <class Bus, int Delta> STEP_INLINE void StepDirect(Core& c, uint8_t)
{
    uint8_t a = Bus::Fetch(c, 1);
    Bus::WriteData(c, a, uint8_t(c.direct[a] + Delta));
}

// INC @Ri  0000 011i;  DEC @Ri  0001 011i  1 byte 1 cycle
template <class Bus, int Delta> STEP_INLINE void StepIndirect(Core& c, uint8_t op)
{
    uint8_t a = c.Reg(op & 1);
    Bus::WriteIndirect(c, a, uint8_t(IndirectRef(c, a) + Delta));
}

// INC Rn  0000 1rrr;  DEC Rn  0001 1rrr  1 byte 1 cycle
template <class Bus, int Delta> STEP_INLINE void StepRegister(Core& c, uint8_t op)
{
    uint8_t a = RegAddress(c, op);
    Bus::WriteData(c, a, uint8_t(c.direct[a] + Delta));
}

// INC DPTR  1010 0011  1 byte 2 cycles
template <class Bus> STEP_INLINE void IncDptr(Core& c, uint8_t)
{
    uint8_t lo = uint8_t(c.direct[sfr::DPL] + 1);
    Bus::WriteSfr(c, sfr::DPL, lo);
    if (lo == 0)
        Bus::WriteSfr(c, sfr::DPH, uint8_t(c.direct[sfr::DPH] + 1));
}

// MUL AB  1010 0100  1 byte 4 cycles
template <class Bus> STEP_INLINE void MulAB(Core& c, uint8_t)
{
    unsigned product = unsigned(c.direct[sfr::ACC]) * c.direct[sfr::B];
    SetArithFlags(c, product > 0xFF ? psw::OV : 0, psw::CY | psw::OV);
    Bus::WriteSfr(c, sfr::B, uint8_t(product >> 8));
    Bus::WriteAcc(c, uint8_t(product));
}

// DIV AB  1000 0100  1 byte 4 cycles
template <class Bus> STEP_INLINE void DivAB(Core& c, uint8_t)
{
    uint8_t divisor = Bus::ReadData(c, sfr::B);
    if (divisor == 0) {
        SetArithFlags(c, psw::OV, psw::CY | psw::OV);
        return;
    }
    uint8_t a = c.direct[sfr::ACC];
    SetArithFlags(c, 0, psw::CY | psw::OV);
    Bus::WriteSfr(c, sfr::B, uint8_t(a % divisor));
    Bus::WriteAcc(c, uint8_t(a / divisor));
}

// DA A  1101 0100  1 byte 1 cycle
template <class Bus> STEP_INLINE void DaA(Core& c, uint8_t)
{
    const AluResult r = DecimalAdjust(c.direct[sfr::ACC], c.direct[sfr::PSW]);
    Bus::WriteAccFlags(c, r.value, r.flags, psw::CY);
}

}  // namespace ops

// Arithmetic instructions: ADD, ADDC, SUBB, INC, DEC, MUL, DIV, DA.
#pragma once

#include "Bus.h"
#include "FlagArithmetic.h"

namespace ops {

// ADD A,src   0010 0100 / 0101 / 011i / 1rrr   2,2,1,1 bytes  1 cycle
template <class Bus, int K>
void AddA(Core& c, uint8_t op)
{
    uint8_t src = SourceOperand<Bus, K>(c, op);
    AluResult r = Add8(c.direct[sfr::ACC], src, 0);
    SetArithFlags(c, r.flags);
    Bus::WriteAcc(c, r.value);
}

// ADDC A,src  0011 0100 / 0101 / 011i / 1rrr   2,2,1,1 bytes  1 cycle
template <class Bus, int K>
void AddcA(Core& c, uint8_t op)
{
    uint8_t src = SourceOperand<Bus, K>(c, op);
    AluResult r = Add8(c.direct[sfr::ACC], src, Carry(c) ? 1 : 0);
    SetArithFlags(c, r.flags);
    Bus::WriteAcc(c, r.value);
}

// SUBB A,src  1001 0100 / 0101 / 011i / 1rrr   2,2,1,1 bytes  1 cycle
template <class Bus, int K>
void SubbA(Core& c, uint8_t op)
{
    uint8_t src = SourceOperand<Bus, K>(c, op);
    AluResult r = Sub8(c.direct[sfr::ACC], src, Carry(c) ? 1 : 0);
    SetArithFlags(c, r.flags);
    Bus::WriteAcc(c, r.value);
}

// INC A  0000 0100  1 byte 1 cycle
template <class Bus>
void IncA(Core& c, uint8_t)
{
    Bus::WriteAcc(c, uint8_t(c.direct[sfr::ACC] + 1));
}

// DEC A  0001 0100  1 byte 1 cycle
template <class Bus>
void DecA(Core& c, uint8_t)
{
    Bus::WriteAcc(c, uint8_t(c.direct[sfr::ACC] - 1));
}

// INC direct  0000 0101  2 bytes 1 cycle;  DEC direct  0001 0101
template <class Bus, int Delta>
void StepDirect(Core& c, uint8_t)
{
    uint8_t a = Bus::Fetch(c, 1);
    Bus::WriteData(c, a, uint8_t(c.direct[a] + Delta));
}

// INC @Ri  0000 011i;  DEC @Ri  0001 011i  1 byte 1 cycle
template <class Bus, int Delta>
void StepIndirect(Core& c, uint8_t op)
{
    uint8_t a = c.Reg(op & 1);
    Bus::WriteIndirect(c, a, uint8_t(IndirectRef(c, a) + Delta));
}

// INC Rn  0000 1rrr;  DEC Rn  0001 1rrr  1 byte 1 cycle
template <class Bus, int Delta>
void StepRegister(Core& c, uint8_t op)
{
    uint8_t a = RegAddress(c, op);
    Bus::WriteData(c, a, uint8_t(c.direct[a] + Delta));
}

// INC DPTR  1010 0011  1 byte 2 cycles
template <class Bus>
void IncDptr(Core& c, uint8_t)
{
    uint8_t lo = uint8_t(c.direct[sfr::DPL] + 1);
    Bus::WriteData(c, sfr::DPL, lo);
    if (lo == 0)
        Bus::WriteData(c, sfr::DPH, uint8_t(c.direct[sfr::DPH] + 1));
}

// MUL AB  1010 0100  1 byte 4 cycles
template <class Bus>
void MulAB(Core& c, uint8_t)
{
    unsigned product = unsigned(c.direct[sfr::ACC]) * c.direct[sfr::B];
    SetArithFlags(c, product > 0xFF ? psw::OV : 0, psw::CY | psw::OV);
    Bus::WriteData(c, sfr::B, uint8_t(product >> 8));
    Bus::WriteAcc(c, uint8_t(product));
}

// DIV AB  1000 0100  1 byte 4 cycles
template <class Bus>
void DivAB(Core& c, uint8_t)
{
    uint8_t divisor = Bus::ReadData(c, sfr::B);
    if (divisor == 0) {
        SetArithFlags(c, psw::OV, psw::CY | psw::OV);
        return;
    }
    uint8_t a = c.direct[sfr::ACC];
    SetArithFlags(c, 0, psw::CY | psw::OV);
    Bus::WriteData(c, sfr::B, uint8_t(a % divisor));
    Bus::WriteAcc(c, uint8_t(a / divisor));
}

// DA A  1101 0100  1 byte 1 cycle
template <class Bus>
void DaA(Core& c, uint8_t)
{
    AluResult r = DecimalAdjust(c.direct[sfr::ACC], c.direct[sfr::PSW]);
    SetArithFlags(c, r.flags, psw::CY);
    Bus::WriteAcc(c, r.value);
}

}  // namespace ops

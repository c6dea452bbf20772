// Data transfer: MOV, MOVC, MOVX, PUSH, POP, XCH, XCHD.
#pragma once

#include "core/Bus.h"

namespace ops {

// MOV A,src  0111 0100 (#data) / 1110 0101 / 1110 011i / 1110 1rrr   1 cycle
template <class Bus, int K> STEP_INLINE void MovA(Core& c, uint8_t op)
{
    Bus::WriteAcc(c, SourceOperand<Bus, K>(c, op));
}

// MOV Rn,#data  0111 1rrr  2 bytes 1 cycle
template <class Bus> STEP_INLINE void MovRegImm(Core& c, uint8_t op)
{
    Bus::WriteData(c, RegAddress(c, op), Bus::Fetch(c, 1));
}

// MOV Rn,A  1111 1rrr  1 byte 1 cycle
template <class Bus> STEP_INLINE void MovRegA(Core& c, uint8_t op)
{
    Bus::WriteData(c, RegAddress(c, op), Bus::ReadAcc(c));
}

// MOV Rn,direct  1010 1rrr  2 bytes 2 cycles
template <class Bus> STEP_INLINE void MovRegDirect(Core& c, uint8_t op)
{
    uint8_t v = Bus::ReadData(c, Bus::Fetch(c, 1));
    Bus::WriteData(c, RegAddress(c, op), v);
}

// MOV @Ri,#data  0111 011i  2 bytes 1 cycle
template <class Bus> STEP_INLINE void MovIndImm(Core& c, uint8_t op)
{
    Bus::WriteIndirect(c, c.Reg(op & 1), Bus::Fetch(c, 1));
}

// MOV @Ri,A  1111 011i  1 byte 1 cycle
template <class Bus> STEP_INLINE void MovIndA(Core& c, uint8_t op)
{
    Bus::WriteIndirect(c, c.Reg(op & 1), Bus::ReadAcc(c));
}

// MOV @Ri,direct  1010 011i  2 bytes 2 cycles
template <class Bus> STEP_INLINE void MovIndDirect(Core& c, uint8_t op)
{
    uint8_t v = Bus::ReadData(c, Bus::Fetch(c, 1));
    Bus::WriteIndirect(c, c.Reg(op & 1), v);
}

// MOV direct,A  1111 0101  2 bytes 1 cycle
template <class Bus> STEP_INLINE void MovDirectA(Core& c, uint8_t)
{
    uint8_t a = Bus::Fetch(c, 1);
    Bus::WriteData(c, a, Bus::ReadAcc(c));
}

// MOV direct,#data  0111 0101  3 bytes 2 cycles
template <class Bus> STEP_INLINE void MovDirectImm(Core& c, uint8_t)
{
    uint8_t a = Bus::Fetch(c, 1);
    Bus::WriteData(c, a, Bus::Fetch(c, 2));
}

// MOV direct,Rn  1000 1rrr  2 bytes 2 cycles;  MOV direct,@Ri  1000 011i
template <class Bus, int K> STEP_INLINE void MovDirectSrc(Core& c, uint8_t op)
{
    uint8_t a = Bus::Fetch(c, 1);
    Bus::WriteData(c, a, SourceOperand<Bus, K>(c, op));
}

// MOV direct,direct  1000 0101 src dst  3 bytes 2 cycles
template <class Bus> STEP_INLINE void MovDirectDirect(Core& c, uint8_t)
{
    uint8_t src = Bus::Fetch(c, 1);
    uint8_t dst = Bus::Fetch(c, 2);
    Bus::WriteData(c, dst, Bus::ReadData(c, src));
}

// MOV DPTR,#data16  1001 0000  3 bytes 2 cycles
template <class Bus> STEP_INLINE void MovDptr(Core& c, uint8_t)
{
    uint8_t hi = Bus::Fetch(c, 1);
    uint8_t lo = Bus::Fetch(c, 2);
    Bus::WriteSfr(c, sfr::DPH, hi);
    Bus::WriteSfr(c, sfr::DPL, lo);
}

// MOVC A,@A+DPTR  1001 0011  1 byte 2 cycles
template <class Bus> STEP_INLINE void MovcDptr(Core& c, uint8_t)
{
    uint8_t lo = Bus::ReadData(c, sfr::DPL);
    uint8_t hi = Bus::ReadData(c, sfr::DPH);
    uint16_t a = uint16_t((hi << 8 | lo) + c.direct[sfr::ACC]);
    Bus::WriteAcc(c, Bus::ReadCode(c, a));
}

// MOVC A,@A+PC  1000 0011  1 byte 2 cycles (PC of the following instruction)
template <class Bus> STEP_INLINE void MovcPc(Core& c, uint8_t)
{
    uint16_t a = uint16_t(c.pc + c.direct[sfr::ACC]);
    Bus::WriteAcc(c, Bus::ReadCode(c, a));
}

STEP_INLINE uint16_t PagedAddress(Core& c, uint8_t op)
{
    return uint16_t(c.direct[sfr::P2] << 8 | c.Reg(op & 1));
}

// MOVX A,@DPTR  1110 0000;  MOVX A,@Ri  1110 001i   1 byte 2 cycles
template <class Bus> STEP_INLINE void MovxADptr(Core& c, uint8_t)
{
    Bus::WriteAcc(c, Bus::ReadX(c, Dptr(c)));
}
template <class Bus> STEP_INLINE void MovxAInd(Core& c, uint8_t op)
{
    Bus::WriteAcc(c, Bus::ReadX(c, PagedAddress(c, op)));
}

// MOVX @DPTR,A  1111 0000;  MOVX @Ri,A  1111 001i   1 byte 2 cycles
template <class Bus> STEP_INLINE void MovxDptrA(Core& c, uint8_t)
{
    Bus::WriteX(c, Dptr(c), c.direct[sfr::ACC]);
}
template <class Bus> STEP_INLINE void MovxIndA(Core& c, uint8_t op)
{
    Bus::WriteX(c, PagedAddress(c, op), c.direct[sfr::ACC]);
}

// PUSH direct  1100 0000  2 bytes 2 cycles. SP is incremented before the
// operand is read, so PUSH SP stores the incremented value.
template <class Bus> STEP_INLINE void PushDirect(Core& c, uint8_t)
{
    uint8_t a = Bus::Fetch(c, 1);
    uint8_t sp = uint8_t(c.direct[sfr::SP] + 1);
    c.direct[sfr::SP] = sp;
    if (sp == 0)
        c.ReportStackOverflow();
    Bus::WriteIndirect(c, sp, Bus::ReadData(c, a));
    c.NotePush();
}

// POP direct  1101 0000  2 bytes 2 cycles
template <class Bus> STEP_INLINE void PopDirect(Core& c, uint8_t)
{
    uint8_t a = Bus::Fetch(c, 1);
    uint8_t v = IndirectRef(c, c.direct[sfr::SP]);
    uint8_t sp = uint8_t(c.direct[sfr::SP] - 1);
    c.direct[sfr::SP] = sp;
    if (sp == 0)
        c.ReportStackOverflow();
    Bus::WriteData(c, a, v);
    c.NotePop();
}

// XCH A,direct  1100 0101  2 bytes 1 cycle
template <class Bus> STEP_INLINE void XchDirect(Core& c, uint8_t)
{
    uint8_t a = Bus::Fetch(c, 1);
    uint8_t acc = c.direct[sfr::ACC];
    uint8_t v = c.direct[a];
    Bus::WriteAcc(c, v);
    Bus::WriteData(c, a, acc);
}

// XCH A,Rn  1100 1rrr  1 byte 1 cycle
template <class Bus> STEP_INLINE void XchReg(Core& c, uint8_t op)
{
    uint8_t a = RegAddress(c, op);
    uint8_t acc = c.direct[sfr::ACC];
    uint8_t v = c.direct[a];
    Bus::WriteAcc(c, v);
    Bus::WriteData(c, a, acc);
}

// XCH A,@Ri  1100 011i  1 byte 1 cycle
template <class Bus> STEP_INLINE void XchInd(Core& c, uint8_t op)
{
    uint8_t a = c.Reg(op & 1);
    uint8_t acc = c.direct[sfr::ACC];
    uint8_t v = Bus::ReadIndirect(c, a);
    Bus::WriteAcc(c, v);
    Bus::WriteIndirect(c, a, acc);
}

// XCHD A,@Ri  1101 011i  1 byte 1 cycle
template <class Bus> STEP_INLINE void Xchd(Core& c, uint8_t op)
{
    uint8_t a = c.Reg(op & 1);
    uint8_t acc = c.direct[sfr::ACC];
    uint8_t v = IndirectRef(c, a);
    Bus::WriteAcc(c, uint8_t((acc & 0xF0) | (v & 0x0F)));
    Bus::WriteIndirect(c, a, uint8_t((v & 0xF0) | (acc & 0x0F)));
}

}  // namespace ops

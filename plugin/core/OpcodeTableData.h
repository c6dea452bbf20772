// The decode table in its constant form, for the translation units that
// dispatch on it: the executor inlines the handlers through it.
#pragma once

#include <array>

#include "core/GuardedBus.h"
#include "core/InstrArithmetic.h"
#include "core/InstrBit.h"
#include "core/InstrBranch.h"
#include "core/InstrLogic.h"
#include "core/InstrTransfer.h"
#include "core/OpcodeTable.h"

namespace opcode_table {

using namespace ops;

template <class B> struct TableBuilder {
    std::array<OpcodeInfo, 256> t{};

    constexpr void Set(int op, int length, int cycles, InstructionHandler h, const char* text)
    {
        t[op] = OpcodeInfo{uint8_t(length), uint8_t(cycles), h, nullptr, text};
    }
    // The four forms of an accumulator instruction at base+4 (#data), +5
    // (direct), +6..+7 (@Ri) and +8..+F (Rn).
    template <template <class, int> class Op>
    constexpr void AccumulatorForms(int base, const char* imm, const char* dir, const char* ind, const char* reg)
    {
        Set(base + 4, 2, 1, &Op<B, OK_IMM>::Run, imm);
        Set(base + 5, 2, 1, &Op<B, OK_DIR>::Run, dir);
        for (int i = 6; i < 8; ++i)
            Set(base + i, 1, 1, &Op<B, OK_IND>::Run, ind);
        for (int i = 8; i < 16; ++i)
            Set(base + i, 1, 1, &Op<B, OK_REG>::Run, reg);
    }
    constexpr void Registers(int base, int length, int cycles, InstructionHandler h, const char* text)
    {
        for (int i = 0; i < 8; ++i)
            Set(base + i, length, cycles, h, text);
    }
    constexpr void Indirect(int base, int length, int cycles, InstructionHandler h, const char* text)
    {
        for (int i = 0; i < 2; ++i)
            Set(base + i, length, cycles, h, text);
    }
};

// Adapters so that AccumulatorForms can take the operand kind as a parameter.
template <class Bus, int K> struct AddForm {
    STEP_INLINE static void Run(Core& c, uint8_t op) { AddA<Bus, K>(c, op); }
};
template <class Bus, int K> struct AddcForm {
    STEP_INLINE static void Run(Core& c, uint8_t op) { AddcA<Bus, K>(c, op); }
};
template <class Bus, int K> struct SubbForm {
    STEP_INLINE static void Run(Core& c, uint8_t op) { SubbA<Bus, K>(c, op); }
};
template <class Bus, int K> struct OrlForm {
    STEP_INLINE static void Run(Core& c, uint8_t op) { LogicA<Bus, OrOp, K>(c, op); }
};
template <class Bus, int K> struct AnlForm {
    STEP_INLINE static void Run(Core& c, uint8_t op) { LogicA<Bus, AndOp, K>(c, op); }
};
template <class Bus, int K> struct XrlForm {
    STEP_INLINE static void Run(Core& c, uint8_t op) { LogicA<Bus, XorOp, K>(c, op); }
};

// A5H  reserved  1 byte: a built-in stop that leaves pc on the A5H byte.
// The program has ended there: a frame still on the serial line is finished
// at once, so that its byte reaches the listener.
template <class B> void Halt(Core& c, uint8_t)
{
    c.pc = c.opcodeAddress;
    c.stepEvents |= SE_HALT;
    if (c.txBusy) {
        c.TransmissionDone();
        c.UpdateSerialClocks();
    }
}

template <class B> constexpr std::array<OpcodeInfo, 256> BuildForBus()
{
    TableBuilder<B> b;
    // Row 0x
    b.Set(0x00, 1, 1, &Nop<B>, "nop");
    b.Set(0x02, 3, 2, &Ljmp<B>, "ljmp %1L");
    b.Set(0x03, 1, 1, &RrA<B>, "rr   a");
    b.Set(0x04, 1, 1, &IncA<B>, "inc  a");
    b.Set(0x05, 2, 1, &StepDirect<B, 1>, "inc  %1d");
    b.Indirect(0x06, 1, 1, &StepIndirect<B, 1>, "inc  @r%I");
    b.Registers(0x08, 1, 1, &StepRegister<B, 1>, "inc  r%N");
    // Row 1x
    b.Set(0x10, 3, 2, &Jbc<B>, "jbc  %1b,%2R");
    b.Set(0x12, 3, 2, &Lcall<B>, "lcall %1L");
    b.Set(0x13, 1, 1, &RrcA<B>, "rrc  a");
    b.Set(0x14, 1, 1, &DecA<B>, "dec  a");
    b.Set(0x15, 2, 1, &StepDirect<B, -1>, "dec  %1d");
    b.Indirect(0x16, 1, 1, &StepIndirect<B, -1>, "dec  @r%I");
    b.Registers(0x18, 1, 1, &StepRegister<B, -1>, "dec  r%N");
    // Row 2x
    b.Set(0x20, 3, 2, &JumpBit<B, true>, "jb   %1b,%2R");
    b.Set(0x22, 1, 2, &Ret<B>, "ret");
    b.Set(0x23, 1, 1, &RlA<B>, "rl   a");
    b.template AccumulatorForms<AddForm>(0x20, "add  a,#%1h", "add  a,%1d", "add  a,@r%I", "add  a,r%N");
    // Row 3x
    b.Set(0x30, 3, 2, &JumpBit<B, false>, "jnb  %1b,%2R");
    b.Set(0x32, 1, 2, &Reti<B>, "reti");
    b.Set(0x33, 1, 1, &RlcA<B>, "rlc  a");
    b.template AccumulatorForms<AddcForm>(0x30, "addc a,#%1h", "addc a,%1d", "addc a,@r%I", "addc a,r%N");
    // Row 4x
    b.Set(0x40, 2, 2, &JumpIf<B, COND_C>, "jc   %1R");
    b.Set(0x42, 2, 1, &LogicDirectA<B, OrOp>, "orl  %1d,a");
    b.Set(0x43, 3, 2, &LogicDirectImm<B, OrOp>, "orl  %1d,#%2x");
    b.template AccumulatorForms<OrlForm>(0x40, "orl  a,#%1x", "orl  a,%1d", "orl  a,@r%I", "orl  a,r%N");
    // Row 5x
    b.Set(0x50, 2, 2, &JumpIf<B, COND_NC>, "jnc  %1R");
    b.Set(0x52, 2, 1, &LogicDirectA<B, AndOp>, "anl  %1d,A");
    b.Set(0x53, 3, 2, &LogicDirectImm<B, AndOp>, "anl  %1n,#%2x");
    b.template AccumulatorForms<AnlForm>(0x50, "anl  a,#%1x", "anl  a,%1d", "anl  a,@r%I", "anl  a,r%N");
    // Row 6x
    b.Set(0x60, 2, 2, &JumpIf<B, COND_Z>, "jz   %1R");
    b.Set(0x62, 2, 1, &LogicDirectA<B, XorOp>, "xrl  %1d,a");
    b.Set(0x63, 3, 2, &LogicDirectImm<B, XorOp>, "xrl  %1d,#%2x");
    b.template AccumulatorForms<XrlForm>(0x60, "xrl  a,#%1x", "xrl  a,%1d", "xrl  a,@r%I", "xrl  a,r%N");
    // Row 7x
    b.Set(0x70, 2, 2, &JumpIf<B, COND_NZ>, "jnz  %1R");
    b.Set(0x72, 2, 2, &OrlC<B, false>, "orl  C,%1b");
    b.Set(0x73, 1, 2, &JmpIndirect<B>, "jmp  @a+dptr");
    b.Set(0x74, 2, 1, &MovA<B, OK_IMM>, "mov  a,#%1h");
    b.Set(0x75, 3, 2, &MovDirectImm<B>, "mov  %1d,#%2h");
    b.Indirect(0x76, 2, 1, &MovIndImm<B>, "mov  @r%I,#%1h");
    b.Registers(0x78, 2, 1, &MovRegImm<B>, "mov  r%N,#%1h");
    // Row 8x
    b.Set(0x80, 2, 2, &Sjmp<B>, "sjmp %1R");
    b.Set(0x82, 2, 2, &AnlC<B, false>, "anl  C,%1b");
    b.Set(0x83, 1, 2, &MovcPc<B>, "movc a,@a+pc");
    b.Set(0x84, 1, 4, &DivAB<B>, "div  ab");
    b.Set(0x85, 3, 2, &MovDirectDirect<B>, "mov  %2d,%1d");
    b.Indirect(0x86, 2, 2, &MovDirectSrc<B, OK_IND>, "mov  %1d,@r%I");
    b.Registers(0x88, 2, 2, &MovDirectSrc<B, OK_REG>, "mov  %1d,r%N");
    // Row 9x
    b.Set(0x90, 3, 2, &MovDptr<B>, "mov  dptr,#%1W");
    b.Set(0x92, 2, 2, &MovBitC<B>, "mov  %1b,C");
    b.Set(0x93, 1, 2, &MovcDptr<B>, "movc a,@a+dptr");
    b.template AccumulatorForms<SubbForm>(0x90, "subb  a,#%1h", "subb a,%1d", "subb a,@r%I", "subb a,r%N");
    // Row Ax
    b.Set(0xA0, 2, 2, &OrlC<B, true>, "orl  C,/%1h");
    b.Set(0xA2, 2, 1, &MovCBit<B>, "mov  C,%1b");
    b.Set(0xA3, 1, 2, &IncDptr<B>, "inc  dptr");
    b.Set(0xA4, 1, 4, &MulAB<B>, "mul  ab");
    b.Set(0xA5, 1, 0, &Halt<B>, "DB A5H");
    b.Indirect(0xA6, 2, 2, &MovIndDirect<B>, "mov  @r%I,%1d");
    b.Registers(0xA8, 2, 2, &MovRegDirect<B>, "mov  r%N,%1d");
    // Row Bx
    b.Set(0xB0, 2, 2, &AnlC<B, true>, "anl  C,/%1h");
    b.Set(0xB2, 2, 1, &CplBit<B>, "cpl  %1b");
    b.Set(0xB3, 1, 1, &CplC<B>, "cpl  C");
    b.Set(0xB4, 3, 2, &CjneAImm<B>, "cjne a,#%1h,%2r");
    b.Set(0xB5, 3, 2, &CjneADirect<B>, "cjne a,%1d,%2r");
    b.Indirect(0xB6, 3, 2, &CjneImm<B, OK_IND>, "cjne @r%I,#%1h,%2r");
    b.Registers(0xB8, 3, 2, &CjneImm<B, OK_REG>, "cjne r%N,#%1h,%2r");
    // Row Cx
    b.Set(0xC0, 2, 2, &PushDirect<B>, "push  %1d");
    b.Set(0xC2, 2, 1, &ClrBit<B>, "clr  %1b");
    b.Set(0xC3, 1, 1, &ClrC<B>, "clr  C");
    b.Set(0xC4, 1, 1, &SwapA<B>, "swap a");
    b.Set(0xC5, 2, 1, &XchDirect<B>, "xch  a,%1d");
    b.Indirect(0xC6, 1, 1, &XchInd<B>, "xch  a,@r%I");
    b.Registers(0xC8, 1, 1, &XchReg<B>, "xch  a,r%N");
    // Row Dx
    b.Set(0xD0, 2, 2, &PopDirect<B>, "pop  %1d");
    b.Set(0xD2, 2, 1, &SetbBit<B>, "setb %1b");
    b.Set(0xD3, 1, 1, &SetbC<B>, "setb C");
    b.Set(0xD4, 1, 1, &DaA<B>, "da   a");
    b.Set(0xD5, 3, 2, &DjnzDirect<B>, "djnz %1d,%2R");
    b.Indirect(0xD6, 1, 1, &Xchd<B>, "xchd a,@r%I");
    b.Registers(0xD8, 2, 2, &DjnzReg<B>, "djnz r%N,%1R");
    // Row Ex
    b.Set(0xE0, 1, 2, &MovxADptr<B>, "movx a,@dptr");
    b.Indirect(0xE2, 1, 2, &MovxAInd<B>, "movx a,@r%I");
    b.Set(0xE4, 1, 1, &ClrA<B>, "clr  a");
    b.Set(0xE5, 2, 1, &MovA<B, OK_DIR>, "mov  a,%1d");
    b.Indirect(0xE6, 1, 1, &MovA<B, OK_IND>, "mov  a,@r%I");
    b.Registers(0xE8, 1, 1, &MovA<B, OK_REG>, "mov  a,r%N");
    // Row Fx
    b.Set(0xF0, 1, 2, &MovxDptrA<B>, "movx @dptr,a");
    b.Indirect(0xF2, 1, 2, &MovxIndA<B>, "movx @r%I,a");
    b.Set(0xF4, 1, 1, &CplA<B>, "cpl  a");
    b.Set(0xF5, 2, 1, &MovDirectA<B>, "mov  %1d,a");
    b.Indirect(0xF6, 1, 1, &MovIndA<B>, "mov  @r%I,a");
    b.Registers(0xF8, 1, 1, &MovRegA<B>, "mov  r%N,a");
    // AJMP and ACALL in every 2 KB page position.
    for (int page = 0; page < 8; ++page) {
        b.Set(page << 5 | 0x01, 2, 2, &Ajmp<B>, "ajmp %1A");
        b.Set(page << 5 | 0x11, 2, 2, &Acall<B>, "acall %1A");
    }
    return b.t;
}

constexpr std::array<OpcodeInfo, 256> BuildTable()
{
    std::array<OpcodeInfo, 256> table = BuildForBus<PlainBus>();
    const std::array<OpcodeInfo, 256> guarded = BuildForBus<GuardedBus>();
    for (int op = 0; op < 256; ++op)
        table[op].guarded = guarded[op].plain;
    return table;
}

inline constexpr std::array<OpcodeInfo, 256> kTable = BuildTable();

constexpr bool Complete()
{
    for (int op = 0; op < 256; ++op) {
        const OpcodeInfo& e = kTable[op];
        if (e.text == nullptr || e.length < 1 || e.length > 3)
            return false;
        if (op != kStopOpcode && e.cycles == 0)
            return false;
    }
    return true;
}
static_assert(Complete(), "every opcode needs a length, a text and its cycles");

}  // namespace opcode_table

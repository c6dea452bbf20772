// The step of every opcode, for the plain and for the guarded step: the
// handler of the table's column for that bus in line, the opcode's length
// and cycles as constants, then the end of the instruction. The executor
// jumps into it as a tail call, so a step has no frame of its own.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "core/OpcodeTableData.h"
#include "core/StepEnd.h"

template <InstructionHandler OpcodeInfo::*Column> struct OpcodeSteps {
    template <int N> struct FastStep {
        static int32_t Run(CControllerCore& c, uint16_t at)
        {
            constexpr InstructionHandler handler = opcode_table::kTable[N].*Column;
            c.opcodeAddress = at;
            c.pc = uint16_t(at + opcode_table::kTable[N].length);
            handler(c, uint8_t(N));
            return EndInstruction<opcode_table::kTable[N].cycles>(c);
        }
    };

    // FastStep<0>::Run ... FastStep<255>::Run, indexed by the opcode.
    template <size_t... I> static constexpr std::array<StepFunction, 256> Make(std::index_sequence<I...>)
    {
        return {&FastStep<int(I)>::Run...};
    }
    static constexpr std::array<StepFunction, 256> Table() { return Make(std::make_index_sequence<256>{}); }
};

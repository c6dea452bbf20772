// The one decode table of the controller: it drives the executor, the
// disassembler and the instruction lengths.
#pragma once

#include <cstdint>

class CControllerCore;

using InstructionHandler = void (*)(CControllerCore&, uint8_t opcode);

struct OpcodeInfo {
    uint8_t length;  // bytes, 1 to 3
    uint8_t cycles;  // machine cycles, 1, 2 or 4
    InstructionHandler plain;
    InstructionHandler guarded;  // the same instruction through the access checks
    // Text form: literal characters and operand tokens "%<i><k>", where <i>
    // is the byte offset of the operand (1 or 2) and <k> its kind:
    //   d direct (symbol, SFR name or "%2.2XH")   n direct, never a symbol
    //   b bit name                                 h "%2.2XH"   x "%2.2X"
    //   L 16-bit code label (bytes i, i+1)         A 11-bit code label
    //   R relative code label                      r relative "%4.4XH"
    //   W 16-bit immediate "%4.4XH"
    // and "%N" (register number, opcode AND 7), "%I" (opcode AND 1).
    const char* text;
};

extern const OpcodeInfo kOpcodes[256];

constexpr uint8_t kStopOpcode = 0xA5;

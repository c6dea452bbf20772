/*
 * Copies the constexpr decode table into the array kOpcodes, in 32 rows of eight, so that code
 * including only OpcodeTable.h can look up an opcode without pulling in the instruction handlers.
 */
#include "core/OpcodeTableData.h"

using opcode_table::kTable;

const OpcodeInfo kOpcodes[256] = {
#define ROW(n)                                                                                                         \
    kTable[n], kTable[n + 1], kTable[n + 2], kTable[n + 3], kTable[n + 4], kTable[n + 5], kTable[n + 6], kTable[n + 7]
    ROW(0x00), ROW(0x08), ROW(0x10), ROW(0x18), ROW(0x20), ROW(0x28), ROW(0x30), ROW(0x38),
    ROW(0x40), ROW(0x48), ROW(0x50), ROW(0x58), ROW(0x60), ROW(0x68), ROW(0x70), ROW(0x78),
    ROW(0x80), ROW(0x88), ROW(0x90), ROW(0x98), ROW(0xA0), ROW(0xA8), ROW(0xB0), ROW(0xB8),
    ROW(0xC0), ROW(0xC8), ROW(0xD0), ROW(0xD8), ROW(0xE0), ROW(0xE8), ROW(0xF0), ROW(0xF8),
#undef ROW
};

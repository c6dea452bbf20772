// The processor's register table as a front end shows it: each entry's
// name, its format (from the entry's kind) and its value as text ("0x1F",
// "0x0042", "00000001B"). The registers window, the batch mode's "regs" and
// an editor's Registers scope all read it through here.
//
// Reading walks GetRegister(0), GetRegister(-1)...; only while no run is
// going on (the worker owns the processor then).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Processor.h"

enum class RegisterFormat {
    Byte,          // "0x%02X"
    Word,          // "0x%04X", host byte order
    Long,          // "0x%08X", host byte order
    WordLowFirst,  // "0x%02X%02X" of bytes 1, 0
    LongLowFirst,  // "0x%02X%02X%02X%02X" of bytes 3..0
    Bits8,         // eight '0'/'1' and "B"
    Bits16,
    Bits32,
    Unknown,  // "xxxERROR"
};

RegisterFormat FormatOfRegisterKind(int32_t kind);
// Bytes the format covers (1, 2 or 4; 0 for Unknown).
int RegisterFormatSize(RegisterFormat format);
// value points at the register's bytes (bank offset already applied).
std::string FormatRegisterValue(RegisterFormat format, const uint8_t* value);

struct RegisterRow {
    std::string name;
    RegisterFormat format = RegisterFormat::Unknown;
    uint8_t* value = nullptr;  // the processor's own bytes of the register
    std::string text;
};

std::vector<RegisterRow> ReadRegisterTable(CProcessor& processor);

// The processor's register table as a front end shows it: each entry's
// name, its format (from the entry's kind) and its value as text ("0x1F",
// "0x0042", "00000001B"). The registers window, the batch mode's "regs" and
// an editor's Registers scope all read it through here.
//
// Reading walks GetRegister(0), GetRegister(-1)...; only while no run is
// going on (the worker owns the processor then). Writing a register back
// from text is here too, so every front end takes the same literals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/PlainText.h"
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

// The forms a register value is typed in: decimal digits, "0x" and
// hexadecimal digits, or binary digits and "B" (letters in either case).
inline constexpr unsigned kRegisterForms = kNumberDecimal | kNumberHexPrefix | kNumberBinarySuffix;

// The processor's register list, walked once: each entry with its format
// and whether it moves with the register bank. Values are read and written
// at the bank in force at that moment, so the list stays right when the
// program switches banks. The list must not change while the table is used;
// the processor is passed in by callers that hold it stopped.
class RegisterTable {
public:
    RegisterTable() = default;
    explicit RegisterTable(CProcessor& processor);

    int Count() const { return int(rows_.size()); }
    // The entry's name as the processor gives it (a flag view starts with a
    // blank); empty for a row that does not exist.
    std::string Name(int row) const;
    RegisterFormat Format(int row) const;
    // The register's bytes at the bank in force; null for a row that does
    // not exist.
    uint8_t* Bytes(CProcessor& processor, int row) const;
    std::string Text(CProcessor& processor, int row) const;
    // Writes the register of row from a typed literal (kRegisterForms) when
    // the value fits its width. False when nothing was written; reason then
    // says why.
    bool Write(CProcessor& processor, int row, const std::string& text, std::string* reason = nullptr) const;

private:
    struct Row {
        RegisterEntry* entry;
        RegisterFormat format;
    };
    std::vector<Row> rows_;
};

// Every row with its value text, at the bank in force.
std::vector<RegisterRow> ReadRegisterTable(CProcessor& processor);

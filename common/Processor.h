// The contract between the debugger host and a processor plug-in.
//
// Both deliverables are built separately and meet only through this header:
// the host calls the plug-in through the vtable of CProcessor (whose order is
// therefore fixed for good) and the plug-in calls back into the functions the
// host executable exports. Nothing here may depend on Qt or on one plug-in.
#pragma once

#include <cstdint>

// Memory spaces. Operations accept the number or the letter (either case,
// unless an operation says otherwise).
enum MemorySpace : int32_t {
    MS_CODE = 0,
    MS_XDATA = 1,
    MS_DATA = 2,
    MS_IDATA = 3,
    MS_BIT = 4,
    MS_NUMBER = 5,  // object-file symbol space for plain numbers; no memory behind it
    MS_PDATA = 8,
};

// Per-address code-point flags, exchanged in the high byte of a 16-bit value.
enum CodePointFlags : int32_t {
    CPF_BREAK = 0x0100,
    CPF_READ = 0x0200,
    CPF_WRITE = 0x0400,
    CPF_TEMP = 0x0800,
    CPF_DISABLED = 0x1000,
    CPF_TRACE = 0x2000,
    CPF_MEASURE = 0x4000,
    CPF_STIMULATE = 0x8000,
};

// Register-table entry kinds.
enum RegisterKind : int32_t {
    RK_BYTE = 1,
    RK_WORD_HOST_ORDER = 2,    // 16-bit value in the host's byte order
    RK_LONG_HOST_ORDER = 4,    // 32-bit value in the host's byte order
    RK_WORD_LOW_FIRST = 8,     // 16-bit value as two bytes, low byte first
    RK_LONG_LOW_FIRST = 0x10,  // 32-bit value as four bytes, lowest first
    RK_FLAG_BITS = 0x100,      // one byte shown as its eight flag bits
    RK_FLAG_BITS16 = 0x200,    // 16 flag bits, host byte order
    RK_FLAG_BITS32 = 0x400,    // 32 flag bits, host byte order
};

constexpr int32_t REG_BANK_RELATIVE = 0x8000;

struct RegisterEntry {
    int32_t reserved;
    char name[12];
    int32_t kind;
    int32_t bankRelative;  // REG_BANK_RELATIVE: add GetRegisterBankOffset() first
    uint8_t* value;
};

struct CodePointEntry {
    int32_t reserved;
    int32_t address;
    int32_t flags;
    int32_t space;  // 'c', 'x', 'i' or 'd'
};

struct MemoryRange {
    int32_t space;  // 'C', 'X', 'I'; 'D' for the marker entry
    int32_t first;
    int32_t last;    // inclusive
    int32_t origin;  // 1 entered or default, 0 the marker
};

struct RunStatistics {
    int32_t hostWord0;
    int32_t hostWord1;
    int32_t address;  // the measure point
    uint32_t count;
    uint32_t total;
    uint32_t minimum;
    uint32_t maximum;
    // The 64-bit sum of the passes, beside the 32-bit total kept for older
    // hosts: without a breakpoint before it, each pass counts from the run's
    // start, and a few passes outgrow 32 bits.
    uint32_t reserved;
    uint64_t total64;
};

// The part of the host's C type descriptor that a plug-in may read and write
// (the dereference of pointer variables). The host's descriptor class derives
// from this record, so the plug-in never depends on anything beyond it.
enum TypeKind : int32_t {
    TK_LIST = 0x20,
    TK_POINTER = 0x21,
    TK_ARRAY = 0x22,
    TK_FUNCTION = 0x23,
    TK_TYPENAME = 0x24,
    TK_STRUCT = 0x25,
    TK_BITFIELD = 0x26,
    TK_SPACED_POINTER = 0x27,
    TK_GENERIC_POINTER = 0x28,
};

struct TypeDescriptorFields {
    int32_t kind = 0;     // class character for pointers: '!', '\'' or '('
    int32_t size = 0;     // pointer size (bytes for '\'', bits for '(')
    int32_t count = 0;    // encoding flag of '(' pointers
    uint16_t offset = 0;  // memory type of the target
};

class CProcessor {
public:
    virtual const char* GetName() = 0;
    virtual int32_t Init(intptr_t owner, int32_t language) = 0;
    virtual int32_t Reset() = 0;
    virtual int32_t ReadPointer(uint32_t* address, uint32_t* value, TypeDescriptorFields* type, int32_t space,
                                int32_t* targetSpace) = 0;
    virtual int32_t Disassemble(uint32_t address, char* text, int32_t symbolic) = 0;
    virtual int32_t Execute() = 0;
    virtual void SetPC(uint32_t address) = 0;
    virtual uint32_t GetPC() = 0;
    virtual uint32_t GetStartAddress() = 0;
    virtual int32_t GetSpaceLimit(int32_t space) = 0;
    virtual int32_t IsLittleEndian() = 0;
    virtual int32_t IsAddressAvailable(uint32_t address, int32_t space) = 0;
    virtual int32_t AddMemoryRange(int32_t space, uint32_t first, uint32_t last) = 0;
    virtual int32_t RemoveMemoryRange(int32_t index, int32_t space) = 0;
    virtual int32_t GetMemoryRange(MemoryRange* range, int32_t index) = 0;
    virtual uint32_t MapAddress(uint32_t address, int32_t space) = 0;
    virtual RegisterEntry* GetRegister(int32_t index) = 0;
    virtual int32_t GetRegisterBankOffset(int32_t ignored) = 0;
    virtual int32_t SetCodePoint(uint32_t address, int32_t flags, int32_t space) = 0;
    virtual int32_t ClearCodePoint(uint32_t address, int32_t space) = 0;
    virtual int32_t GetCodePointFlags(uint32_t address, int32_t mask, int32_t space) = 0;
    virtual int32_t GetRawFlags(uint32_t address, int32_t space) = 0;
    virtual void DeactivateCodePoint(uint32_t address) = 0;
    virtual void ActivateCodePoint(uint32_t address) = 0;
    virtual int32_t ClearTemporaryBreakpoint(uint32_t address) = 0;
    virtual uint32_t GetStepOverAddress(uint32_t address) = 0;
    virtual int32_t IsReturnInstruction(uint32_t address) = 0;
    // *cursor is an opaque handle: 0 starts, 0 again after the last entry.
    virtual int32_t EnumCodePoints(intptr_t* cursor, CodePointEntry* entry) = 0;
    virtual int32_t Read(uint32_t address, uint32_t* value, int32_t space) = 0;
    virtual int32_t Write(uint32_t address, const uint8_t* value, int32_t space) = 0;
    virtual int32_t LoadCode(uint32_t address, const uint8_t* bytes, uint32_t length, int32_t space) = 0;
    virtual uint32_t GetCycles(int32_t reset) = 0;
    virtual int32_t SetTraceMode(int32_t on, int32_t mode, uint32_t address) = 0;
    virtual void SetMeasurePoint(RunStatistics* statistics) = 0;
};

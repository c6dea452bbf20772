// A processor for the fuzz targets: code memory with the bounds the real one
// enforces, nothing else.
#pragma once

#include <cstring>

#include "common/Processor.h"

class FuzzProcessor : public CProcessor {
public:
    uint8_t code[0x10000];

    int32_t LoadCode(uint32_t address, const uint8_t* bytes, uint32_t length, int32_t space) override
    {
        if (space != 0 || uint64_t(address) + length > 0x10000)
            return 0;
        if (length > 0)
            std::memcpy(code + address, bytes, length);
        return 1;
    }
    int32_t GetSpaceLimit(int32_t) override { return 0xFFFF; }
    const char* GetName() override { return "fuzz"; }
    int32_t Init(intptr_t, int32_t) override { return 0; }
    int32_t Reset() override { return 255; }
    int32_t ReadPointer(uint32_t*, uint32_t*, TypeDescriptorFields*, int32_t, int32_t*) override { return 0; }
    int32_t Disassemble(uint32_t, char* text, int32_t) override { text[0] = 0; return 1; }
    int32_t Execute() override { return -1; }
    void SetPC(uint32_t) override {}
    uint32_t GetPC() override { return 0; }
    uint32_t GetStartAddress() override { return 0; }
    int32_t IsLittleEndian() override { return 0; }
    int32_t IsAddressAvailable(uint32_t, int32_t) override { return 1; }
    int32_t AddMemoryRange(int32_t, uint32_t, uint32_t) override { return 0; }
    int32_t RemoveMemoryRange(int32_t, int32_t) override { return 0; }
    int32_t GetMemoryRange(MemoryRange*, int32_t) override { return -1; }
    uint32_t MapAddress(uint32_t address, int32_t) override { return address; }
    RegisterEntry* GetRegister(int32_t) override { return nullptr; }
    int32_t GetRegisterBankOffset(int32_t) override { return 0; }
    int32_t SetCodePoint(uint32_t, int32_t, int32_t) override { return 0; }
    int32_t ClearCodePoint(uint32_t, int32_t) override { return 0; }
    int32_t GetCodePointFlags(uint32_t, int32_t, int32_t) override { return 0; }
    int32_t GetRawFlags(uint32_t, int32_t) override { return 0; }
    void DeactivateCodePoint(uint32_t) override {}
    void ActivateCodePoint(uint32_t) override {}
    int32_t ClearTemporaryBreakpoint(uint32_t) override { return 0; }
    uint32_t GetStepOverAddress(uint32_t address) override { return address; }
    int32_t IsReturnInstruction(uint32_t) override { return 0; }
    int32_t EnumCodePoints(intptr_t*, CodePointEntry*) override { return 0; }
    int32_t Read(uint32_t, uint32_t*, int32_t) override { return 0; }
    int32_t Write(uint32_t, const uint8_t*, int32_t) override { return 0; }
    uint32_t GetCycles(int32_t) override { return 0; }
    int32_t SetTraceMode(int32_t, int32_t mode, uint32_t) override { return mode; }
    void SetMeasurePoint(RunStatistics*) override {}
};

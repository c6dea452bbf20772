// Stand-ins for the processor and the user interface, recording what the
// loaders and the database do to them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Processor.h"
#include "debuginfo/DebugDatabase.h"
#include "debuginfo/DebugInfoEvents.h"

// Code memory only; every other operation answers as a processor with
// nothing behind it.
class FakeProcessor : public CProcessor {
public:
    FakeProcessor() { code.fill(0xFF); }

    std::array<uint8_t, 0x10000> code;
    int32_t spaceLimit = 0xFFFF;
    struct Block {
        uint32_t address;
        uint32_t length;
    };
    std::vector<Block> loads;  // accepted blocks

    int32_t LoadCode(uint32_t address, const uint8_t* bytes, uint32_t length, int32_t space) override
    {
        if (space != 0 && space != 'C' && space != 'c')
            return 0;
        if (uint64_t(address) + length > 0x10000)
            return 0;
        for (uint32_t i = 0; i < length; ++i)
            code[address + i] = bytes[i];
        loads.push_back({address, length});
        return 1;
    }
    int32_t Read(uint32_t address, uint32_t* value, int32_t space) override
    {
        if (space != 0 || address > 0xFFFF)
            return 0;
        *value = code[address];
        return 1;
    }
    int32_t GetSpaceLimit(int32_t) override { return spaceLimit; }

    const char* GetName() override { return "fake"; }
    int32_t Init(intptr_t, int32_t) override { return 0; }
    int32_t Reset() override { return 255; }
    int32_t ReadPointer(uint32_t*, uint32_t*, TypeDescriptorFields*, int32_t, int32_t*) override { return 0; }
    int32_t Disassemble(uint32_t, char* text, int32_t) override
    {
        text[0] = 0;
        return 1;
    }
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
    int32_t Write(uint32_t, const uint8_t*, int32_t) override { return 0; }
    uint32_t GetCycles(int32_t) override { return 0; }
    int32_t SetTraceMode(int32_t, int32_t mode, uint32_t) override { return mode; }
    void SetMeasurePoint(RunStatistics*) override {}
};

class RecordingMessages : public LoaderMessages {
public:
    struct Message {
        std::string text;
        std::string caption;
        MessageIcon icon;
    };
    std::vector<Message> shown;
    void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override
    {
        shown.push_back({text, caption, icon});
    }
};

class RecordingAnnouncer : public ProjectAnnouncer {
public:
    std::vector<std::string> modules;
    // "name" for blocks without parent, "parent/name" otherwise.
    std::vector<std::string> procedures;
    void AnnounceModule(ModuleInfo* module) override { modules.push_back(module->name); }
    void AnnounceProcedure(ProcedureInfo* procedure, ModuleInfo* parent) override
    {
        procedures.push_back(parent != nullptr ? parent->name + "/" + procedure->name : procedure->name);
    }
};

class RecordingProgress : public ProgressSink {
public:
    uint64_t range = 0;
    std::vector<uint64_t> positions;
    void SetProgressRange(uint64_t last) override { range = last; }
    void SetProgressPosition(uint64_t position) override { positions.push_back(position); }
};

// A small host for the processor plug-in: it defines the eight host functions
// the plug-in imports, records every call, and loads libctrlcore.so with
// dlopen exactly as the debugger does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/HostExports.h"
#include "common/Processor.h"

namespace testhost {

struct HostCall {
    std::string function;
    uint32_t a = 0;
    uint32_t b = 0;
    std::string text;
};

struct GlobalSymbol {
    unsigned long address;
    std::string name;
    intptr_t type;
    int space;
};

struct PluginMessage {
    std::string caption;
    std::string text;
    int kind;
};

// Everything the plug-in told the host since the last Clear().
struct Recorder {
    std::vector<HostCall> calls;  // call-stack, trace, stimulation and watch callbacks
    std::vector<ProcMenuItemRecord> menuItems;
    std::vector<GlobalSymbol> symbols;
    std::vector<PluginMessage> messages;
    // FindLabel answers with a label when this returns a non-empty name.
    std::function<std::string(unsigned long address, int space, int kindMask)> labels;
    // Answer given to plug-in message boxes that ask a question.
    int messageAnswer = -1;
    bool recordCalls = true;

    void Clear();
};

Recorder& recorder();

// The loaded plug-in (loaded once per process) and its processor object.
void* PluginHandle();
CProcessor* Processor();
// An exported plug-in function by name, or null.
void* PluginSymbol(const char* name);
// Messages and questions are answered by the recorder (the default) or, for
// the widget tests, shown in the plug-in's own dialogs.
void UsePluginDialogs(bool on);

// Loads an Intel HEX file into CODE with LoadCode; false on any error.
bool LoadIntelHexFile(const std::string& path);

// Brings the processor into a known state: Init(0,0), Reset, empty code-point
// list, trace and measuring off, recorder cleared.
CProcessor* FreshProcessor();

}  // namespace testhost

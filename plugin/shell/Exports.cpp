// The plug-in's exports and its registration with the host.
#include <cstdio>
#include <cstring>

#include "core/ControllerCore.h"
#include "common/HostExports.h"

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

CControllerCore gCore;

}  // namespace

PLUGIN_EXPORT CProcessor* prc = &gCore;

// Hands the plug-in's window commands and its register and bit names to the host.
void RegisterWithHost(int32_t language)
{
    if (language == 1)
        InsertProcMenuItem(221, "Terminal", 223, "Terminal", "Terminal Simulation", 2);
    else
        InsertProcMenuItem(220, "Terminal", 223, "Terminal", "Terminal simulation", 2);
    InsertProcMenuItem(language == 1 ? 223 : 222, "Interrupts", 229, "Interrupts", "Interrupts", 1);
    InsertProcMenuItem(226, "Timer", 239, "Timer", "ctrlcore-Timer", 1);

    auto isPlaceholder = [](const char* name) {
        size_t n = std::strlen(name);
        return n == 3 && name[2] == 'H';
    };
    auto basicType = [](intptr_t code) { return reinterpret_cast<CTypdesc*>(code); };
    for (int i = 0; i < 128; ++i) {
        if (!isPlaceholder(kSfrNames[i])) {
            char name[6];
            std::memcpy(name, kSfrNames[i], sizeof name);
            AddGlobalSymbol(0x80u + unsigned(i), name, basicType(3), 2);
        }
    }
    for (int i = 0; i < 128; ++i) {
        if (!std::strchr(kBitNames[i], '.') && !isPlaceholder(kBitNames[i])) {
            char name[6];
            std::memcpy(name, kBitNames[i], sizeof name);
            AddGlobalSymbol(0x80u + unsigned(i), name, basicType(1), 2);
        }
    }
}

// The plug-in's exports and its registration with the host.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/HostExports.h"
#include "common/PluginStops.h"
#include "core/Recording.h"
#include "shell/PinCommand.h"
#include "shell/PluginCore.h"
#include "shell/ShellTexts.h"

#if defined(CTRLCORE_WITH_QT)
#include "shell/WindowSet.h"
#endif

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

CControllerCore gCore;

extern "C" {
__attribute__((visibility("default"))) CProcessor* prc = &gCore;
}

// Hands the plug-in's window commands and its register and bit names to the host.
void RegisterWithHost(int32_t language)
{
    if (language == 1)
        InsertProcMenuItem(wnd::kTerminalGerman, "Terminal", 223, "Terminal", "Terminal Simulation", 2);
    else
        InsertProcMenuItem(wnd::kTerminalEnglish, "Terminal", 223, "Terminal", "Terminal simulation", 2);
    InsertProcMenuItem(language == 1 ? wnd::kInterruptsGerman : wnd::kInterruptsEnglish, "Interrupts", 229,
                       "Interrupts", "Interrupts", 1);
    InsertProcMenuItem(wnd::kTimer, "Timer", 239, "Timer", "ctrlcore-Timer", 1);

    // Unnamed addresses read as two hexadecimal digits and H ("84H", "ADH");
    // "DPH" is a name.
    auto isPlaceholder = [](const char* name) {
        return std::strlen(name) == 3 && std::isxdigit(uint8_t(name[0])) && std::isxdigit(uint8_t(name[1])) &&
               name[2] == 'H';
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

namespace {

int Lower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
}

}  // namespace

PLUGIN_EXPORT int CtrlCoreTakeStopCause(char* text, int size)
{
    const int cause = gCore.stopCause;
    if (text && size > 0)
        std::snprintf(text, size_t(size), "%s", gCore.stopText);
    gCore.stopCause = PSC_NONE;
    gCore.stopText[0] = 0;
    return cause;
}

PLUGIN_EXPORT void CtrlCoreSetStackOverflowStop(int on)
{
    gCore.stackOverflowStop = on != 0;
}

PLUGIN_EXPORT unsigned CtrlCoreRecordingSet(unsigned kinds)
{
    return SetRecording(gCore, kinds);
}

PLUGIN_EXPORT void CtrlCoreRecordingClear()
{
    ClearRecording(gCore);
}

PLUGIN_EXPORT int CtrlCoreRecordingRead(RecordedData* data)
{
    return data ? ReadRecording(gCore, *data) : 0;
}

PLUGIN_EXPORT int CtrlCoreWavesStart(int fd, const WaveSignal* signals, int count, uint64_t periods, uint64_t clockHz)
{
    return StartWaves(gCore, fd, signals, count, periods, clockHz);
}

PLUGIN_EXPORT int CtrlCoreWavesStop()
{
    return StopWaves(gCore);
}

PLUGIN_EXPORT int CtrlCoreInstructionShape(unsigned address)
{
    return InstructionShape(gCore, address);
}

// Window forms ("w?i", "w?c", "w?tm") name a plug-in window to open; "$m"
// writes one byte of memory; "$pin" drives and shows the port pins.
PLUGIN_EXPORT int HandleCommandLine(const char* command)
{
    if (!command)
        return 0;
    const bool german = gCore.language == 1;
    if (Lower(command[0]) == 'w') {
        if (command[1] == 0)
            return 0;
        switch (Lower(command[2])) {
        case 'i': return german ? wnd::kInterruptsGerman : wnd::kInterruptsEnglish;
        case 'c': return german ? wnd::kTerminalGerman : wnd::kTerminalEnglish;
        case 't': return Lower(command[3]) == 'm' ? wnd::kTimer : 0;
        default: return 0;
        }
    }
    if (command[0] == '$' && std::strncmp(command + 1, "pin", 3) == 0 &&
        (command[4] == 0 || command[4] == ' ' || command[4] == '\t')) {
        PinCommand(command + 4);
        return 0;
    }
    if (command[0] == '$' && Lower(command[1]) == 'm' && command[2] != 0) {
        char space = 0;
        unsigned address = 0;
        int value = 0;
        if (std::sscanf(command + 3, "%c %x %i", &space, &address, &value) < 3)
            return 0;
        switch (space) {
        case 'C':
        case 'c':
        case 'D':
        case 'd':
        case 'I':
        case 'i':
        case 'X':
        case 'x': {
            const uint8_t byte = uint8_t(value);
            gCore.Write(address & 0xFFFF, &byte, space);
            break;
        }
        default: break;
        }
    }
    return 0;
}

// The host's container for one of the plug-in's windows (see
// common/PluginWindows.h); the window handle is not needed.
PLUGIN_EXPORT void* HandleExtraWndCmd(int identifier, void* containerHandle, void* container)
{
    (void)containerHandle;
#if defined(CTRLCORE_WITH_QT)
    return windows::Open(identifier, static_cast<QWidget*>(container));
#else
    (void)identifier;
    (void)container;
    return nullptr;
#endif
}

PLUGIN_EXPORT int HandleExtraWndUpdateCmd(int identifier)
{
#if defined(CTRLCORE_WITH_QT)
    return windows::UpdateState(identifier);
#else
    (void)identifier;
    return 2;
#endif
}

// The plug-in has no loader of its own: the host's loaders take every file.
PLUGIN_EXPORT int LoadFile(const char*)
{
    return 0;
}

// The plug-in keeps nothing in the workspace.
PLUGIN_EXPORT void LoadWorkspaceFile(const char*) {}
PLUGIN_EXPORT void StoreWorkspaceFile(const char*) {}

// The serial line for hosts without the terminal window (the batch mode, the
// debug adapter): they listen on TXD for completed frames and hand over
// typed bytes. All may be called from any thread while a run goes on.
//
// 1 when the caller is now the listener on TXD, 0 when another one is (the
// terminal window); on = 0 ends listening.
PLUGIN_EXPORT int CtrlCoreSerialListen(int on)
{
    if (!on) {
        gCore.StopListening();
        return 1;
    }
    return gCore.ListenToTransmitter() ? 1 : 0;
}

// The completed frames waiting, at most `room` of them; when none waits,
// sleeps up to waitMilliseconds for one (or for CtrlCoreSerialWake). With
// room 0 it only sleeps so.
PLUGIN_EXPORT int CtrlCoreSerialTake(unsigned char* bytes, int room, int waitMilliseconds)
{
    if (!bytes || room <= 0) {
        if (waitMilliseconds > 0)
            gCore.WaitForTransmitted(waitMilliseconds);
        return 0;
    }
    uint32_t n = gCore.TakeTransmitted(bytes, uint32_t(room));
    if (n == 0 && waitMilliseconds > 0) {
        gCore.WaitForTransmitted(waitMilliseconds);
        n = gCore.TakeTransmitted(bytes, uint32_t(room));
    }
    return int(n);
}

// Ends a CtrlCoreSerialTake that sleeps.
PLUGIN_EXPORT void CtrlCoreSerialWake()
{
    gCore.WakeListener();
}

// One completed frame, for a listener that takes them one at a time.
PLUGIN_EXPORT int CtrlCoreTerminalTransmit(unsigned char* byte)
{
    return byte && gCore.TakeTransmitted(byte, 1) == 1 ? 1 : 0;
}

PLUGIN_EXPORT int CtrlCoreTerminalReceive(unsigned char byte)
{
    return gCore.ReceiveByte(byte) ? 1 : 0;
}

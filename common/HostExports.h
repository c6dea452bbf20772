// Functions the debugger host exports for its processor plug-in. The plug-in
// leaves them undefined and the dynamic linker resolves them against the
// executable that loads it (the host, or a test host).
#pragma once

#include <string>

class CTypdesc;  // the host's type descriptor; plug-ins pass basic type codes (< 0x20) in its place

#if defined(__GNUC__)
#define HOST_EXPORT __attribute__((visibility("default")))
#else
#define HOST_EXPORT
#endif

// Set in the second value of AddToCallStackWnd for a pushed data frame (two
// PUSHes in a row). It lies above every code address, so no return can bring
// it back: the host tells such a line from a call by it, and no POP report
// can close a call line in its place.
inline constexpr unsigned long kPushedFrameTag = 0x80000000ul;

extern "C" {
HOST_EXPORT void UpdateAllWatches();
HOST_EXPORT void AddToCallStackWnd(unsigned long from, unsigned long returnAddress);
HOST_EXPORT void RemoveFromCallStackWnd(unsigned long returnAddress);
HOST_EXPORT void WriteCurrentTraceRecord(int kind, unsigned long address);
HOST_EXPORT void DoNextStimulation();
HOST_EXPORT int FindLabel(unsigned long address, char* buffer, int space, int kindMask, int digits);
HOST_EXPORT void InsertProcMenuItem(unsigned int identifier, const char* menuText, unsigned int bitmap,
                                    const char* shortText, const char* longText, unsigned long placement);
HOST_EXPORT void AddGlobalSymbol(unsigned long address, char* name, CTypdesc* type, int space);
}

// One InsertProcMenuItem call, as a host without a menu keeps it.
struct ProcMenuItemRecord {
    unsigned identifier;
    std::string menuText;
    unsigned bitmap;
    std::string shortText;
    std::string longText;
    unsigned long placement;
};

// Functions of the debug database that the host exports for processor
// plug-ins, with C linkage so that a plug-in finds them by name.
#pragma once

#include "common/HostExports.h"

extern "C" {
HOST_EXPORT void* AddModule(const char* name, const char* sourcePath);
HOST_EXPORT void* AddProcedure(const char* name, void* module, unsigned long start, unsigned long end);
HOST_EXPORT void AddDebugSymbol(unsigned long address, char* name, int kind, int space, void* module, void* procedure,
                                CTypdesc* type);
HOST_EXPORT void AddLineInfo(unsigned long address, unsigned long line, void* module);
// FindLabel and AddGlobalSymbol are declared in common/HostExports.h.
}

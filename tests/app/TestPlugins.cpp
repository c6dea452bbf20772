// Libraries that look like processor plug-ins but lack an export: built once
// without prc (NO_PRC) and once without StoreWorkspaceFile (NO_STORE).
#include "common/Processor.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifndef NO_PRC
// Never called: the tests only bind, and binding must fail.
static char placeholder;
extern "C" {
__attribute__((visibility("default"))) CProcessor* prc = reinterpret_cast<CProcessor*>(&placeholder);
}
#endif
EXPORT int HandleCommandLine(const char*)
{
    return 0;
}
EXPORT void* HandleExtraWndCmd(int, void*, void*)
{
    return nullptr;
}
EXPORT int HandleExtraWndUpdateCmd(int)
{
    return 2;
}
EXPORT int LoadFile(const char*)
{
    return 0;
}
EXPORT void LoadWorkspaceFile(const char*) {}
#ifndef NO_STORE
EXPORT void StoreWorkspaceFile(const char*) {}
#endif

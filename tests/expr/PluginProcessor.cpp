#include "tests/expr/PluginProcessor.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "common/HostExports.h"

#ifndef CTRLCORE_PATH
#error "CTRLCORE_PATH must name the plug-in to load"
#endif

namespace {

int AnswerNoMessage(const char*, const char*, int)
{
    return -1;
}

CProcessor* Load()
{
    void* handle = dlopen(CTRLCORE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", CTRLCORE_PATH, dlerror());
        std::abort();
    }
    using MessageHook = int (*)(const char*, const char*, int);
    if (auto set = reinterpret_cast<void (*)(MessageHook)>(dlsym(handle, "CtrlCoreSetMessageHook")))
        set(&AnswerNoMessage);
    auto** slot = static_cast<CProcessor**>(dlsym(handle, "prc"));
    if (slot == nullptr || *slot == nullptr) {
        std::fprintf(stderr, "plug-in has no prc export\n");
        std::abort();
    }
    return *slot;
}

}  // namespace

CProcessor* FreshPluginProcessor()
{
    static CProcessor* processor = Load();
    processor->Init(0, 0);
    processor->Reset();
    return processor;
}

extern "C" {
void UpdateAllWatches() {}
void AddToCallStackWnd(unsigned long, unsigned long) {}
void RemoveFromCallStackWnd(unsigned long) {}
void WriteCurrentTraceRecord(int, unsigned long) {}
void DoNextStimulation() {}
void InsertProcMenuItem(unsigned int, const char*, unsigned int, const char*, const char*, unsigned long) {}
}

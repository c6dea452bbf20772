/*
 * Plays the debugger for the plug-in under test. The plug-in calls the functions with C linkage at
 * the end, which write into one process-wide recorder; tests read it and also set in it the
 * answers for labels and messages. The first request for a symbol or the processor loads the
 * library, and both handle and processor then stay the same for the process. Tests set their own
 * answers after FreshProcessor, because it ends by clearing the recorder.
 */
#include "tests/plugin/TestHost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/HostExports.h"

#ifndef CTRLCORE_PATH
#error "CTRLCORE_PATH must name the plug-in to load"
#endif

namespace testhost {

void Recorder::Clear()
{
    calls.clear();
    menuItems.clear();
    symbols.clear();
    messages.clear();
    labels = nullptr;
    messageAnswer = -1;
    recordCalls = true;
}

Recorder& recorder()
{
    static Recorder r;
    return r;
}

using MessageHook = int (*)(const char* caption, const char* text, int kind);

static int RecordMessage(const char* caption, const char* text, int kind)
{
    recorder().messages.push_back({caption ? caption : "", text ? text : "", kind});
    return recorder().messageAnswer;
}

// Each test process works in a directory of its own: the trace file has a
// fixed name in the current directory, and tests run in parallel.
static void EnterPrivateDirectory()
{
    // mkdtemp writes the final name into this array, so it must be writable, and static because
    // the exit handler reads it later.
    static char dir[] = "/tmp/zemo-test-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) {
        std::fprintf(stderr, "cannot create a working directory\n");
        std::abort();
    }
    std::atexit([] {
        if (chdir("/") == 0) {
            std::string trace = std::string(dir) + "/temptrace.log";
            std::remove(trace.c_str());
            rmdir(dir);
        }
    });
}

void* PluginHandle()
{
    // The directory change comes before dlopen, so a relative CTRLCORE_PATH would be resolved in
    // the new directory. The hook is looked up with dlsym directly because PluginSymbol would
    // re-enter this static while it is still being initialised.
    static void* handle = [] {
        EnterPrivateDirectory();
        void* h = dlopen(CTRLCORE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "cannot load %s: %s\n", CTRLCORE_PATH, dlerror());
            std::abort();
        }
        // Messages are answered by the tests, never by a terminal or a display.
        if (auto set = reinterpret_cast<void (*)(MessageHook)>(dlsym(h, "CtrlCoreSetMessageHook")))
            set(&RecordMessage);
        return h;
    }();
    return handle;
}

// The choice holds until the next call; FreshProcessor does not undo it.
void UsePluginDialogs(bool on)
{
    if (auto set = reinterpret_cast<void (*)(MessageHook)>(PluginSymbol("CtrlCoreSetMessageHook")))
        set(on ? nullptr : &RecordMessage);
}

void* PluginSymbol(const char* name)
{
    return dlsym(PluginHandle(), name);
}

CProcessor* Processor()
{
    static CProcessor* p = [] {
        // The export is a pointer variable, so dlsym gives the address of that pointer and one
        // more dereference yields the object.
        auto** slot = static_cast<CProcessor**>(PluginSymbol("prc"));
        if (!slot || !*slot) {
            std::fprintf(stderr, "plug-in has no prc export\n");
            std::abort();
        }
        return *slot;
    }();
    return p;
}

bool LoadIntelHexFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    char line[600];
    bool ok = true;
    auto hex = [](const char* p, unsigned& out) { return std::sscanf(p, "%2x", &out) == 1; };
    while (ok && std::fgets(line, sizeof line, f)) {
        if (line[0] != ':')
            continue;
        unsigned count, hi, lo, type;
        // Besides its data a record has 11 characters: the colon, two for the count, four for the
        // address, two for the type and two for the checksum. With count 3 the line needs at least
        // 17.
        ok = hex(line + 1, count) && hex(line + 3, hi) && hex(line + 5, lo) && hex(line + 7, type) &&
             std::strlen(line) >= 11 + 2 * count;
        if (!ok || type == 1)
            break;
        // Records other than data are passed over, so an address is just the 16 bits of its own
        // record: hi 01H and lo 23H give 0123H.
        if (type != 0)
            continue;
        uint8_t bytes[256];
        for (unsigned i = 0; ok && i < count; ++i) {
            unsigned b;
            ok = hex(line + 9 + 2 * i, b);
            bytes[i] = uint8_t(b);
        }
        ok = ok && Processor()->LoadCode(hi << 8 | lo, bytes, count, 'C') == 1;
    }
    std::fclose(f);
    return ok;
}

CProcessor* FreshProcessor()
{
    CProcessor* p = Processor();
    p->SetTraceMode(0, 0, 0);
    p->SetMeasurePoint(nullptr);
    // The points are listed before the first is cleared, so the list does not change under the
    // cursor. 0 is also the starting value, hence the loop ends when the cursor comes back to it.
    intptr_t cursor = 0;
    CodePointEntry e{};
    std::vector<CodePointEntry> listed;
    while (p->EnumCodePoints(&cursor, &e)) {
        listed.push_back(e);
        if (cursor == 0)
            break;
    }
    for (const auto& entry : listed)
        p->ClearCodePoint(static_cast<uint32_t>(entry.address), entry.space);
    p->AddMemoryRange(-1, 0, 0);
    p->Init(0, 0);
    p->Reset();
    p->GetCycles(1);
    // Comes last, so that nothing the plug-in reports during Init and Reset stays in the
    // recording.
    recorder().Clear();
    return p;
}

}  // namespace testhost

using testhost::recorder;

namespace {

testhost::HostCall Call(const char* function, uint32_t a = 0, uint32_t b = 0)
{
    return testhost::HostCall{function, a, b, {}};
}

}  // namespace

extern "C" {

void UpdateAllWatches()
{
    if (recorder().recordCalls)
        recorder().calls.push_back(Call("UpdateAllWatches"));
}

void AddToCallStackWnd(unsigned long from, unsigned long returnAddress)
{
    if (recorder().recordCalls)
        recorder().calls.push_back(Call("AddToCallStackWnd", uint32_t(from), uint32_t(returnAddress)));
}

void RemoveFromCallStackWnd(unsigned long returnAddress)
{
    if (recorder().recordCalls)
        recorder().calls.push_back(Call("RemoveFromCallStackWnd", uint32_t(returnAddress)));
}

void WriteCurrentTraceRecord(int kind, unsigned long address)
{
    if (recorder().recordCalls)
        recorder().calls.push_back(Call("WriteCurrentTraceRecord", uint32_t(kind), uint32_t(address)));
}

void DoNextStimulation()
{
    if (recorder().recordCalls)
        recorder().calls.push_back(Call("DoNextStimulation"));
}

// Returns 1 with a label, or 0 with the address in hex padded to the given digits: 23H with 4
// digits gives 0023. The buffer must hold 200 bytes.
int FindLabel(unsigned long address, char* buffer, int space, int kindMask, int digits)
{
    if (recorder().labels) {
        std::string name = recorder().labels(address, space, kindMask);
        if (!name.empty()) {
            std::snprintf(buffer, 200, "%s", name.c_str());
            return 1;
        }
    }
    std::snprintf(buffer, 200, "%0*lX", digits, address);
    return 0;
}

// Menu items and symbols are kept even with recordCalls off, unlike the calls above.
void InsertProcMenuItem(unsigned int identifier, const char* menuText, unsigned int bitmap, const char* shortText,
                        const char* longText, unsigned long placement)
{
    recorder().menuItems.push_back({identifier, menuText, bitmap, shortText, longText, placement});
}

void AddGlobalSymbol(unsigned long address, char* name, CTypdesc* type, int space)
{
    recorder().symbols.push_back({address, name, reinterpret_cast<intptr_t>(type), space});
}

}  // extern "C"

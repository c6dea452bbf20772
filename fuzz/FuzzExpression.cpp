// libFuzzer target for expression texts, evaluated and formatted against the
// typed test program held by the real controller core (linked in directly, so
// the sanitizers see its reads too).
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/HostExports.h"
#include "core/ControllerCore.h"
#include "debuginfo/DebugDatabase.h"
#include "expr/Expression.h"
#include "expr/ValueFormat.h"
#include "tests/expr/TypedProgram.h"

// What the plug-in's shell and the host would otherwise provide.
int PluginMessage(const char*, const char*, int)
{
    return -1;
}
int PluginAccessQuestion(const char*, const char*, const char*)
{
    return -1;
}
void RegisterWithHost(int32_t) {}
extern "C" {
void UpdateAllWatches() {}
void AddToCallStackWnd(unsigned long, unsigned long) {}
void RemoveFromCallStackWnd(unsigned long) {}
void WriteCurrentTraceRecord(int, unsigned long) {}
void DoNextStimulation() {}
void InsertProcMenuItem(unsigned int, const char*, unsigned int, const char*, const char*, unsigned long) {}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CControllerCore* core = [] {
        auto* c = new CControllerCore();
        c->Init(0, 0);
        c->Reset();
        return c;
    }();
    static DebugDatabase* db = [] {
        auto* d = new DebugDatabase();
        if (!LoadTypedProgram(*d, core))
            __builtin_trap();
        core->SetPC(0x100);
        return d;
    }();
    ExpressionContext context(std::string(reinterpret_cast<const char*>(data), size), *db, core);
    int result = EvaluateExpression(context);
    if (result != 0 && result != -1 && result != -2)
        __builtin_trap();
    if (result == 0) {
        std::string text;
        FormatValue(text, context, 200, WF_HEX);
        FormatValue(text, context, 50, WF_DECIMAL);
        FormatValue(text, context, 100, WF_BINARY);
    }
    return 0;
}

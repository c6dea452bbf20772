// A plug-in whose processor's cycle counter the test sets, so that the
// Analyser can be shown counts no instruction sequence gives (every
// instruction of the real controller counts a multiple of 12 periods).
#include "tests/debuginfo/TestDoubles.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class CounterProcessor : public FakeProcessor {
public:
    uint32_t counter = 0;
    uint32_t GetCycles(int32_t reset) override
    {
        uint32_t c = counter;
        if (reset)
            counter = 0;
        return c;
    }
};

CounterProcessor processor;

}  // namespace

extern "C" {
__attribute__((visibility("default"))) CProcessor* prc = &processor;
}
EXPORT void SetCounterForTest(uint32_t periods)
{
    processor.counter = periods;
}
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
EXPORT void StoreWorkspaceFile(const char*) {}

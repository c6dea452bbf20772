#include "tests/core/HostStub.h"

#include <string>

#include "common/HostExports.h"

namespace hoststub {
Record calls;
void Reset()
{
    calls = Record{};
}
}  // namespace hoststub

using hoststub::calls;

extern "C" {
void UpdateAllWatches() {}
void AddToCallStackWnd(unsigned long from, unsigned long returnAddress)
{
    ++calls.addToCallStack;
    calls.lastFrom = from;
    calls.lastReturn = returnAddress;
}
void RemoveFromCallStackWnd(unsigned long)
{
    ++calls.removeFromCallStack;
}
void WriteCurrentTraceRecord(int, unsigned long) {}
void DoNextStimulation() {}
int FindLabel(unsigned long, char* buffer, int, int, int)
{
    if (buffer)
        buffer[0] = '\0';
    return 0;
}
void InsertProcMenuItem(unsigned int, const char*, unsigned int, const char*, const char*, unsigned long) {}
void AddGlobalSymbol(unsigned long, char*, CTypdesc*, int) {}
}

int PluginMessage(const char*, const char* text, int)
{
    ++calls.messages;
    calls.lastMessage = text ? text : "";
    return calls.messageAnswer;
}

int PluginAccessQuestion(const char* label, const char* address, const char* programCounter)
{
    const std::string text = std::string(address) + "\n" + programCounter;
    return PluginMessage(label, text.c_str(), 2);
}

void RegisterWithHost(int32_t)
{
    ++calls.registered;
}

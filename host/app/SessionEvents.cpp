#include "app/SessionEvents.h"

#include <algorithm>

const char* StopReasonName(StopReason reason)
{
    switch (reason) {
    case StopReason::Breakpoint: return "breakpoint";
    case StopReason::Halt: return "halt";
    case StopReason::Stop: return "stop";
    case StopReason::Limit: return "limit";
    case StopReason::Line: return "line";
    case StopReason::Return: return "return";
    case StopReason::Step: return "step";
    case StopReason::Read: return "read";
    case StopReason::Write: return "write";
    case StopReason::StackOverflow: return "stack-overflow";
    case StopReason::MemoryRange: return "memory-range";
    case StopReason::PluginError: return "plugin-error";
    }
    return "halt";
}

void SessionEvents::Subscribe(SessionEventSink* sink)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (sink && std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end())
        sinks_.push_back(sink);
}

void SessionEvents::Unsubscribe(SessionEventSink* sink)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void SessionEvents::Publish(const SessionEvent& event) const
{
    // The lock keeps the list still while the serial thread and the owning
    // thread publish at once; it also orders their deliveries to one sink.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (SessionEventSink* sink : sinks_)
        sink->OnSessionEvent(event);
}

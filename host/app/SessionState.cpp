#include "app/SessionState.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

SessionState& OwnState()
{
    static SessionState state;
    return state;
}

// Read by the run thread at every CALL and RET; set on the thread that owns
// the sessions, never while one of them runs.
std::atomic<SessionState*> gExported{nullptr};

}  // namespace

SessionState& ExportedState()
{
    SessionState* state = gExported.load(std::memory_order_acquire);
    return state ? *state : OwnState();
}

namespace {

std::mutex gLiveMutex;
std::vector<SessionState*> gLive;  // oldest first

void ExportNewest()
{
    SessionState* newest = gLive.empty() ? nullptr : gLive.back();
    gExported.store(newest, std::memory_order_release);
}

}  // namespace

void ExportState(SessionState* state)
{
    std::lock_guard<std::mutex> lock(gLiveMutex);
    gLive.erase(std::remove(gLive.begin(), gLive.end(), state), gLive.end());
    gLive.push_back(state);
    ExportNewest();
}

void WithdrawState(SessionState* state)
{
    std::lock_guard<std::mutex> lock(gLiveMutex);
    gLive.erase(std::remove(gLive.begin(), gLive.end(), state), gLive.end());
    ExportNewest();
}

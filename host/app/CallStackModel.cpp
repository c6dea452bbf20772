#include "CallStackModel.h"

#include <cstdio>

void CallStackModel::Open(int32_t codeSpaceLimit, ProcedureNamer namer)
{
    std::lock_guard lock(mutex_);
    digits_ = codeSpaceLimit == 0xFF ? 2 : codeSpaceLimit == -1 ? 8 : 4;
    namer_ = std::move(namer);
    ResetLocked();
    open_.store(true, std::memory_order_release);
}

void CallStackModel::Close()
{
    std::lock_guard lock(mutex_);
    open_.store(false, std::memory_order_release);
    lines_.clear();
    namer_ = nullptr;
    revision_.fetch_add(1, std::memory_order_acq_rel);
}

std::string CallStackModel::FormatAddress(uint32_t address) const
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits_, address);
    return text;
}

void CallStackModel::AddCall(uint32_t callSite, uint32_t returnAddress)
{
    if (!IsOpen())
        return;
    std::lock_guard lock(mutex_);
    if (!open_.load(std::memory_order_relaxed))
        return;
    std::string procedure = namer_ ? namer_() : std::string();
    std::string text = " ";
    if (!procedure.empty())
        text += procedure + "(..)";
    text += kCalledFromText;
    text += FormatAddress(callSite);
    lines_.insert(lines_.begin() + 1, CallStackLine{std::move(text), callSite, returnAddress});
    if (lines_.size() > kMaxCallLines + 1)
        lines_.pop_back();
    revision_.fetch_add(1, std::memory_order_acq_rel);
}

void CallStackModel::RemoveCall(uint32_t returnAddress)
{
    if (!IsOpen())
        return;
    std::lock_guard lock(mutex_);
    if (!open_.load(std::memory_order_relaxed))
        return;
    markClear_.store(true, std::memory_order_release);
    size_t calls = lines_.size() - 1;
    if (calls == 0)
        return;
    size_t last = 0;  // remove lines 1..last
    if (lines_[1].returnAddress == returnAddress) {
        last = 1;
    } else {
        // A return that skips frames (a longjmp-like unwind) closes every
        // call down to the one it returns from; a return that matches no call
        // (a computed jump through RET) closes the newest call, but never the
        // only one.
        for (size_t i = 2; i < lines_.size() && last == 0; ++i)
            if (lines_[i].returnAddress == returnAddress)
                last = i;
        if (last == 0 && calls >= 2)
            last = 1;
    }
    if (last == 0)
        return;
    lines_.erase(lines_.begin() + 1, lines_.begin() + long(last) + 1);
    revision_.fetch_add(1, std::memory_order_acq_rel);
}

void CallStackModel::ResetLocked()
{
    lines_.clear();
    lines_.push_back(CallStackLine{kProgramCounterLine, 0, 0});
    markClear_.store(true, std::memory_order_release);
    revision_.fetch_add(1, std::memory_order_acq_rel);
}

void CallStackModel::Reset()
{
    std::lock_guard lock(mutex_);
    if (open_.load(std::memory_order_relaxed))
        ResetLocked();
}

std::vector<CallStackLine> CallStackModel::Lines() const
{
    std::lock_guard lock(mutex_);
    return lines_;
}


#include "app/CallStackModel.h"

#include <cstdio>

#include "debuginfo/DebugDatabase.h"

void CallStackModel::Open(int32_t codeSpaceLimit, ProcedureNamer namer)
{
    std::lock_guard lock(mutex_);
    // A limit of 0xFF gives 2 digits, -1 (all 32 bits set) gives 8, and any other limit gives 4.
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

// Takes no lock, because Insert calls it with the mutex already held and that mutex is not
// recursive.
std::string CallStackModel::FormatAddress(uint32_t address) const
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits_, address);
    return text;
}

void CallStackModel::AddCall(uint32_t callSite, uint32_t returnAddress)
{
    Insert(callSite, returnAddress, false);
}

void CallStackModel::AddPushedFrame(uint32_t callSite, uint32_t value)
{
    Insert(callSite, value, true);
}

void CallStackModel::Insert(uint32_t callSite, uint32_t returnAddress, bool pushedFrame)
{
    if (!IsOpen())
        return;
    std::lock_guard lock(mutex_);
    if (!open_.load(std::memory_order_relaxed))
        return;
    // The namer runs with the lock held, so it must not call a method of this model that locks.
    std::string procedure = namer_ ? namer_() : std::string();
    std::string text = " ";
    if (!procedure.empty())
        text += procedure + "(..)";
    text += kCalledFromText;
    text += FormatAddress(callSite);
    lines_.insert(lines_.begin() + 1, CallStackLine{std::move(text), callSite, returnAddress, pushedFrame});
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
    // Requested for every return reported while open, even one that removes no line.
    markClear_.store(true, std::memory_order_release);
    // A return closes the call it returns from and every line above it:
    // pushed frames of the procedure, and calls a longjmp-like unwind skips.
    size_t last = 0;  // remove lines 1..last
    // The newest match wins, so in a recursion with equal return addresses one return closes one
    // level. With a pushed pair at 1, a call returning to 0x120 at 2 and one to 0x200 at 3, a
    // return to 0x200 removes all three.
    for (size_t i = 1; i < lines_.size() && last == 0; ++i)
        if (!lines_[i].pushedFrame && lines_[i].returnAddress == returnAddress)
            last = i;
    // Two POPs, or a return to no open call (a computed jump through RET,
    // the outermost procedure returning to what lies under its stack):
    // they end the newest pushed frame, if that is the newest line. They
    // never close a call, whose own return is still to come.
    if (last == 0 && lines_.size() > 1 && lines_[1].pushedFrame)
        last = 1;
    if (last == 0)
        return;
    lines_.erase(lines_.begin() + 1, lines_.begin() + long(last) + 1);
    revision_.fetch_add(1, std::memory_order_acq_rel);
}

// The caller must hold the lock.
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

std::vector<StackFrame> StackFrames(const CallStackModel& model, const DebugDatabase& database, uint32_t pc,
                                    bool withPushedData)
{
    std::vector<StackFrame> frames;
    StackFrame top;
    top.address = pc;
    top.at = FindSourcePosition(database, pc);
    frames.push_back(top);
    const ProcedureInfo* newer = top.at.procedure;
    const std::vector<CallStackLine> lines = model.Lines();
    for (size_t i = 1; i < lines.size(); ++i) {
        const CallStackLine& line = lines[i];
        if (line.pushedFrame && !withPushedData)
            continue;
        StackFrame frame;
        frame.kind = line.pushedFrame          ? FrameKind::PushedData
                     : line.IsInterruptEntry() ? FrameKind::Interrupt
                                               : FrameKind::Call;
        frame.address = line.callSite;
        frame.value = line.returnAddress;
        frame.at = FindSourcePosition(database, line.callSite);
        if (!line.pushedFrame) {
            // The procedure entered by a call is the one where the next newer frame lies. With pc
            // in C, a call site in B and an older one in A, the frames enter C and then B. Pushed
            // data enters nothing, so it leaves this chain alone.
            frame.entered = newer;
            newer = frame.at.procedure;
        }
        frames.push_back(frame);
    }
    return frames;
}

bool ShowsPushedData(const DebugDatabase& database)
{
    return database.layout != ProgramLayout::Sdcc;
}

std::string FrameText(const StackFrame& frame, const CallStackModel& model)
{
    std::string text = " ";
    if (frame.kind == FrameKind::PushedData) {
        char value[16];
        std::snprintf(value, sizeof value, "0x%04X", frame.value & 0xFFFF);
        return text + "pushed data " + value + "  after:  " + model.FormatAddress(frame.address);
    }
    if (frame.entered != nullptr && frame.entered->name != "CONST")
        text += frame.entered->name + "(..)";
    text += frame.kind == FrameKind::Interrupt ? "  interrupted at:  " : kCalledFromText;
    text += model.FormatAddress(frame.address);
    if (frame.at.procedure != nullptr && frame.at.procedure->name != "CONST")
        text += "  " + frame.at.procedure->name;
    if (const std::string place = FileLineText(frame.at); !place.empty())
        text += (frame.at.procedure != nullptr ? ", " : "  ") + place;
    return text;
}

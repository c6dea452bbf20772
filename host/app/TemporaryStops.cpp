#include "app/TemporaryStops.h"

#include "app/CodePointCommands.h"
#include "common/MemorySpaces.h"

namespace {

// Bits that keep SetCodePoint from touching the list.
constexpr int32_t kUnlistedBits = CPF_TEMP | CPF_TRACE | CPF_MEASURE;
// Bits that belong to other features and must survive a temporary stop.
constexpr int32_t kForeignBits = CPF_TRACE | CPF_MEASURE | CPF_STIMULATE;
constexpr int32_t kTemporaryStop = CPF_BREAK | CPF_TEMP;

}  // namespace

SavedCodePoint SaveCodePoint(CProcessor& processor, uint32_t address)
{
    SavedCodePoint saved;
    saved.word = processor.GetRawFlags(address, MS_CODE);
    for (const CodePointEntry& entry : ListedCodePoints(processor)) {
        if (IsCodeSpace(entry.space) && static_cast<uint32_t>(entry.address) == address) {
            saved.listed = true;
            saved.listedFlags = entry.flags;
            break;
        }
    }
    return saved;
}

void PutBackCodePoint(CProcessor& processor, uint32_t address, const SavedCodePoint& saved)
{
    if (saved.listed) {
        processor.SetCodePoint(address, saved.listedFlags, MS_CODE);
        if (saved.word != saved.listedFlags)
            processor.SetCodePoint(address, saved.word, MS_CODE);
        return;
    }
    if (saved.word == 0) {
        // Only breakpoint-type bits can be on the address now; taking them
        // off lists nothing.
        if (processor.GetRawFlags(address, MS_CODE) != 0)
            processor.ClearCodePoint(address, MS_CODE);
        return;
    }
    if (processor.GetRawFlags(address, MS_CODE) != saved.word)
        processor.SetCodePoint(address, saved.word, MS_CODE);
}

int32_t ExecuteOverCodePoint(CProcessor& processor)
{
    const uint32_t pc = processor.GetPC();
    const SavedCodePoint saved = SaveCodePoint(processor, pc);
    processor.ClearCodePoint(pc, MS_CODE);
    const int32_t result = processor.Execute();
    PutBackCodePoint(processor, pc, saved);
    return result;
}

bool TemporaryStops::Set(CProcessor& processor, uint32_t address)
{
    const int32_t word = processor.GetRawFlags(address, MS_CODE);
    if ((word & CPF_BREAK) && !(word & (CPF_DISABLED | CPF_TEMP)))
        return false;
    // A stop set earlier and not reached yet already holds what the user had.
    if (!(word & CPF_TEMP))
        saved_[address] = SaveCodePoint(processor, address);
    processor.SetCodePoint(address, (word & kForeignBits) | kTemporaryStop, MS_CODE);
    return true;
}

bool TemporaryStops::Settle(CProcessor& processor, uint32_t address)
{
    if (!processor.ClearTemporaryBreakpoint(address)) {
        // Something else took the stop off; what was saved for it is stale.
        saved_.erase(address);
        return false;
    }
    Restore(processor, address);
    return true;
}

void TemporaryStops::Restore(CProcessor& processor, uint32_t address)
{
    auto found = saved_.find(address);
    if (found == saved_.end())
        return;
    SavedCodePoint back = found->second;
    saved_.erase(found);
    // The trace, measure and stimulation bits are whatever they are now: they
    // may have been switched while the stop was pending.
    const int32_t foreignNow = processor.GetRawFlags(address, MS_CODE) & kForeignBits;
    back.word = (back.word & ~(kForeignBits | CPF_TEMP)) | foreignNow;
    if (back.listed)
        back.listedFlags = (back.listedFlags & ~CPF_STIMULATE) | (foreignNow & CPF_STIMULATE);
    PutBackCodePoint(processor, address, back);
}

#include "app/CodePointCommands.h"

#include <cstdio>
#include <memory>

#include "app/LineTable.h"
#include "app/SessionDocument.h"
#include "common/MemorySpaces.h"
#include "debuginfo/DebugDatabase.h"

namespace {

constexpr int32_t kUnlistedFlags = CPF_TEMP | CPF_TRACE | CPF_MEASURE;

// Hexadecimal digits for an address of a space: 2, 4 or 8 by its limit.
int AddressDigits(CProcessor& processor, int32_t space)
{
    const uint32_t limit = uint32_t(processor.GetSpaceLimit(space));
    return limit <= 0xFF ? 2 : limit <= 0xFFFF ? 4 : 8;
}

uint32_t AddressMask(int digits)
{
    return digits == 2 ? 0xFFu : digits == 4 ? 0xFFFFu : 0xFFFFFFFFu;
}

std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

}  // namespace

std::vector<CodePointEntry> ListedCodePoints(CProcessor& processor)
{
    // A plug-in whose cursor never comes back to 0 would list for ever: the
    // walk ends at far more points than a program can have.
    constexpr size_t kMaxListed = size_t(1) << 20;
    std::vector<CodePointEntry> entries;
    intptr_t cursor = 0;
    CodePointEntry entry{};
    while (entries.size() < kMaxListed && processor.EnumCodePoints(&cursor, &entry)) {
        entries.push_back(entry);
        if (cursor == 0)
            break;
    }
    return entries;
}

void ClearListedCodePoints(CProcessor& processor)
{
    for (const CodePointEntry& e : ListedCodePoints(processor))
        processor.ClearCodePoint(uint32_t(e.address), e.space);
}

void WriteCodeFlags(CProcessor& processor, uint32_t address, int32_t flags)
{
    flags &= 0xFF00;
    const int32_t listed = flags & ~kUnlistedFlags;
    processor.SetCodePoint(address, listed, MS_CODE);
    if (listed == 0)
        processor.ClearCodePoint(address, MS_CODE);  // drops the empty entry; the word is 0 now
    if (flags & kUnlistedFlags)
        processor.SetCodePoint(address, flags, MS_CODE);  // the word only
}

// --- Commands on the current row ---

CodePointCommands::CodePointCommands(CVARNODoc& document, CodePointDisplay& display)
    : document_(document), display_(display)
{
}

// A breakpoint that shares its address with a single point leaves that
// point in place, whether it is set or cleared.
void CodePointCommands::ToggleBreakpoint(const std::optional<CodeRow>& current)
{
    if (!document_.HasProcessor() || !current || !current->usable)
        return;
    const uint32_t address = current->address;
    // Read and written together: during a run, between two instructions.
    BreakpointRules& rules = document_.breakRules;
    document_.EditProcessor([address, also = current->alsoAt, &rules](CProcessor& processor) {
        const bool set = !processor.GetCodePointFlags(address, CPF_BREAK, MS_CODE);
        auto apply = [&](uint32_t at) {
            const int32_t points = processor.GetRawFlags(at, MS_CODE) & kSinglePointFlags;
            WriteCodeFlags(processor, at, set ? points | CPF_BREAK : points);
            if (!set)
                rules.Clear(at);
        };
        apply(address);
        for (uint32_t at : also)
            apply(at);
    });
    display_.RedrawAddress(address);
}

void CodePointCommands::SetBreakpoint(const std::optional<CodeRow>& current)
{
    if (!document_.HasProcessor() || !current || !current->usable)
        return;
    document_.EditProcessor([address = current->address, also = current->alsoAt](CProcessor& processor) {
        auto apply = [&](uint32_t at) {
            const int32_t points = processor.GetRawFlags(at, MS_CODE) & kSinglePointFlags;
            WriteCodeFlags(processor, at, points | CPF_BREAK);
        };
        apply(address);
        for (uint32_t at : also)
            apply(at);
    });
    display_.RedrawAddress(current->address);
}

void MarkMeasureStart(CProcessor& processor, uint32_t address)
{
    const int32_t flags = processor.GetRawFlags(address, MS_CODE);
    if (!(flags & CPF_BREAK))
        WriteCodeFlags(processor, address, flags | CPF_BREAK | CPF_DISABLED);
}

void CodePointCommands::SetMeasureStart(const std::optional<CodeRow>& current)
{
    if (!document_.HasProcessor() || !current || !current->usable)
        return;
    document_.EditProcessor(
        [address = current->address](CProcessor& processor) { MarkMeasureStart(processor, address); });
    display_.RedrawAddress(current->address);
}

// The processor's flags are not touched: tracing marks the point when it
// starts.
void CodePointCommands::ToggleTracepoint(const std::optional<CodeRow>& current)
{
    Tracepoint& tp = document_.tracepoint;
    if (!current) {
        if (tp.set)
            document_.ShowLocation(tp.address, true);
        return;
    }
    if (current->address == tp.address && current->row == tp.row) {
        tp.set = !tp.set;
        display_.RedrawAddress(current->address);
        return;
    }
    if (tp.set && tp.row != -1)
        display_.RedrawAddress(tp.address);
    if (current->usable) {
        tp.address = current->address;
        tp.row = current->row;
        tp.set = true;
        display_.RedrawAddress(current->address);
    }
}

// The processor measures only while the Analyser's "measure point ON" box is
// checked; whenever the point is placed or switched on, that box decides.
// The session's fields change here at once; the processor's record changes
// with the processor: during a run, between two instructions.
void CodePointCommands::ToggleMeasurePoint(const std::optional<CodeRow>& current)
{
    MeasurePoint& mp = document_.measurePoint;
    if (!current) {
        if (mp.Set())
            document_.ShowLocation(mp.address, true);
        return;
    }
    std::vector<uint32_t> changed;
    ProcessorEdit edit;  // empty: the processor keeps what it has
    if (current->address == mp.address && current->row == mp.row) {
        mp.set = !mp.set;
        edit = mp.PlaceInProcessor(mp.set && mp.measuringOn, false);
        changed.push_back(current->address);
    } else {
        if (mp.set && mp.row != -1) {
            // Moved off onto a row that takes no point, it stays shown but
            // measures nothing.
            edit = mp.PlaceInProcessor(false, true);
            changed.push_back(mp.address);
        }
        if (current->usable) {
            mp.address = current->address;
            mp.row = current->row;
            mp.set = true;
            edit = mp.PlaceInProcessor(mp.measuringOn, true);
            changed.push_back(current->address);
        }
    }
    if (edit && !document_.EditProcessor(edit) && document_.HasProcessor())
        return;  // drawn when the run ends
    for (uint32_t address : changed)
        display_.RedrawAddress(address);
    if (display_.AnalyserVisible())
        display_.UpdateAnalyserMeasure();
}

// The session's record of the point is this thread's; the processor's flags
// change through the run guard.
void CodePointCommands::ToggleStimulationPoint(const std::optional<CodeRow>& current)
{
    if (!display_.AnalyserVisible())
        return;
    StimulationPoint& sp = document_.stimulationPoint;
    if (!current) {
        if (sp.set)
            document_.ShowLocation(sp.address, true);
        return;
    }
    if (!document_.HasProcessor())
        return;
    auto take = [this](uint32_t address) {
        document_.EditProcessor(
            [address](CProcessor& p) { WriteCodeFlags(p, address, p.GetRawFlags(address, MS_CODE) & ~CPF_STIMULATE); });
    };
    auto add = [this](uint32_t address) {
        document_.EditProcessor(
            [address](CProcessor& p) { WriteCodeFlags(p, address, p.GetRawFlags(address, MS_CODE) | CPF_STIMULATE); });
    };
    if (current->address == sp.address && current->row == sp.row) {
        if (sp.set)
            take(sp.address);
        else
            add(sp.address);
        sp.set = !sp.set;
        display_.RedrawAddress(current->address);
    } else {
        // A point placed by a command has no row; it still moves, so the
        // processor never holds two stimulation points.
        if (sp.set && (sp.row != -1 || current->usable)) {
            take(sp.address);
            sp.set = false;
            display_.RedrawAddress(sp.address);
        }
        if (current->usable) {
            add(current->address);
            sp.address = current->address;
            sp.row = current->row;
            sp.set = true;
            display_.RedrawAddress(current->address);
        }
    }
    display_.UpdateAnalyserStimulation();
}

bool CodePointCommands::EditCodePoints(std::function<void(CProcessor&, std::vector<uint32_t>&)> change)
{
    // Shared with the edit, which may outlive this call; read here only
    // when the edit has been applied before EditProcessor returned.
    auto edited = std::make_shared<std::vector<uint32_t>>();
    if (!document_.EditProcessor([change = std::move(change), edited](CProcessor& p) { change(p, *edited); }))
        return false;
    for (uint32_t address : *edited)
        display_.RedrawAddress(address);
    return true;
}

// Access breaks of the data spaces are listed too; their numbers are no
// code addresses, so they are left as they are. The list is read with the
// change, so during a run both happen between two instructions.
void CodePointCommands::DeleteAll()
{
    document_.breakRules.ClearAll();
    EditCodePoints([](CProcessor& p, std::vector<uint32_t>& changed) {
        for (const CodePointEntry& entry : ListedCodePoints(p)) {
            if (!IsCodeSpace(entry.space))
                continue;
            const uint32_t address = uint32_t(entry.address);
            WriteCodeFlags(p, address, p.GetRawFlags(address, MS_CODE) & kSinglePointFlags);
            changed.push_back(address);
        }
    });
}

void CodePointCommands::DeactivateAll()
{
    EditCodePoints([](CProcessor& p, std::vector<uint32_t>& changed) {
        for (const CodePointEntry& entry : ListedCodePoints(p)) {
            const uint32_t address = uint32_t(entry.address);
            if (!IsCodeSpace(entry.space) || !(p.GetRawFlags(address, MS_CODE) & CPF_BREAK))
                continue;
            WriteCodeFlags(p, address, p.GetRawFlags(address, MS_CODE) | CPF_DISABLED);
            changed.push_back(address);
        }
    });
}

CodePointCommands::CommandState CodePointCommands::TracepointState() const
{
    return {true, document_.tracepoint.set};
}

CodePointCommands::CommandState CodePointCommands::MeasurePointState() const
{
    return {true, document_.measurePoint.Set()};
}

CodePointCommands::CommandState CodePointCommands::StimulationPointState() const
{
    return {display_.AnalyserVisible(), document_.stimulationPoint.set};
}

// --- Breakpoints dialog ---

BreakpointsDialogModel::BreakpointsDialogModel(CVARNODoc& document, CodePointDisplay& display)
    : document_(document), display_(display)
{
}

std::string BreakpointsDialogModel::BreakpointName(uint32_t address) const
{
    const ProcedureInfo* range = document_.Database().ProcedureForAddress(address);
    if (!range)
        return "unknown procedure";
    if (range->name != "LIB")
        return range->name;
    std::string label;
    if (document_.Database().LabelForAddress(address, label, MS_CODE, 3, 0) == 1)
        return label;
    return "LIB";
}

// The dialog is modal and refused during a run; the handle says so, and with
// none (a run began after all) it shows and changes nothing.
void BreakpointsDialogModel::Open()
{
    rows_.clear();
    const std::optional<StoppedProcessor> stopped = document_.WhenStopped();
    if (!stopped)
        return;
    CProcessor* p = stopped->Get();
    for (const CodePointEntry& entry : ListedCodePoints(*p)) {
        BreakpointRow row;
        row.space = entry.space;
        const int digits = AddressDigits(*p, entry.space);
        row.address = uint32_t(entry.address);
        if (entry.flags & CPF_BREAK) {
            // A point on a line's start names the line; one an assembler
            // view put inside a line names its address.
            const SourcePosition at = FindSourcePosition(document_.Database(), row.address);
            std::string place = document_.Database().HasLineAt(row.address) ? FileLineText(at) : std::string();
            if (place.empty())
                place = Hex(row.address, digits);
            row.text = BreakpointName(row.address) + "   , " + place;
            const int32_t raw = IsCodeSpace(entry.space) ? p->GetRawFlags(row.address, MS_CODE) : entry.flags;
            row.icon = (raw & CPF_DISABLED) ? BI_DISABLED : BI_ENABLED;
            row.rule = document_.breakRules.At(row.address).value_or(BreakRule{});
            row.hits = document_.breakRules.HitsAt(row.address);
        } else {
            const int32_t access = entry.flags & (CPF_READ | CPF_WRITE);
            const char* kind = access == (CPF_READ | CPF_WRITE) ? "RW"
                               : access == CPF_READ             ? "R"
                               : access == CPF_WRITE            ? "W"
                                                                : "??";
            row.address &= AddressMask(digits);
            const char letter = entry.space > 0 && entry.space < 0x80 ? char(entry.space) : '?';
            row.text = ": " + Hex(row.address, digits) + " /" + letter + " - " + kind;
            row.icon = BI_OTHER;
        }
        rows_.push_back(std::move(row));
    }
}

bool BreakpointsDialogModel::SetRule(int row, const BreakRule& rule, std::string* reason)
{
    if (row < 0 || row >= int(rows_.size()) || rows_[size_t(row)].icon == BI_OTHER) {
        if (reason)
            *reason = "only a code breakpoint takes a condition, a hit count or a log message";
        return false;
    }
    BreakpointRow& shown = rows_[size_t(row)];
    if (rule == shown.rule)
        return true;  // an unchanged rule keeps its hit count
    if (!document_.breakRules.Set({shown.address}, rule, reason))
        return false;
    shown.rule = document_.breakRules.At(shown.address).value_or(BreakRule{});
    shown.hits = 0;
    return true;
}

void BreakpointsDialogModel::Select(int row, bool selected)
{
    if (row >= 0 && row < int(rows_.size()))
        rows_[size_t(row)].selected = selected;
}

void BreakpointsDialogModel::Delete()
{
    const std::optional<StoppedProcessor> stopped = document_.WhenStopped();
    if (!stopped)
        return;
    CProcessor* p = stopped->Get();
    bool accessRemoved = false;
    for (size_t i = 0; i < rows_.size();) {
        const BreakpointRow& row = rows_[i];
        if (!row.selected) {
            ++i;
            continue;
        }
        if (row.icon == BI_OTHER) {
            p->ClearCodePoint(row.address, row.space);
            accessRemoved = true;
        } else {
            WriteCodeFlags(*p, row.address, p->GetRawFlags(row.address, MS_CODE) & kSinglePointFlags);
            document_.breakRules.Clear(row.address);
            display_.RedrawAddress(row.address);
        }
        rows_.erase(rows_.begin() + std::ptrdiff_t(i));
    }
    if (accessRemoved)
        display_.RefreshMemoryWindows();
}

void BreakpointsDialogModel::Toggle()
{
    const std::optional<StoppedProcessor> stopped = document_.WhenStopped();
    if (!stopped)
        return;
    CProcessor* p = stopped->Get();
    for (BreakpointRow& row : rows_) {
        if (!row.selected || row.icon == BI_OTHER)
            continue;
        const int32_t raw = p->GetRawFlags(row.address, MS_CODE);
        const int32_t points = raw & kSinglePointFlags;
        if (raw & CPF_DISABLED) {
            WriteCodeFlags(*p, row.address, points | CPF_BREAK);
            p->ActivateCodePoint(row.address);
            row.icon = BI_ENABLED;
        } else {
            WriteCodeFlags(*p, row.address, points | CPF_BREAK | CPF_DISABLED);
            p->DeactivateCodePoint(row.address);
            row.icon = BI_DISABLED;
        }
        display_.RedrawAddress(row.address);
    }
}

// --- Tracepoint-Edit dialog ---

TracepointEditModel::TracepointEditModel(CVARNODoc& document) : document_(document) {}

void TracepointEditModel::Open()
{
    rows_ = document_.tracepoint.expressions;
    rows_.emplace_back();
    edited_ = -1;
}

std::string TracepointEditModel::AddressText() const
{
    const Tracepoint& tp = document_.tracepoint;
    if (!tp.set)
        return "";
    const std::optional<StoppedProcessor> p = document_.WhenStopped();
    const uint32_t limit = p ? uint32_t((*p)->GetSpaceLimit(MS_CODE)) : 0xFFFFu;
    return Hex(tp.address, limit <= 0xFFFF ? 4 : 8);
}

void TracepointEditModel::BeginEdit(int row)
{
    edited_ = (row >= 0 && row < int(rows_.size())) ? row : -1;
}

bool TracepointEditModel::DeleteExpressionEnabled() const
{
    return edited_ != -1 && edited_ != int(rows_.size()) - 1;
}

void TracepointEditModel::Return(const std::string& text)
{
    if (edited_ < 0 || edited_ >= int(rows_.size()))
        return;
    const int last = int(rows_.size()) - 1;
    if (text.empty()) {
        // The empty last row stays: it is where a new expression is typed.
        if (edited_ != last)
            rows_.erase(rows_.begin() + edited_);
        edited_ = -1;
        return;
    }
    rows_[size_t(edited_)] = text;
    if (edited_ == last) {
        rows_.emplace_back();
        edited_ = last + 1;
    } else {
        edited_ = 0;
    }
}

void TracepointEditModel::DeleteExpression()
{
    if (!DeleteExpressionEnabled())
        return;
    rows_.erase(rows_.begin() + edited_);
    edited_ = -1;
}

void TracepointEditModel::Ok()
{
    document_.tracepoint.expressions.assign(rows_.begin(), rows_.end() - 1);
}

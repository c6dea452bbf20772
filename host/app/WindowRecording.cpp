/*
 * Turns the counters of a RecordingSession into the snapshot that the listings, the project tree
 * and the profile rows draw from. Switch, Reset and Stop change the recording and, unless the
 * session refuses, end in Refresh, which empties the snapshot and rebuilds the parts whose flag is
 * on. ReadMarks works upwards: counters per address become marks per address, then marks per line,
 * then shares per module and procedure. ReadProfile fills the sorted rows. The const lookups read
 * only these containers and answer a missing entry with CM_NONE, no share or an empty text.
 */
#include "app/WindowRecording.h"

#include <algorithm>
#include <memory>

#include "app/CoverageReport.h"
#include "app/ProfileReport.h"
#include "app/ProjectModel.h"
#include "app/RecordingSession.h"
#include "app/Session.h"
#include "debuginfo/DebugDatabase.h"

WindowRecording::WindowRecording(Session& session)
    : session_(session), recording_(std::make_unique<RecordingSession>(session))
{
}

WindowRecording::~WindowRecording() = default;

bool WindowRecording::Switch(bool& flag, bool on, std::string& error)
{
    // flag refers to coverage_ or profile_ itself, so it is set first and the kinds are then built
    // from both members. Turning the profile on while coverage is on asks for RK_COVERAGE |
    // RK_PROFILE.
    const bool before = flag;
    flag = on;
    const unsigned kinds = (coverage_ ? RK_COVERAGE : 0u) | (profile_ ? RK_PROFILE : 0u);
    // The session refused: the flag goes back, so that it matches what is recorded, and the old
    // snapshot stays.
    if (!recording_->SetKinds(kinds, error)) {
        flag = before;
        return false;
    }
    Refresh();
    return true;
}

bool WindowRecording::Reset(std::string& error)
{
    if (!recording_->Clear(error))
        return false;
    Refresh();
    return true;
}

void WindowRecording::Stop()
{
    std::string error;
    if (coverage_ || profile_) {
        recording_->SetKinds(0, error);
        recording_->Clear(error);
    }
    // The flags go down before Refresh, which then only empties the snapshot and reads nothing
    // back.
    coverage_ = profile_ = false;
    Refresh();
}

void WindowRecording::Refresh()
{
    // Everything is emptied before anything is read, so a read that fails leaves no marks or rows
    // of an earlier stop behind.
    marks_.clear();
    modules_.clear();
    procedures_.clear();
    rows_.clear();
    cycles_ = 0;
    if (coverage_)
        ReadMarks();
    if (profile_)
        ReadProfile();
}

void WindowRecording::ReadMarks()
{
    std::string error;
    RecordedData data{};
    if (!recording_->ReadData(data, error))
        return;
    const RecordingLink& link = recording_->Link();
    // One mark for each address of the data. An address where no instruction starts keeps
    // CM_NOT_RAN too, as its count is 0.
    marks_.assign(data.size, CM_NOT_RAN);
    for (uint32_t a = 0; a < data.size; ++a) {
        const uint64_t ran = data.executions[a];
        if (ran == 0)
            continue;
        const uint64_t taken = data.taken[a];
        const bool conditional = (link.Shape(a) & kShapeConditional) != 0;
        // A conditional branch that ran 10 times is one way when taken 0 or 10 times, and CM_RAN
        // when taken 4 times. Other instructions that ran are CM_RAN whatever their taken count
        // says.
        marks_[a] = conditional && (taken == 0 || taken == ran) ? CM_ONE_WAY : CM_RAN;
    }
    // The lines' marks are taken now as well: the listings paint while a run
    // goes on, when the plug-in is not to be asked for instruction shapes.
    const DebugDatabase& database = session_.Document().Database();
    for (int m = 0; m < database.ModuleCount(); ++m) {
        const ModuleInfo* module = database.ModuleAt(m);
        if (!module || module->lines.empty())
            continue;
        ModuleLines& lines = modules_[module->index];
        const std::vector<CodeInstruction> code = ModuleInstructions(database, *module, link);
        for (const CodeInstruction& c : code) {
            if (c.line <= 0)
                continue;
            lines.lineOf[c.address] = c.line;
            // Reads marks_ as filled above, so an instruction beyond the recorded data gets
            // CM_NONE.
            const auto mark = static_cast<uint8_t>(MarkOfAddress(c.address));
            auto [at, added] = lines.lines.emplace(c.line, mark);
            if (added)
                continue;
            // Not ran < ran < one way: a line ran when any of its instructions
            // did, and is one way when any branch of it is.
            at->second = std::max(at->second, mark);
        }
        // A second pass, because a line's mark is final only after all instructions of the module
        // were seen. A line with code in two procedures counts in both, with the same mark.
        std::map<const ProcedureInfo*, std::map<int, uint8_t>> byProcedure;
        for (const CodeInstruction& c : code)
            if (c.line > 0 && c.procedure && IsNamedProcedure(*c.procedure))
                byProcedure[c.procedure][c.line] = lines.lines[c.line];
        // CM_ONE_WAY counts as hit as well: the marks 1, 2, 3, 1 give 4 lines found and 2 hit.
        auto count = [](const std::map<int, uint8_t>& marks, CoverageShare& share) {
            share.linesFound = int(marks.size());
            for (const auto& [line, mark] : marks)
                share.linesHit += mark >= CM_RAN ? 1 : 0;
        };
        count(lines.lines, lines.share);
        for (const auto& [procedure, marks] : byProcedure) {
            CoverageShare& share = procedures_[procedure];
            count(marks, share);
            ++lines.share.functionsFound;
            // A function counts as entered when the instruction at its start address ran, not when
            // just some line inside it did.
            if (procedure->start < data.size && data.executions[procedure->start] > 0)
                ++lines.share.functionsHit;
        }
    }
}

std::optional<CoverageShare> WindowRecording::ShareOf(const ModuleInfo& module) const
{
    const auto m = modules_.find(module.index);
    if (m == modules_.end() || m->second.share.linesFound == 0)
        return std::nullopt;
    return m->second.share;
}

std::optional<CoverageShare> WindowRecording::ShareOf(const ProcedureInfo& procedure) const
{
    // The key is the object's address, so the caller must pass the database's own ProcedureInfo; a
    // copy finds nothing.
    const auto p = procedures_.find(&procedure);
    if (p == procedures_.end() || p->second.linesFound == 0)
        return std::nullopt;
    return p->second;
}

std::string WindowRecording::AnnotationOf(const ProjectNode& node) const
{
    if (!coverage_)
        return {};
    std::optional<CoverageShare> share;
    if (node.kind == ProjectNodeKind::Module && node.module)
        share = ShareOf(*node.module);
    else if (node.kind == ProjectNodeKind::Procedure && node.procedure)
        share = ShareOf(*node.procedure);
    return share ? CoverageShareText(*share, node.kind == ProjectNodeKind::Module) : std::string();
}

// Rounded down: a share short of all is never shown as 100%.
std::string CoverageShareText(const CoverageShare& share, bool withFunctions)
{
    // The division is of integers: 199 of 200 gives 19900 / 200 = 99. A part with nothing found
    // shows 0% instead of dividing by zero.
    auto part = [](const char* what, int hit, int found) {
        return std::string(what) + " " + std::to_string(found ? hit * 100 / found : 0) + "% (" + std::to_string(hit) +
               "/" + std::to_string(found) + ")";
    };
    if (share.linesFound == 0)
        return {};
    std::string text = part("lines", share.linesHit, share.linesFound);
    if (withFunctions && share.functionsFound > 0)
        text += ", " + part("functions", share.functionsHit, share.functionsFound);
    return text;
}

void WindowRecording::ReadProfile()
{
    RecordedData data{};
    std::string error;
    const std::unique_ptr<Profile> profile = recording_->ReadProfile(data, error);
    if (!profile)
        return;
    cycles_ = profile->TotalCycles();
    // With no cycles recorded the divisor is 1, which keeps the percentages finite.
    const double total = cycles_ ? double(cycles_) : 1.0;
    for (const ProfiledFunction& f : profile->Functions()) {
        // Functions that neither ran nor were called get no row.
        if (f.inclusiveCycles == 0 && f.selfCycles == 0 && f.calls == 0)
            continue;
        ProfileRow row;
        row.name = f.name;
        row.start = f.start;
        row.calls = f.calls;
        row.inclusiveCycles = f.inclusiveCycles;
        row.selfCycles = f.selfCycles;
        row.inclusivePercent = 100.0 * double(f.inclusiveCycles) / total;
        row.selfPercent = 100.0 * double(f.selfCycles) / total;
        rows_.push_back(std::move(row));
    }
    // Stable, so functions with equal self cycles keep the order of the profile and rows do not
    // swap between stops without cause.
    std::stable_sort(rows_.begin(), rows_.end(),
                     [](const ProfileRow& a, const ProfileRow& b) { return a.selfCycles > b.selfCycles; });
}

int WindowRecording::MarkOfAddress(uint32_t address) const
{
    // The bounds check also covers the time without coverage, when marks_ is empty.
    return address < marks_.size() ? int(marks_[address]) : int(CM_NONE);
}

int WindowRecording::MarkOfLine(const ModuleInfo& module, int line) const
{
    const auto m = modules_.find(module.index);
    if (m == modules_.end())
        return CM_NONE;
    const auto l = m->second.lines.find(line);
    return l == m->second.lines.end() ? int(CM_NONE) : int(l->second);
}

int WindowRecording::MarkOfLineAt(const ModuleInfo& module, uint32_t address) const
{
    const auto m = modules_.find(module.index);
    if (m == modules_.end())
        return CM_NONE;
    const auto l = m->second.lineOf.find(address);
    // Goes from the address to its line and then to the line's mark, so each instruction of a line
    // gives the same combined mark, not its own.
    return l == m->second.lineOf.end() ? int(CM_NONE) : MarkOfLine(module, l->second);
}

/*
 * Turns the execution counters of a recorded run into lcov text and a one-line summary.
 * LcovTracefile takes the modules one by one: ModuleInstructions decodes the code behind the line
 * table, the instructions are gathered by source line, and the function, branch and line records
 * are written from that map. The counters are indexed by code address, and an address past their
 * size counts as never run. The totals summed on the way are what CoverageSummaryText prints.
 * Nothing is kept between calls.
 */
#include "app/CoverageReport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "app/LineTable.h"
#include "app/RecordingLink.h"
#include "app/SessionPaths.h"
#include "debuginfo/DebugDatabase.h"

std::vector<CodeInstruction> ModuleInstructions(const DebugDatabase& database, const ModuleInfo& module,
                                                const RecordingLink& link)
{
    std::vector<uint32_t> starts;
    // Only neighbouring duplicates are dropped, so the records must come in address order: 0x10,
    // 0x10, 0x14 give the starts 0x10 and 0x14. A start lower than the one before it would leave
    // that earlier range empty.
    for (const LineInfo& l : module.lines)
        if (starts.empty() || starts.back() != l.address)
            starts.push_back(l.address);
    std::vector<CodeInstruction> code;
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint32_t start = starts[i];
        const ProcedureInfo* procedure = database.ProcedureForAddress(start, const_cast<ModuleInfo*>(&module));
        // Past the procedure's end lie constants or another module's code.
        uint32_t end = procedure ? procedure->end + 1 : module.highest + 1;
        if (i + 1 < starts.size())
            end = std::min(end, starts[i + 1]);
        // end is exclusive, while procedure->end is the last address inside, hence the + 1 above.
        // Each range starts afresh at a line record, so a wrong decode in one cannot shift the
        // next. The second test keeps the walk within 16-bit code addresses.
        for (uint32_t a = start; a < end && a <= 0xFFFF;) {
            CodeInstruction c;
            c.address = a;
            c.shape = link.Shape(a);
            const SourcePosition at = FindSourcePosition(database, a);
            c.line = at.module == &module ? at.line : 0;
            c.procedure = at.procedure;
            code.push_back(c);
            // The low byte of the shape is the instruction's length; at least 1 is added so that a
            // length of 0 cannot stall the loop.
            a += uint32_t(std::max(1, c.shape & 0xFF));
        }
    }
    return code;
}

std::string ModuleSourceFile(const ModuleInfo& module, const std::string& documentPath)
{
    const std::string path = ModuleSourcePath(module, documentPath);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // When no absolute path can be formed, the path is returned as it was found. lexically_normal
    // works on the text alone, so the source file need not exist.
    return error ? path : absolute.lexically_normal().string();
}

bool IsNamedProcedure(const ProcedureInfo& procedure)
{
    return !procedure.name.empty() && procedure.name != "LIB" && procedure.name != "CONST" &&
           procedure.start <= procedure.end;
}

namespace {

struct LineCoverage {
    uint64_t count = 0;
    std::vector<uint32_t> branches;  // the conditional branches' addresses
};

int Percent(int hit, int found)
{
    // Rounds halves up: 1 of 8 is (100 + 4) / 8 = 13. Nothing found gives 0 instead of a division
    // by zero, and the 64-bit product cannot overflow.
    return found ? int((uint64_t(hit) * 100 + uint64_t(found) / 2) / uint64_t(found)) : 0;
}

}  // namespace

std::string LcovTracefile(const DebugDatabase& database, const RecordedData& data, const RecordingLink& link,
                          const std::string& documentPath, CoverageTotals* totals)
{
    auto executions = [&](uint32_t a) { return a < data.size ? data.executions[a] : 0; };
    std::string text = "TN:\n";
    CoverageTotals all;
    for (int m = 0; m < database.ModuleCount(); ++m) {
        const ModuleInfo* module = database.ModuleAt(m);
        if (!module || module->lines.empty())
            continue;
        // Ordered by line number, so the BRDA and DA records come out ascending although the code
        // may visit the lines in another order.
        std::map<int, LineCoverage> lines;
        for (const CodeInstruction& c : ModuleInstructions(database, *module, link)) {
            if (c.line <= 0)
                continue;
            LineCoverage& l = lines[c.line];
            // The maximum, not the sum: a line whose instructions ran 5, 5 and 2 times counts 5,
            // not 12.
            l.count = std::max(l.count, executions(c.address));
            if (c.shape & kShapeConditional)
                l.branches.push_back(c.address);
        }
        if (lines.empty())
            continue;
        text += "SF:" + ModuleSourceFile(*module, documentPath) + "\n";
        std::vector<std::pair<int, const ProcedureInfo*>> functions;
        for (const auto& p : module->procedures) {
            if (!IsNamedProcedure(*p))
                continue;
            // The function's own line (its declaration) is the lowest
            // recorded at its entry.
            uint32_t line = 0;
            for (const LineInfo& l : module->lines)
                if (l.address == p->start && (line == 0 || l.line < line))
                    line = l.line;
            if (line == 0 && !database.LineForAddress(p->start, module->index, p.get(), line))
                continue;
            if (line == 0)
                continue;
            functions.emplace_back(int(line), p.get());
        }
        std::sort(functions.begin(), functions.end(),
                  [](const auto& a, const auto& b) { return a.second->start < b.second->start; });
        int functionsHit = 0;
        for (const auto& [line, p] : functions)
            text += "FN:" + std::to_string(line) + "," + p->name + "\n";
        for (const auto& [line, p] : functions) {
            // A function's count is that of the instruction at its entry address.
            const uint64_t count = executions(p->start);
            functionsHit += count != 0;
            text += "FNDA:" + std::to_string(count) + "," + p->name + "\n";
        }
        text += "FNF:" + std::to_string(functions.size()) + "\nFNH:" + std::to_string(functionsHit) + "\n";
        int branchesFound = 0, branchesHit = 0;
        for (const auto& [number, l] : lines) {
            // b numbers the line's branches from 0 in the order they were gathered and serves as
            // lcov's block number; the 0 or 1 after it is the branch within the block.
            for (size_t b = 0; b < l.branches.size(); ++b) {
                const uint32_t a = l.branches[b];
                const uint64_t ran = executions(a);
                const uint64_t jumped = a < data.size ? data.taken[a] : 0;
                const std::string prefix = "BRDA:" + std::to_string(number) + "," + std::to_string(b) + ",";
                if (ran == 0) {
                    text += prefix + "0,-\n" + prefix + "1,-\n";
                } else {
                    text += prefix + "0," + std::to_string(jumped) + "\n";
                    // Relies on taken never exceeding executions, as the subtraction is unsigned.
                    // 10 runs with 3 jumps give 3 and 7, both ways hit; 10 with 10 give 10 and 0,
                    // one way hit.
                    text += prefix + "1," + std::to_string(ran - jumped) + "\n";
                    branchesHit += (jumped != 0) + (ran - jumped != 0);
                }
                // Both ways count as found even when the branch never ran, so unexecuted code
                // lowers the percentage.
                branchesFound += 2;
            }
        }
        text += "BRF:" + std::to_string(branchesFound) + "\nBRH:" + std::to_string(branchesHit) + "\n";
        int linesHit = 0;
        for (const auto& [number, l] : lines) {
            linesHit += l.count != 0;
            text += "DA:" + std::to_string(number) + "," + std::to_string(l.count) + "\n";
        }
        text += "LF:" + std::to_string(lines.size()) + "\nLH:" + std::to_string(linesHit) + "\nend_of_record\n";
        all.linesFound += int(lines.size());
        all.linesHit += linesHit;
        all.functionsFound += int(functions.size());
        all.functionsHit += functionsHit;
        all.branchesFound += branchesFound;
        all.branchesHit += branchesHit;
    }
    // The caller's totals are replaced, not added to; they are all zero when no module gave a
    // record.
    if (totals)
        *totals = all;
    return text;
}

std::string CoverageSummaryText(const CoverageTotals& t)
{
    // Large enough for nine 32-bit numbers of up to 11 characters each and the 42 characters of
    // fixed text.
    char text[160];
    std::snprintf(text, sizeof text, "lines %d/%d (%d%%) functions %d/%d (%d%%) branches %d/%d (%d%%)", t.linesHit,
                  t.linesFound, Percent(t.linesHit, t.linesFound), t.functionsHit, t.functionsFound,
                  Percent(t.functionsHit, t.functionsFound), t.branchesHit, t.branchesFound,
                  Percent(t.branchesHit, t.branchesFound));
    return text;
}

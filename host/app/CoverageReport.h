// Line, function and branch coverage of a recorded run, by the line table,
// as an lcov tracefile (genhtml, Coverage Gutters, CI coverage services).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Recording.h"

class DebugDatabase;
class RecordingLink;
struct ModuleInfo;
struct ProcedureInfo;

// One instruction of a module's code, with the line the line table gives it
// (0: none of this module's lines).
struct CodeInstruction {
    uint32_t address = 0;
    int shape = 1;  // RecordingLink::Shape
    int line = 0;
    const ProcedureInfo* procedure = nullptr;
};

// The module's instructions in address order, walked from each of its line
// records to the next one within the procedure that holds it.
std::vector<CodeInstruction> ModuleInstructions(const DebugDatabase& database, const ModuleInfo& module,
                                                const RecordingLink& link);

// The source file a module's lines are numbered in: its recorded path, else
// its name with ".c" (".c51") beside the program file; absolute.
std::string ModuleSourceFile(const ModuleInfo& module, const std::string& documentPath);

// A named procedure of the program, not one of the loader's anonymous blocks.
bool IsNamedProcedure(const ProcedureInfo& procedure);

struct CoverageTotals {
    int linesFound = 0, linesHit = 0;
    int functionsFound = 0, functionsHit = 0;
    int branchesFound = 0, branchesHit = 0;
};

// The tracefile's text: one record per module with lines (SF, FN/FNDA,
// FNF/FNH, BRDA, BRF/BRH, DA, LF/LH, end_of_record). A line's count is its
// most executed instruction's; each conditional branch gives two BRDA
// entries, jumped (0) and fallen through (1), "-" while it never ran.
std::string LcovTracefile(const DebugDatabase& database, const RecordedData& data, const RecordingLink& link,
                          const std::string& documentPath, CoverageTotals* totals = nullptr);

// "lines H/F (P%) functions H/F (P%) branches H/F (P%)".
std::string CoverageSummaryText(const CoverageTotals& totals);

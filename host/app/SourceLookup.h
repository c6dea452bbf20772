// Where an address lies in the program's source: its module, procedure and
// line, from the debug database. Used for stop reports, "where" and any
// front end that shows a location as text.
#pragma once

#include <cstdint>

class DebugDatabase;
struct ModuleInfo;
struct ProcedureInfo;

struct SourcePosition {
    ModuleInfo* module = nullptr;        // null: outside every module
    ProcedureInfo* procedure = nullptr;  // null: outside every procedure of the module
    int line = 0;                        // 0: no line; else the line whose code holds the address
};

SourcePosition FindSourcePosition(const DebugDatabase& database, uint32_t address);

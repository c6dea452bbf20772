// The program's line table, as every front end asks it: which module,
// procedure and source line hold a code address, and where a source line's
// code begins. The window, the batch mode and the debug adapter all ask here,
// so a stop, a breakpoint and a frame name the same line.
//
// Every lookup is a search in the debug database's ordered records,
// logarithmic in their number, apart from finding the procedure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DebugDatabase;
struct ModuleInfo;
struct ProcedureInfo;

struct SourcePosition {
    ModuleInfo* module = nullptr;        // null: outside every module
    ProcedureInfo* procedure = nullptr;  // null: outside every procedure of the module
    int line = 0;                        // 0: no line; else the line whose code holds the address
    uint32_t lineAddress = 0;            // with a line: the address of the record that gave it
};

SourcePosition FindSourcePosition(const DebugDatabase& database, uint32_t address);

// "file.c:LINE" of a position with a line (the module's name where it names
// no source file), "" without one.
std::string FileLineText(const SourcePosition& position);

// The source file of a module: its recorded path, else the module's name
// with ".c", then ".c51", beside the program file (".c" when neither is there).
std::string ModuleSourcePath(const ModuleInfo& module, const std::string& documentPath);

// Where a breakpoint on a source line goes: the first line at or after the
// one asked for that has code, at the start of each of its address ranges.
struct LinePlace {
    // The line a stop at the first address reports: the line found, or a
    // later one that shares its first address. 0 when no line has code.
    int line = 0;
    std::vector<uint32_t> addresses;  // ascending; empty when line is 0
};

LinePlace PlaceOnLine(const DebugDatabase& database, int moduleIndex, uint32_t line);

// SDCC's debug file (NAME.cdb, written by "sdcc --debug" beside the .ihx
// and .omf): modules, functions with their code ranges, symbols with their
// C scopes and places, structures, and the C and assembler line records.
//
// Reading is in two steps, so that a file that turns out useless leaves the
// database as it was: ParseCdb turns the text into records, ApplyCdb puts
// them into the debug database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class DebugDatabase;

// One type chain, e.g. "{3}DG,STshape:S": the declarators from the outside
// in (DA<n>d, DF, DG, DC, DX, DD, DP, DI) and then the base type.
struct CdbType {
    int size = 0;
    std::vector<std::string> chain;
    bool isSigned = false;
};

// A symbol or function record: S:<scope>$<name>$<level>$<block>(<type>),...
struct CdbSymbol {
    char scopeKind = 'G';  // 'G' global, 'F' file static, 'L' local
    std::string scope;     // file name for 'F', "module.function" for 'L'
    std::string name;
    int level = 0;
    int block = 0;
    CdbType type;
    char space = 'Z';
    bool onStack = false;
    int stackOffset = 0;
    std::vector<std::string> registers;  // for space 'R', as written
    bool isFunction = false;             // an F record
    std::string key;                     // "<scope>$<name>$<level>$<block>" as written, for the linker records
    int module = -1;                     // index into CdbProgram::modules
};

struct CdbStructure {
    std::string scope;  // file the structure is declared in
    std::string name;
    struct Member {
        int offset = 0;
        CdbSymbol symbol;
    };
    std::vector<Member> members;
    int module = -1;
};

struct CdbLine {
    std::string file;  // C file for C records, module for assembler records
    uint32_t line = 0;
    int level = 0;
    int block = 0;
    uint32_t address = 0;
    bool assembler = false;
};

// Linker records that give an address to a symbol or a function's end.
struct CdbAddress {
    std::string key;  // "<scope>$<name>$<level>$<block>" as the record writes it
    uint32_t address = 0;
    bool functionEnd = false;  // an "X" record
};

struct CdbProgram {
    // Addresses of assembler labels ("_flag") from the modules' relocated
    // listings (.rst): SDCC 4.2 gives bit variables no linker record.
    std::unordered_map<std::string, uint32_t> labels;
    std::vector<std::string> modules;
    std::vector<CdbSymbol> symbols;  // S and F records in file order
    std::vector<CdbStructure> structures;
    std::vector<CdbLine> lines;
    std::vector<CdbAddress> addresses;
    size_t recordCount = 0;   // lines that were records of a known kind and parsed
    size_t skippedLines = 0;  // lines that did not parse
    // The first of them, as the user is told of them: "line 7 (symbol flag)".
    std::vector<std::string> skipped;
    // Type names from the modules' C sources: name and the words of its type.
    std::vector<std::pair<std::string, std::string>> typedefs;
};

// How many skipped lines a message names.
inline constexpr size_t kSkippedNamed = 3;

// Parses the text of a .cdb file. Never fails: lines that do not parse are
// counted in skippedLines.
CdbProgram ParseCdb(const char* text, size_t size);

// What ApplyCdb put into the database.
struct CdbApplied {
    int modules = 0;
    int procedures = 0;
    int symbols = 0;
    int lines = 0;
};

// Fills the database from the records: a "LIBRARY" module first, then one
// module per M record with its functions, symbols, structure types and line
// records. Sets the database's layout to SDCC's and the frame pointer when
// the program has one (framePointer, from the map file, when the debug file
// does not name it; -1 for none), and likewise the external stack's.
CdbApplied ApplyCdb(DebugDatabase& database, const CdbProgram& program, int32_t framePointer = -1,
                    int32_t externalFramePointer = -1);

// The SDCC debug file of a program file, looked for beside it.
struct SdccDebugFile {
    enum class State {
        Missing,     // no .cdb beside the program
        Stale,       // older than the program
        Unreadable,  // cannot be read, or holds no module
        Usable,
    };
    State state = State::Missing;
    std::string path;
    std::unique_ptr<CdbProgram> program;
    int32_t framePointer = -1;          // from NAME.map
    int32_t externalFramePointer = -1;  // the same, of the external stack
    // The one message for the user: for a stale or unreadable file, and for
    // a usable one with lines that did not parse. Empty otherwise.
    std::string message;
};

// Looks for NAME.cdb beside NAME.omf, NAME.ihx, NAME.abs or NAME.hex and
// parses it. The program file's own time decides whether the debug file is
// stale; files written by one link may differ by a moment either way.
SdccDebugFile FindSdccDebugFile(const std::string& programPath);

// The frame pointer's DATA address from the linker's map file ("_bp", or
// "_bpx" for the external stack's), -1 when the map does not list it.
int32_t FramePointerFromMap(const std::string& mapText, const std::string& name = "_bp");

// Adds the type names a C source defines at file level ("typedef struct
// item Item;" gives Item and "struct item"); structures without a tag and
// array or function types are left out.
void ReadSourceTypedefs(const std::string& source, std::vector<std::pair<std::string, std::string>>& out);

// Adds the labels of a relocated listing ("      000000   459 _flag::") to
// labels.
void ReadListingLabels(const std::string& rstText, std::unordered_map<std::string, uint32_t>& labels);

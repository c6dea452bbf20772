// What is known about the loaded program beyond its bytes: modules, their
// code blocks, symbols, line numbers and C types. One instance lives for the
// whole process; a session empties it when it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "debuginfo/DebugInfoEvents.h"
#include "debuginfo/TypeDescriptor.h"

class CProcessor;

struct ProcedureInfo {
    std::string name;  // "LIB" and "CONST" name anonymous blocks
    uint32_t start = 0xFFFFFFFF;
    uint32_t end = 0;  // inclusive

    bool Contains(uint32_t address) const { return start <= address && address <= end; }
};

struct LineInfo {
    uint32_t address = 0;
    uint32_t line = 0;  // the 16-bit line number
};

struct ModuleInfo {
    int extendedDebug = 0;
    int index = 0;
    std::string sourcePath;
    std::string name;
    std::vector<std::unique_ptr<ProcedureInfo>> procedures;
    uint32_t highest = 0;
    uint32_t lowest = 0xFFFFFFFF;
    // Every line record of the module, in address order and, at one
    // address, by line number. A line may have several: SDCC records a for
    // statement at its initialisation and again at its increment.
    std::vector<LineInfo> lines;
    // The same records by line number, then address.
    std::vector<LineInfo> linesByNumber;
    // Blocks that found no place in the list. They are shown in the project
    // window, which keeps pointers to them, so they live as long as the module.
    std::vector<std::unique_ptr<ProcedureInfo>> unplaced;
};

// Where a symbol's value lives besides plain memory: a compiler's debug file
// can place locals in registers or in the frame of a reentrant function.
enum SymbolStorage : uint8_t {
    SS_MEMORY = 0,     // at address in space
    SS_REGISTERS = 1,  // in registerCodes, least significant byte first
    SS_STACK = 2,      // in IDATA at the frame pointer plus stackOffset
    SS_XSTACK = 3,     // in PDATA at the external stack's frame pointer plus stackOffset
    SS_OPTIMISED = 4,  // a local the compiler keeps nowhere (an empty register list)
    SS_UNPLACED = 5,   // a symbol the debug information gives no address
};

// Register codes of SS_REGISTERS: 0-7 are R0-R7 of the bank in force, codes
// from 0x80 on are the special function register at that direct address.
inline constexpr int kMaxSymbolRegisters = 4;

struct SymbolInfo {
    uint32_t address = 0;
    int space = 0;
    int kind = 0;  // 1 local, 2 public, 3 segment or global
    int module = -1;
    ProcedureInfo* procedure = nullptr;
    std::string name;
    TypeRef type;

    // Set by the SDCC debug-file reader; other symbols keep the defaults.
    uint8_t storage = SS_MEMORY;
    uint8_t registerCount = 0;
    uint8_t registerCodes[kMaxSymbolRegisters] = {};
    int16_t stackOffset = 0;
    // C scope of a local: nesting level and block number, as the compiler
    // numbers them in the function.
    int16_t level = 0;
    int32_t block = 0;
};

// How the program lays out multi-byte values and pointers in target memory.
enum class ProgramLayout {
    Processor,  // as the processor's IsLittleEndian answers; pointers read by the processor
    Sdcc,       // least significant byte first; SDCC's generic and spaced pointers
};

// The C scope in force from a code address on, as the line records of a
// compiler's debug file give it.
struct LineScope {
    uint32_t address = 0;
    uint32_t line = 0;
    int16_t level = 0;
    int32_t block = 0;
};

enum SymbolKind : int { SK_LOCAL = 1, SK_PUBLIC = 2, SK_GLOBAL = 3 };

// Maximum length of a name FindLabel writes, so that callers can size their
// buffers (kLabelBufferSize bytes with the terminator).
inline constexpr int kLabelBufferSize = 64;

class DebugDatabase {
public:
    DebugDatabase();
    ~DebugDatabase();
    DebugDatabase(const DebugDatabase&) = delete;
    DebugDatabase& operator=(const DebugDatabase&) = delete;

    // Collaborators; any may be null.
    void SetProcessor(CProcessor* processor) { processor_ = processor; }
    void SetProjectAnnouncer(ProjectAnnouncer* announcer) { announcer_ = announcer; }
    void SetMessages(LoaderMessages* messages) { messages_ = messages; }

    void ClearDatabase();

    // Settings of the session.
    std::string sourcePathPrefix;
    // Where the listings look for sources they do not find beside the
    // program; chosen by the user and kept in the workspace.
    std::string sourceFolder;
    int64_t absoluteFileTime = 0;  // as FileModificationTime gives it
    bool extendedDebugSeen = false;
    bool objectLoaded = false;
    // Set by the SDCC debug-file reader, reset by ClearDatabase.
    ProgramLayout layout = ProgramLayout::Processor;
    // DATA address of the frame pointer of reentrant functions, -1 when the
    // program has none; the same for a program built for the external stack.
    int32_t framePointerAddress = -1;
    int32_t externalFramePointerAddress = -1;

    // Drops what a program file put in: modules, their symbols and lines,
    // types. The processor's own names (global symbols of no module) stay.
    void ClearProgramInformation();

    // Reading an absolute object file: 1 read to its end, 0 a record failed
    // its checksum, -1 the file could not be opened.
    int ReadAbsoluteFile(const std::string& path, ProgressSink* progress = nullptr);
    // The same over bytes in memory; path names the file for the source check.
    int ReadAbsoluteImage(const uint8_t* data, size_t size, const std::string& path, ProgressSink* progress = nullptr);
    // Builds the descriptors of one type-definition record's content (without
    // the checksum); they become the pending type list. False when a field
    // runs past the end; what was built until then stays.
    bool ReadTypeRecord(const uint8_t* content, size_t length);

    // Building blocks, shared by the reader and the exported functions.
    ModuleInfo* AddModule(const std::string& name, const std::string& sourcePath);
    // Returns the procedure when it was placed in the module's list, else null.
    ProcedureInfo* AddProcedure(ModuleInfo* module, const std::string& name, uint32_t start, uint32_t end,
                                ModuleInfo* parent);
    ProcedureInfo* AddScopeProcedure(ModuleInfo* module, const std::string& name);
    void WidenProcedure(ModuleInfo* module, ProcedureInfo* procedure, uint32_t address);
    void ReorderProcedures(ModuleInfo* module);
    void AddSymbol(uint32_t address, const std::string& name, int kind, int space, int module, ProcedureInfo* procedure,
                   TypeRef type);
    void AddLineRecord(uint32_t address, uint32_t line, int moduleIndex);
    // A descriptor owned by the database until ClearDatabase.
    CTypdesc* CreateTypdesc(int32_t kind);
    // Adds a symbol record as given and returns it; the caller fills the
    // fields beyond those of AddSymbol. Null when a public record replaced
    // an earlier one of the same name, kind and space (then that one is
    // returned updated).
    SymbolInfo* AddSymbolRecord(uint32_t address, const std::string& name, int kind, int space, int module,
                                ProcedureInfo* procedure, TypeRef type);
    // Structure tags, for casts to structure pointers.
    void RegisterStructureTag(const std::string& tag, CTypdesc* structure);
    CTypdesc* StructureByTag(const std::string& tag) const;
    // Type names of the program's sources ("Item" for "struct item"), as the
    // words of the type they name, for casts and sizeof.
    void AddTypedef(const std::string& name, const std::string& text);
    const std::string* TypedefText(const std::string& name) const;
    // A pointer type to target, made once and kept: kind TK_POINTER (3-byte
    // generic) or TK_SPACED_POINTER with the memory-space code (1 IDATA,
    // 2 XDATA, 3 PDATA, 4 DATA, 5 CODE).
    CTypdesc* PointerTypeTo(TypeRef target, int32_t kind, int32_t memorySpace);
    // C scopes by code address, in address order.
    void SetLineScopes(std::vector<LineScope> scopes) { lineScopes_ = std::move(scopes); }
    const LineScope* LineScopeAt(uint32_t address) const;

    // Lookups.
    int ModuleCount() const { return static_cast<int>(modules_.size()); }
    ModuleInfo* ModuleAt(int index) const;
    int ModuleIndexByName(const std::string& name, ModuleInfo** module = nullptr) const;
    // Lowest code address of the module, -1 when it has none.
    int64_t ModuleStartAddress(int index) const;
    ModuleInfo* ModuleForAddress(uint32_t address) const;
    ProcedureInfo* ProcedureForAddress(uint32_t address, ModuleInfo* module = nullptr) const;
    ProcedureInfo* ProcedureByName(const std::string& name, ModuleInfo* module = nullptr) const;
    SymbolInfo* FindSymbol(const std::string& name, int moduleIndex, const ProcedureInfo* procedure) const;
    SymbolInfo* LookupQualifiedSymbol(const std::string& text) const;
    // A plain C name as the code at pc sees it: a local of the procedure
    // executing (in a block in force, the innermost first), a file static of
    // its module, then a symbol of no procedure that is not another module's
    // static. Used for programs whose debug information carries C scopes.
    SymbolInfo* FindVisibleSymbol(const std::string& name, uint32_t pc) const;
    // Whether a local is in scope at pc: its function executes there and,
    // for a block's local, the block is open.
    bool SymbolVisibleAt(const SymbolInfo& symbol, uint32_t pc) const;
    // Address of the latest symbol of that name, within the module unless
    // the index is -1 and within the procedure when one is given; 0 and
    // false when there is none.
    bool AddressOfName(const std::string& name, uint32_t& address, int moduleIndex,
                       const ProcedureInfo* procedure) const;
    int LabelForAddress(uint32_t address, std::string& text, int space, int kindMask, int width) const;
    ModuleInfo* OwnerModuleForCode(uint32_t address) const;
    // The lowest address of the line's records.
    bool LineToAddress(uint32_t line, int moduleIndex, uint32_t& address) const;
    // Every record address of the line, ascending; empty when it has none.
    std::vector<uint32_t> LineAddresses(uint32_t line, int moduleIndex) const;
    // The first line at or after line that has a record; false when none.
    bool LineWithCodeFrom(uint32_t line, int moduleIndex, uint32_t& found) const;
    // Where the line's address ranges begin: each record address whose
    // preceding record (in address order) belongs to another line. A
    // breakpoint on the line goes on each, so that it stops once per pass
    // through each range.
    std::vector<uint32_t> LineRangeStarts(uint32_t line, int moduleIndex) const;
    // The source line whose code holds the address, from the module's own
    // line records only: the record nearest at or below the address (and not
    // below the procedure's start when one is given). Where several lines
    // start at that address (a loop head and its body), the highest number:
    // the statement that executes there. False when there is none. The
    // record's address goes to recordAddress when asked for.
    bool LineForAddress(uint32_t address, int moduleIndex, const ProcedureInfo* procedure, uint32_t& line,
                        uint32_t* recordAddress = nullptr) const;
    bool NextLineAddress(uint32_t& address, int moduleIndex) const;
    bool PreviousLineAddress(uint32_t& address, int moduleIndex) const;
    bool HasLineAt(uint32_t address) const;
    bool ModuleHasLines(int moduleIndex) const;
    bool HasLineInformation() const;

    // Views over the maps.
    const std::vector<SymbolInfo*>* SymbolsNamed(const std::string& name) const;
    const std::vector<std::unique_ptr<SymbolInfo>>* SymbolsAt(uint32_t address) const;
    const std::vector<uint16_t>* LinesAt(uint32_t address) const;
    const std::vector<std::unique_ptr<CTypdesc>>& TypeDescriptors() const { return types_; }
    const std::vector<CTypdesc*>& PendingTypes() const { return pendingTypes_; }
    size_t SymbolCount() const;
    // The name index itself, for walks over every symbol (the Locals window).
    const std::unordered_map<std::string, std::vector<SymbolInfo*>>& SymbolNameIndex() const { return symbolsByName_; }

private:
    class Reader;
    // The C scope at pc when it lies in the procedure, else null.
    const LineScope* ScopeInProcedure(const ProcedureInfo* procedure, uint32_t pc) const;
    bool VisibleIn(const SymbolInfo& symbol, const ProcedureInfo* procedure, const LineScope* scope) const;
    friend class Reader;

    CProcessor* processor_ = nullptr;
    ProjectAnnouncer* announcer_ = nullptr;
    LoaderMessages* messages_ = nullptr;

    std::vector<std::unique_ptr<ModuleInfo>> modules_;
    std::vector<std::unique_ptr<CTypdesc>> types_;
    std::vector<CTypdesc*> pendingTypes_;
    // The address lists own the symbols; the name lists point to the same ones.
    std::unordered_map<uint32_t, std::vector<std::unique_ptr<SymbolInfo>>> symbolsByAddress_;
    std::unordered_map<std::string, std::vector<SymbolInfo*>> symbolsByName_;
    std::unordered_map<uint32_t, std::vector<uint16_t>> linesByAddress_;
    std::unordered_map<std::string, CTypdesc*> structureTags_;
    std::unordered_map<std::string, std::string> typedefs_;
    std::vector<LineScope> lineScopes_;
    struct PointerKey {
        TypeRef target;
        int32_t kind;
        int32_t space;
        bool operator==(const PointerKey&) const = default;
    };
    std::vector<std::pair<PointerKey, CTypdesc*>> pointerTypes_;
};

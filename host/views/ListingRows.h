// The rows of a listing without its widget: one module of the loaded program
// as source lines (HLL), source lines with their disassembly (MIX) or
// disassembly only (ASM), each row with its kind, address and line flags.
// The listing view renders them; the benchmarks and tests build them alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/ViewModes.h"

class CProcessor;
class DebugDatabase;
struct ModuleInfo;

// Row kinds (held where the list keeps a row's image).
enum ListingRowKind : int {
    LRK_DISASSEMBLY = 2,  // MIX: an instruction under its source line
    LRK_CODE = 3,         // ASM: every row; HLL, MIX: a source line with a line record
    LRK_TEXT = 4,         // HLL, MIX: a source line without code of its own
};

// Line flags (HLL and MIX).
enum ListingLineFlag : uint16_t {
    LLF_COMMENT_OPEN = 1,  // HLL: a block comment is still open after this line
    LLF_CODE_ROW = 2,      // code points and the program counter can be shown here
    LLF_SOURCE_ROW = 4,    // MIX: a source line
};

struct ListingRow {
    int kind = LRK_CODE;
    uint32_t address = 0;
    uint16_t flags = 0;
    std::string label;  // ASM, MIX: the label column (HLL shows the line number there)
    std::string bytes;  // ASM: the instruction bytes
    std::string text;   // the text column: source line or instruction
};

struct ListingColumn {
    const char* title;
    int width;
};

// The columns of a mode: "BKPT", "Label", ... with their widths in pixels.
std::vector<ListingColumn> ListingColumns(int mode);
// Index of the column that holds a row's text.
int ListingTextColumn(int mode);

// One block comment state step over a line (bit 0: inside a comment).
uint16_t NextCommentState(uint16_t state, const std::string& line);

// A line cut into the pieces the comment colouring draws.
struct TextPiece {
    size_t start;
    size_t length;
    bool comment;
};
std::vector<TextPiece> CommentPieces(const std::string& line, bool startsInComment);

class ListingRows {
public:
    // Builds the rows of a module in a mode. HLL and MIX read the source
    // file as ReadSource finds it; when it cannot be read the ASM rows are
    // built, ASM is returned and missingFile names the file looked for.
    // Returns the mode built.
    int Build(int mode, ModuleInfo& module, CProcessor& processor, const DebugDatabase& database,
              const std::string& documentPath, std::string* missingFile = nullptr);
    // The same over source lines already read (no file is opened).
    void BuildSourceRows(const std::vector<std::string>& lines, const ModuleInfo& module);
    void BuildMixedRows(const std::vector<std::string>& lines, const ModuleInfo& module, CProcessor& processor,
                        const DebugDatabase& database);
    void BuildAsmRows(const ModuleInfo& module, CProcessor& processor, const DebugDatabase& database);
    void Clear() { rows_.clear(); }

    // Reads the module's source file as the listing finds it: as named,
    // beside the program, in the source folder. False when none can be read,
    // with the file name the debug information gives in namedFile; the
    // module's path is then left as it was.
    static bool ReadSource(ModuleInfo& module, const std::string& documentPath, const std::string& sourceFolder,
                           std::vector<std::string>& lines, std::string* namedFile = nullptr);

    int Mode() const { return mode_; }
    const std::vector<ListingRow>& Rows() const { return rows_; }
    std::vector<ListingRow>& MutableRows() { return rows_; }
    int Count() const { return static_cast<int>(rows_.size()); }
    const ListingRow& At(int row) const { return rows_[size_t(row)]; }

    // The row that shows an address: ASM the first not below it; HLL and MIX
    // the code row with that address, else the one with the greatest
    // address below it. -1 when none.
    int LocateAddress(uint32_t address) const;
    // Rows on which the program counter and breakpoints are shown.
    bool CanCarryProgramCounter(int row) const;
    // Rows on which trace, measure and stimulation points are shown.
    bool CanCarryCodePoints(int row) const;
    // The row a code-point key acts on from the current row: ASM the row
    // itself, MIX the row when it is a disassembly row (else -1), HLL the row
    // or the first code row below it (-1 when none). moved tells that HLL
    // went on to a later row.
    int CodePointRow(int row, bool* moved = nullptr) const;
    // The document's at-cursor commands may act on this row (Run to Cursor,
    // the current position): ASM any row, else code rows.
    bool IsUsableRow(int row) const;

private:
    int mode_ = VM_HLL;
    std::vector<ListingRow> rows_;
};

// One disassembled instruction as the listings show it; active breakpoints
// are taken out of the way while the bytes are read. Returns the length.
int DisassembleAt(CProcessor& processor, uint32_t address, std::string& text, std::string* bytes);

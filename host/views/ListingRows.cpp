#include "views/ListingRows.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "app/SessionPaths.h"
#include "common/Processor.h"
#include "debuginfo/DebugDatabase.h"

namespace {

std::string Hex84(uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "%8.4X", address);
    return text;
}

// The lowest address of each source line, asked for in line order: one walk
// along the module's records in line order, not a search per line.
class LineStarts {
public:
    explicit LineStarts(const ModuleInfo& module) : lines_(module.linesByNumber), next_(lines_.begin()) {}

    bool Of(uint32_t line, uint32_t& address)
    {
        if (line > 0xFFFF) {
            // Numbers are kept as 16 bits.
            const uint16_t number = static_cast<uint16_t>(line);
            const auto at = std::lower_bound(lines_.begin(), lines_.end(), number,
                                             [](const LineInfo& r, uint16_t n) { return r.line < n; });
            if (at == lines_.end() || at->line != number)
                return false;
            address = at->address;
            return true;
        }
        while (next_ != lines_.end() && next_->line < line)
            ++next_;
        if (next_ == lines_.end() || next_->line != line)
            return false;
        address = next_->address;
        return true;
    }

private:
    const std::vector<LineInfo>& lines_;
    std::vector<LineInfo>::const_iterator next_;
};

// Where the address range of a line that starts at start ends: the next
// record of another line in address order, not past the procedure that holds
// start. start itself when neither bounds it (one instruction is shown).
uint32_t RangeEnd(const ModuleInfo& module, const ProcedureInfo* procedure, uint32_t start, uint32_t line)
{
    auto it = std::upper_bound(module.lines.begin(), module.lines.end(), start,
                               [](uint32_t a, const LineInfo& r) { return a < r.address; });
    while (it != module.lines.end() && it->line == static_cast<uint16_t>(line))
        ++it;
    uint32_t end = it != module.lines.end() ? it->address : start;
    if (procedure && (it == module.lines.end() || !procedure->Contains(end)))
        end = procedure->end + 1;
    return end;
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    lines.clear();
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        for (char& c : line)
            if (c == '\t')
                c = ' ';
        lines.push_back(std::move(line));
    }
    return !file.bad();
}

}  // namespace

std::vector<ListingColumn> ListingColumns(int mode)
{
    switch (mode) {
    case VM_ASM: return {{"BKPT", 40}, {"Label", 100}, {"Code", 90}, {"Command", 1000}};
    case VM_MIX: return {{"BKPT", 40}, {"Label", 100}, {"Command", 1000}};
    default: return {{"BKPT", 40}, {"Line", 48}, {"SourceCode", 1000}};
    }
}

int ListingTextColumn(int mode)
{
    return mode == VM_ASM ? 3 : 2;
}

uint16_t NextCommentState(uint16_t state, const std::string& line)
{
    const size_t lastStar = line.rfind('*');
    const size_t lastSlash = line.rfind('/');
    if (state & LLF_COMMENT_OPEN) {
        if (line.find("*/") == std::string::npos)
            return state;
        // A new "/*" after the close keeps the comment open.
        if (lastStar != std::string::npos && lastSlash != std::string::npos && lastStar == lastSlash + 1)
            return state;
        return uint16_t(state & ~LLF_COMMENT_OPEN);
    }
    if (line.find("/*") != std::string::npos && line.find("/**") == std::string::npos &&
        !(lastStar != std::string::npos && lastSlash != std::string::npos && lastSlash == lastStar + 1))
        return uint16_t(state | LLF_COMMENT_OPEN);
    return state;
}

std::vector<TextPiece> CommentPieces(const std::string& line, bool startsInComment)
{
    std::vector<TextPiece> pieces;
    size_t at = 0;
    if (startsInComment) {
        const size_t close = line.find("*/");
        const size_t end = close == std::string::npos ? line.size() : close + 2;
        pieces.push_back({0, end, true});
        at = end;
    }
    while (at < line.size()) {
        const size_t lineComment = line.find("//", at);
        const size_t block = line.find("/*", at);
        if (lineComment != std::string::npos && (block == std::string::npos || lineComment < block)) {
            if (lineComment > at)
                pieces.push_back({at, lineComment - at, false});
            pieces.push_back({lineComment, line.size() - lineComment, true});
            break;
        }
        if (block == std::string::npos) {
            pieces.push_back({at, line.size() - at, false});
            break;
        }
        if (block > at)
            pieces.push_back({at, block - at, false});
        const size_t close = line.find("*/", block + 2);
        const size_t end = close == std::string::npos ? line.size() : close + 2;
        pieces.push_back({block, end - block, true});
        at = end;
    }
    return pieces;
}

int DisassembleAt(CProcessor& processor, uint32_t address, std::string& text, std::string* bytes)
{
    const int32_t flags = processor.GetCodePointFlags(address, 0, MS_CODE);
    const bool active = (flags & CPF_BREAK) && !(flags & CPF_DISABLED);
    if (active)
        processor.DeactivateCodePoint(address);
    char buffer[256] = {};
    int length = processor.Disassemble(address, buffer, 1);
    buffer[sizeof buffer - 1] = 0;
    if (length <= 0)
        length = 1;
    text = buffer;
    if (bytes) {
        bytes->clear();
        for (int i = 0; i < length; ++i) {
            uint32_t value = 0;
            processor.Read(address + uint32_t(i), &value, MS_CODE);
            char hex[8];
            std::snprintf(hex, sizeof hex, "%2.2X ", value & 0xFF);
            *bytes += hex;
        }
    }
    if (active)
        processor.ActivateCodePoint(address);
    return length;
}

bool ListingRows::ReadSource(ModuleInfo& module, const std::string& documentPath, const std::string& sourceFolder,
                             std::vector<std::string>& lines, std::string* namedFile)
{
    const std::string directory = DirectoryPart(documentPath);
    std::string folder = sourceFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // The file the debug information names, else the module's C file; the
    // ".c51" name is only a fallback and never what is reported missing.
    const std::string named = module.sourcePath.empty() ? module.name + ".c" : module.sourcePath;
    const std::string file = FileNamePart(named);
    std::vector<std::string> candidates;
    if (!module.sourcePath.empty())
        candidates.push_back(module.sourcePath);
    // A name the compiler wrote relative to its own directory is looked for
    // beside the opened file and in the chosen source folder too.
    if (module.sourcePath.empty() || module.sourcePath[0] != '/')
        candidates.push_back(directory + file);
    if (!folder.empty())
        candidates.push_back(folder + file);
    candidates.push_back(directory + module.name + ".c51");
    if (!folder.empty())
        candidates.push_back(folder + module.name + ".c51");
    for (const std::string& candidate : candidates)
        if (ReadLines(candidate, lines)) {
            module.sourcePath = candidate;
            return true;
        }
    if (namedFile)
        *namedFile = file;
    return false;
}

int ListingRows::Build(int mode, ModuleInfo& module, CProcessor& processor, const DebugDatabase& database,
                       const std::string& documentPath, std::string* missingFile)
{
    if (mode != VM_ASM) {
        std::vector<std::string> lines;
        if (ReadSource(module, documentPath, database.sourceFolder, lines, missingFile)) {
            if (mode == VM_MIX)
                BuildMixedRows(lines, module, processor, database);
            else
                BuildSourceRows(lines, module);
            return mode_;
        }
    }
    BuildAsmRows(module, processor, database);
    return mode_;
}

void ListingRows::BuildAsmRows(const ModuleInfo& module, CProcessor& processor, const DebugDatabase& database)
{
    mode_ = VM_ASM;
    rows_.clear();
    std::string label;
    for (const auto& procedure : module.procedures) {
        if (procedure->name == "CONST" || procedure->start > procedure->end)
            continue;
        for (uint64_t address = procedure->start; address <= procedure->end;) {
            const uint32_t at = static_cast<uint32_t>(address);
            ListingRow row;
            row.kind = LRK_CODE;
            row.address = at;
            if (database.LabelForAddress(at, label, MS_CODE, 3, 4))
                row.label = label;
            else
                row.label = Hex84(at);
            address += uint64_t(DisassembleAt(processor, at, row.text, &row.bytes));
            rows_.push_back(std::move(row));
        }
    }
}

void ListingRows::BuildSourceRows(const std::vector<std::string>& lines, const ModuleInfo& module)
{
    mode_ = VM_HLL;
    rows_.clear();
    rows_.reserve(lines.size());
    uint16_t state = 0;
    LineStarts starts(module);
    for (size_t n = 0; n < lines.size(); ++n) {
        ListingRow row;
        uint32_t address = 0;
        const bool code = starts.Of(uint32_t(n + 1), address);
        row.kind = code ? LRK_CODE : LRK_TEXT;
        row.address = code ? address : 0;
        row.text = lines[n];
        state = NextCommentState(state, row.text);
        row.flags = uint16_t(code ? (state | LLF_CODE_ROW) : state);
        rows_.push_back(std::move(row));
    }
    // Of consecutive code lines that share one address only the last one is
    // a code row: the address belongs to the statement that ends there.
    bool remembered = false;
    uint32_t last = 0;
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
        if (!(it->flags & LLF_CODE_ROW))
            continue;
        if (remembered && it->address == last)
            it->flags = uint16_t(it->flags & ~LLF_CODE_ROW);
        last = it->address;
        remembered = true;
    }
}

void ListingRows::BuildMixedRows(const std::vector<std::string>& lines, const ModuleInfo& module, CProcessor& processor,
                                 const DebugDatabase& database)
{
    mode_ = VM_MIX;
    std::vector<ListingRow> source;
    source.reserve(lines.size());
    int64_t previous = -1;
    size_t previousRow = 0;
    LineStarts starts(module);
    for (size_t n = 0; n < lines.size(); ++n) {
        ListingRow row;
        uint32_t address = 0;
        row.text = lines[n];
        if (starts.Of(uint32_t(n + 1), address)) {
            if (int64_t(address) == previous) {
                source[previousRow].kind = LRK_TEXT;
                source[previousRow].address = address;
            }
            row.kind = LRK_CODE;
            row.address = address;
            char label[24];
            std::snprintf(label, sizeof label, "L%zu:", n + 1);
            row.label = label;
            previous = address;
            previousRow = source.size();
        } else {
            row.kind = LRK_TEXT;
        }
        source.push_back(std::move(row));
    }

    rows_.clear();
    rows_.reserve(source.size() * 3);
    auto disassembly = [&](uint32_t address, uint32_t& next) {
        ListingRow row;
        row.kind = LRK_DISASSEMBLY;
        row.address = address;
        row.flags = LLF_CODE_ROW;
        row.label = Hex84(address);
        next = address + uint32_t(DisassembleAt(processor, address, row.text, nullptr));
        rows_.push_back(std::move(row));
    };
    bool inserted = false;
    uint32_t afterLast = 0;   // the address after the last instruction inserted
    size_t tailPosition = 0;  // where the tail goes: after that instruction
    bool anyCode = false;
    uint32_t lastSourceAddress = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        ListingRow& row = source[i];
        row.flags = row.kind == LRK_CODE ? uint16_t(LLF_CODE_ROW | LLF_SOURCE_ROW) : uint16_t(LLF_SOURCE_ROW);
        rows_.push_back(row);
        if (row.kind != LRK_CODE)
            continue;
        anyCode = true;
        lastSourceAddress = row.address;
        // Of a run of code lines with one address only the last gets the code.
        if (i + 1 < source.size() && source[i + 1].kind == LRK_CODE && source[i + 1].address == row.address)
            continue;
        // The line's code is each of its address ranges: from a start to
        // the next record of another line (in address order), within the
        // procedure. A for statement's increment shows under its own line.
        const uint32_t a = row.address;
        const uint32_t line = uint32_t(i + 1);
        const ProcedureInfo* procedure = database.ProcedureForAddress(a, const_cast<ModuleInfo*>(&module));
        uint32_t next = a;
        auto showRange = [&](uint32_t start) {
            const ProcedureInfo* holder = procedure && procedure->Contains(start)
                                              ? procedure
                                              : database.ProcedureForAddress(start, const_cast<ModuleInfo*>(&module));
            const uint32_t boundary = RangeEnd(module, holder, start, line);
            if (boundary <= start) {
                disassembly(start, next);
                return;
            }
            for (uint32_t at = start; at < boundary; at = next) {
                disassembly(at, next);
                if (next <= at)
                    break;
            }
        };
        showRange(a);
        if (line <= 0xFFFF) {
            // The line's further ranges: its records whose preceding record
            // (by address) is another line's.
            const auto& byNumber = module.linesByNumber;
            auto it = std::lower_bound(byNumber.begin(), byNumber.end(), line,
                                       [](const LineInfo& r, uint32_t n) { return r.line < n; });
            for (; it != byNumber.end() && it->line == line; ++it) {
                if (it->address <= a)
                    continue;
                const auto at = std::lower_bound(module.lines.begin(), module.lines.end(), it->address,
                                                 [](const LineInfo& r, uint32_t x) { return r.address < x; });
                if (at != module.lines.begin() && std::prev(at)->line != line)
                    showRange(it->address);
            }
        }
        inserted = true;
        afterLast = next;
        tailPosition = rows_.size();
    }
    if (!inserted || !anyCode)
        return;
    const ProcedureInfo* last = database.ProcedureForAddress(lastSourceAddress, const_cast<ModuleInfo*>(&module));
    if (!last || afterLast > last->end)
        return;
    std::vector<ListingRow> rest(rows_.begin() + std::ptrdiff_t(tailPosition), rows_.end());
    rows_.resize(tailPosition);
    for (uint64_t at = afterLast; at <= last->end;) {
        uint32_t next = 0;
        disassembly(uint32_t(at), next);
        if (next <= at)
            break;
        at = next;
    }
    for (ListingRow& r : rest)
        rows_.push_back(std::move(r));
}

int ListingRows::LocateAddress(uint32_t address) const
{
    if (mode_ == VM_ASM) {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].address >= address)
                return int(i);
        return -1;
    }
    auto isCodeRow = [&](const ListingRow& r) {
        return mode_ == VM_MIX ? r.flags == LLF_CODE_ROW : (r.flags & LLF_CODE_ROW) != 0;
    };
    int best = -1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const ListingRow& r = rows_[i];
        if (!isCodeRow(r))
            continue;
        if (r.address == address)
            return int(i);
        if (r.address < address && (best < 0 || r.address > rows_[size_t(best)].address))
            best = int(i);
    }
    return best;
}

bool ListingRows::CanCarryProgramCounter(int row) const
{
    if (row < 0 || row >= Count())
        return false;
    const ListingRow& r = At(row);
    if (mode_ == VM_ASM)
        return true;
    if (mode_ == VM_MIX)
        return r.flags == LLF_CODE_ROW;
    return (r.flags & LLF_CODE_ROW) != 0;
}

bool ListingRows::CanCarryCodePoints(int row) const
{
    if (row < 0 || row >= Count())
        return false;
    const ListingRow& r = At(row);
    if (mode_ == VM_ASM)
        return true;
    if (mode_ == VM_MIX)
        return !(r.flags & LLF_SOURCE_ROW);
    return (r.flags & LLF_CODE_ROW) != 0;
}

bool ListingRows::IsUsableRow(int row) const
{
    if (row < 0 || row >= Count())
        return false;
    return mode_ == VM_ASM || (At(row).flags & LLF_CODE_ROW) != 0;
}

int ListingRows::CodePointRow(int row, bool* moved) const
{
    if (moved)
        *moved = false;
    if (row < 0 || row >= Count())
        return -1;
    if (mode_ == VM_ASM)
        return row;
    if (mode_ == VM_MIX) {
        if (At(row).kind == LRK_DISASSEMBLY)
            return row;
        // A source row: its line's first instruction, which follows it; a
        // line without code gives the next line's, as HLL does.
        for (int i = row + 1; i < Count(); ++i) {
            if (At(i).kind == LRK_DISASSEMBLY)
                return i;
            if (moved && (At(i).flags & LLF_SOURCE_ROW))
                *moved = true;
        }
        return -1;
    }
    for (int i = row; i < Count(); ++i) {
        if (At(i).flags & LLF_CODE_ROW) {
            if (moved)
                *moved = i != row;
            return i;
        }
    }
    return -1;
}

#include "debuginfo/CdbReader.h"

#include "common/PlainText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <string_view>
#include <unordered_map>

#include "common/Processor.h"
#include "debuginfo/DebugDatabase.h"
#include "debuginfo/FileImage.h"

namespace {

using std::string_view;

bool ParseInt(string_view text, int& out)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// "1_0" and "1" are both level 1: SDCC adds a sub-level after an underscore.
bool ParseLevel(string_view text, int& out)
{
    size_t underscore = text.find('_');
    return ParseInt(text.substr(0, underscore), out);
}

bool ParseHex(string_view text, uint32_t& out)
{
    if (text.empty() || text.size() > 8)
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out, 16);
    return ec == std::errc() && ptr == end;
}

// Splits at commas outside brackets.
std::vector<string_view> SplitFields(string_view text)
{
    std::vector<string_view> fields;
    size_t start = 0;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '[' || c == '(' || c == '{')
            ++depth;
        else if ((c == ']' || c == ')' || c == '}') && depth > 0)
            --depth;
        else if (c == ',' && depth == 0) {
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    fields.push_back(text.substr(start));
    return fields;
}

// Declarators a real type never comes near; a longer chain is refused.
constexpr size_t kMaxTypeChain = 256;
// No object is larger than the 8051's largest memory space.
constexpr int64_t kLargestObject = 0x10000;

// "{3}DG,STshape:S"; "{1}:S" (no base type at all) is C's bool.
bool ParseType(string_view text, CdbType& type)
{
    if (text.size() < 3 || text[0] != '{')
        return false;
    size_t close = text.find('}');
    if (close == string_view::npos || !ParseInt(text.substr(1, close - 1), type.size) || type.size < 0)
        return false;
    string_view chain = text.substr(close + 1);
    size_t colon = chain.rfind(':');
    if (colon != string_view::npos) {
        string_view sign = chain.substr(colon + 1);
        if (sign != "S" && sign != "U")
            return false;
        type.isSigned = sign == "S";
        chain = chain.substr(0, colon);
        if (chain.empty())
            return true;
    }
    size_t start = 0;
    for (size_t i = 0; i <= chain.size(); ++i) {
        if (i == chain.size() || chain[i] == ',') {
            if (i == start || type.chain.size() == kMaxTypeChain)
                return false;
            type.chain.emplace_back(chain.substr(start, i - start));
            start = i + 1;
        }
    }
    // The dimensions of an array in front of its element: their product
    // times the element's least size must fit in a space.
    int64_t elements = 1;
    for (const std::string& part : type.chain) {
        if (part.compare(0, 2, "DA") != 0 || part.size() < 3)
            break;
        int n = 0;
        string_view count(part.data() + 2, part.size() - 2);
        if (count.back() == 'd')
            count.remove_suffix(1);
        if (!ParseInt(count, n) || n < 0)
            return false;
        elements *= n;
        if (elements > kLargestObject)
            return false;
    }
    return !type.chain.empty();
}

// "<scope>$<name>$<level>$<block>(<type>),<space>,<on stack>,<offset>[,...]"
// after the record letter and colon.
bool ParseSymbol(string_view text, CdbSymbol& symbol, bool function)
{
    if (text.empty())
        return false;
    symbol.scopeKind = text[0];
    if (symbol.scopeKind != 'G' && symbol.scopeKind != 'F' && symbol.scopeKind != 'L' && symbol.scopeKind != 'S')
        return false;
    size_t d1 = text.find('$');
    if (d1 == string_view::npos)
        return false;
    symbol.scope = std::string(text.substr(1, d1 - 1));
    size_t d2 = text.find('$', d1 + 1);
    if (d2 == string_view::npos)
        return false;
    symbol.name = std::string(text.substr(d1 + 1, d2 - d1 - 1));
    size_t d3 = text.find('$', d2 + 1);
    size_t open = text.find('(', d2 + 1);
    if (d3 == string_view::npos || open == string_view::npos || d3 > open)
        return false;
    if (symbol.name.empty() || !ParseLevel(text.substr(d2 + 1, d3 - d2 - 1), symbol.level) ||
        !ParseInt(text.substr(d3 + 1, open - d3 - 1), symbol.block))
        return false;
    symbol.key = std::string(text.substr(0, open));
    size_t close = text.find(')', open);
    if (close == string_view::npos || !ParseType(text.substr(open + 1, close - open - 1), symbol.type))
        return false;
    string_view rest = text.substr(close + 1);
    if (rest.empty() || rest[0] != ',')
        return false;
    std::vector<string_view> fields = SplitFields(rest.substr(1));
    if (fields.size() < 3 || fields[0].size() != 1)
        return false;
    symbol.space = fields[0][0];
    int onStack = 0;
    if (!ParseInt(fields[1], onStack) || !ParseInt(fields[2], symbol.stackOffset))
        return false;
    symbol.onStack = onStack != 0;
    symbol.isFunction = function;
    if (symbol.space == 'R' && !function) {
        if (fields.size() < 4 || fields[3].size() < 2 || fields[3].front() != '[' || fields[3].back() != ']')
            return false;
        string_view list = fields[3].substr(1, fields[3].size() - 2);
        size_t start = 0;
        for (size_t i = 0; i <= list.size() && !list.empty(); ++i) {
            if (i == list.size() || list[i] == ',') {
                symbol.registers.emplace_back(list.substr(start, i - start));
                start = i + 1;
            }
        }
    }
    return true;
}

// "F<file>$<name>[({<offset>}S:<member>)...]" after "T:".
bool ParseStructure(string_view text, CdbStructure& structure)
{
    if (text.size() < 2 || text[0] != 'F')
        return false;
    size_t dollar = text.find('$');
    size_t open = text.find('[');
    if (dollar == string_view::npos || open == string_view::npos || dollar > open || text.back() != ']')
        return false;
    structure.scope = std::string(text.substr(1, dollar - 1));
    structure.name = std::string(text.substr(dollar + 1, open - dollar - 1));
    if (structure.name.empty())
        return false;
    string_view members = text.substr(open + 1, text.size() - open - 2);
    size_t i = 0;
    while (i < members.size()) {
        if (members[i] != '(')
            return false;
        int depth = 0;
        size_t end = i;
        for (; end < members.size(); ++end) {
            if (members[end] == '(')
                ++depth;
            else if (members[end] == ')' && --depth == 0)
                break;
        }
        if (end >= members.size())
            return false;
        string_view item = members.substr(i + 1, end - i - 1);  // {offset}S:S$name...
        size_t brace = item.find('}');
        if (item.empty() || item[0] != '{' || brace == string_view::npos)
            return false;
        CdbStructure::Member member;
        if (!ParseInt(item.substr(1, brace - 1), member.offset) || member.offset < 0)
            return false;
        string_view body = item.substr(brace + 1);
        if (body.substr(0, 2) != "S:" || !ParseSymbol(body.substr(2), member.symbol, false))
            return false;
        structure.members.push_back(std::move(member));
        i = end + 1;
    }
    return true;
}

// "L:..." after the colon.
bool ParseLinker(string_view text, CdbProgram& program)
{
    size_t colon = text.rfind(':');
    if (colon == string_view::npos || colon == 0)
        return false;
    uint32_t address = 0;
    if (!ParseHex(text.substr(colon + 1), address))
        return false;
    string_view key = text.substr(0, colon);
    if (key.substr(0, 2) == "A$" || key.substr(0, 2) == "C$") {
        bool assembler = key[0] == 'A';
        CdbLine line;
        line.assembler = assembler;
        line.address = address;
        string_view rest = key.substr(2);
        size_t d1 = rest.find('$');
        if (d1 == string_view::npos || d1 == 0)
            return false;
        line.file = std::string(rest.substr(0, d1));
        string_view after = rest.substr(d1 + 1);
        int number = 0;
        if (assembler) {
            if (!ParseInt(after, number) || number < 0)
                return false;
        } else {
            std::vector<string_view> parts;
            size_t start = 0;
            for (size_t i = 0; i <= after.size(); ++i)
                if (i == after.size() || after[i] == '$') {
                    parts.push_back(after.substr(start, i - start));
                    start = i + 1;
                }
            if (parts.size() != 3 || !ParseInt(parts[0], number) || number < 0 || !ParseLevel(parts[1], line.level) ||
                !ParseInt(parts[2], line.block))
                return false;
        }
        line.line = uint32_t(number);
        program.lines.push_back(std::move(line));
        return true;
    }
    CdbAddress record;
    record.address = address;
    if (key[0] == 'X') {
        record.functionEnd = true;
        key = key.substr(1);
    }
    if (key.empty() || (key[0] != 'G' && key[0] != 'F' && key[0] != 'L') || key.find('$') == string_view::npos)
        return false;
    record.key = std::string(key);
    program.addresses.push_back(std::move(record));
    return true;
}

// The part of a key that names a function: "<scope>$<name>", without the
// level and block, which the linker writes in a shorter form for functions.
string_view FunctionKey(string_view key)
{
    size_t d1 = key.find('$');
    if (d1 == string_view::npos)
        return key;
    size_t d2 = key.find('$', d1 + 1);
    return d2 == string_view::npos ? key : key.substr(0, d2);
}

std::string StripExtension(const std::string& file)
{
    size_t slash = file.find_last_of("/\\");
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    size_t dot = base.rfind('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

// The assembler label of a bit variable: "_flag" for a global or file static;
// a function's static is "_<function>_<name>_<level>_<block>", the level
// written as level * 65536 + sublevel ("1_0" is 65536).
std::string BitLabel(const CdbSymbol& s)
{
    if (s.scopeKind != 'L')
        return "_" + s.name;
    const size_t dot = s.scope.find('.');
    const std::string function = dot == std::string::npos ? s.scope : s.scope.substr(dot + 1);
    // The level as the key writes it, between the name and the block.
    const size_t d2 = s.key.find('$', s.key.find('$') + 1);
    const size_t d3 = d2 == std::string::npos ? d2 : s.key.find('$', d2 + 1);
    if (d3 == std::string::npos)
        return {};
    const std::string levelText = s.key.substr(d2 + 1, d3 - d2 - 1);
    const size_t underscore = levelText.find('_');
    int level = 0, sublevel = 0;
    if (!ParseInt(string_view(levelText).substr(0, underscore), level) ||
        (underscore != std::string::npos && !ParseInt(string_view(levelText).substr(underscore + 1), sublevel)))
        return {};
    return "_" + function + "_" + s.name + "_" + std::to_string(int64_t(level) * 65536 + sublevel) + "_" +
           std::to_string(s.block);
}

// Register names as SDCC writes them for the 8051.
bool RegisterCode(const std::string& name, uint8_t& code)
{
    if (name.size() == 2 && (name[0] == 'r' || name[0] == 'R') && name[1] >= '0' && name[1] <= '7') {
        code = uint8_t(name[1] - '0');
        return true;
    }
    static const struct {
        const char* name;
        uint8_t address;
    } kSfrs[] = {{"a", 0xE0}, {"acc", 0xE0}, {"b", 0xF0}, {"dpl", 0x82}, {"dph", 0x83}, {"sp", 0x81}};
    std::string lower;
    for (char c : name)
        lower.push_back(char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    for (const auto& sfr : kSfrs)
        if (lower == sfr.name) {
            code = sfr.address;
            return true;
        }
    return false;
}

class Applier {
public:
    Applier(DebugDatabase& db, const CdbProgram& program) : db_(db), program_(program) {}

    CdbApplied Run(int32_t framePointer, int32_t externalFramePointer);

private:
    TypeRef BaseType(const CdbType& type, int module, bool member);
    TypeRef Build(const CdbType& type, int module, bool member);
    CTypdesc* Structure(const std::string& name, int module, bool own = false);
    void FillStructure(const CdbStructure& s);
    int ModuleOfFile(const std::string& file) const;

    DebugDatabase& db_;
    const CdbProgram& program_;
    std::vector<int> moduleIndex_;  // program module -> database module
    std::map<std::pair<int, std::string>, CTypdesc*> structures_;
    std::unordered_map<std::string, int> moduleByName_;
};

CTypdesc* Applier::Structure(const std::string& name, int module, bool own)
{
    auto found = structures_.find({module, name});
    if (found != structures_.end())
        return found->second;
    // Declared in another module only (or nowhere): share that one.
    if (!own)
        for (const auto& [key, d] : structures_)
            if (key.second == name)
                return d;
    CTypdesc* s = db_.CreateTypdesc(TK_STRUCT);
    CTypdesc* list = db_.CreateTypdesc(TK_LIST);
    CTypdesc* tag = db_.CreateTypdesc(TK_TYPENAME);
    tag->name = name;
    s->type = TypeRef::Of(list);
    s->link = TypeRef::Of(tag);
    list->parent = s;
    structures_[{module, name}] = s;
    db_.RegisterStructureTag(name, s);
    return s;
}

// The base type at the end of a chain: a basic code, a structure, a bit or a
// bit field (inside a structure), bool when the chain is empty.
TypeRef Applier::BaseType(const CdbType& type, int module, bool member)
{
    if (type.chain.empty())
        return TypeRef::Basic(13);
    const std::string& part = type.chain.back();
    if (part.size() < 2 || part[0] != 'S')
        return TypeRef();
    switch (part[1]) {
    case 'C': return TypeRef::Basic(type.isSigned ? 2 : 3);
    case 'S':
    case 'I': {
        // long long is written as an int of eight bytes; its size shows only
        // where nothing but arrays stands before it.
        int64_t elements = 1;
        bool onlyArrays = true;
        for (size_t i = 0; i + 1 < type.chain.size(); ++i) {
            int n = 0;
            std::string count = type.chain[i].substr(2);
            if (!count.empty() && count.back() == 'd')
                count.pop_back();
            onlyArrays = onlyArrays && type.chain[i].compare(0, 2, "DA") == 0 && ParseInt(count, n) && n > 0;
            if (onlyArrays)
                elements *= n;
        }
        if (onlyArrays && type.size == 8 * elements)
            return TypeRef::Basic(type.isSigned ? 14 : 15);
        return TypeRef::Basic(type.isSigned ? 4 : 5);
    }
    case 'L': return part.size() == 2 ? TypeRef::Basic(type.isSigned ? 6 : 7) : TypeRef();
    case 'F': return TypeRef::Basic(8);
    case 'X': return TypeRef::Basic(1);
    case 'T': return part.size() > 2 ? TypeRef::Of(Structure(part.substr(2), module)) : TypeRef();
    case 'B': {
        // A bit variable outside a structure; a bit field inside one.
        if (!member)
            return TypeRef::Basic(1);
        size_t dollar = part.find('$');
        int offset = 0, width = 0;
        if (dollar == std::string::npos || !ParseInt(string_view(part).substr(2, dollar - 2), offset) ||
            !ParseInt(string_view(part).substr(dollar + 1), width) || offset < 0 || width <= 0 || offset + width > 32)
            return TypeRef();
        CTypdesc* field = db_.CreateTypdesc(TK_BITFIELD);
        field->count = type.size >= 2 ? 1 : 0;
        field->offset = uint16_t(offset);
        field->size = width;
        return TypeRef::Of(field);
    }
    default: return TypeRef();  // void and anything unknown: no type
    }
}

// The declarators wrap the base type from the innermost (the last before
// it) outwards, one step per declarator without recursion.
TypeRef Applier::Build(const CdbType& type, int module, bool member)
{
    TypeRef built = BaseType(type, module, member);
    if (type.chain.empty())
        return built;
    // Where the run of array dimensions that a dimension belongs to ends.
    const size_t declarators = type.chain.size() - 1;
    std::vector<size_t> runLast(declarators, 0);
    for (size_t k = declarators; k-- > 0;) {
        const bool array = type.chain[k].compare(0, 2, "DA") == 0;
        const bool nextArray = k + 1 < declarators && type.chain[k + 1].compare(0, 2, "DA") == 0;
        runLast[k] = array && nextArray ? runLast[k + 1] : k;
    }
    size_t runFirst = 0;
    std::vector<size_t> first(declarators, 0);
    for (size_t k = 0; k < declarators; ++k) {
        const bool array = type.chain[k].compare(0, 2, "DA") == 0;
        if (!array || k == 0 || type.chain[k - 1].compare(0, 2, "DA") != 0)
            runFirst = k;
        first[k] = runFirst;
    }
    for (size_t k = declarators; k-- > 0;) {
        const std::string& part = type.chain[k];
        if (part.size() < 2 || part[0] != 'D')
            return TypeRef();
        auto pointer = [&](int32_t kind, int32_t space) { return TypeRef::Of(db_.PointerTypeTo(built, kind, space)); };
        switch (part[1]) {
        case 'A': {
            std::string count = part.substr(2);
            if (!count.empty() && count.back() == 'd')
                count.pop_back();
            int n = 0;
            if (count.empty()) {
                built = pointer(TK_SPACED_POINTER, 2);  // an EEPROM pointer: external data
                break;
            }
            if (!ParseInt(count, n) || n < 0)
                return TypeRef();
            // Dimensions are numbered from the outermost one; the size field
            // counts the dimensions of the whole array.
            CTypdesc* array = db_.CreateTypdesc(TK_ARRAY);
            array->count = n;
            array->offset = uint16_t(k - first[k]);
            array->size = int32_t(runLast[k] - first[k] + 1);
            array->type = built;
            built = TypeRef::Of(array);
            break;
        }
        case 'F': {
            CTypdesc* function = db_.CreateTypdesc(TK_FUNCTION);
            function->type = built;
            built = TypeRef::Of(function);
            break;
        }
        case 'G': built = pointer(TK_POINTER, 0); break;
        case 'C': built = pointer(TK_SPACED_POINTER, 5); break;
        case 'X': built = pointer(TK_SPACED_POINTER, 2); break;
        case 'D': built = pointer(TK_SPACED_POINTER, 4); break;
        case 'I': built = pointer(TK_SPACED_POINTER, 1); break;
        case 'P': built = pointer(TK_SPACED_POINTER, 3); break;
        default: return TypeRef();
        }
    }
    return built;
}

void Applier::FillStructure(const CdbStructure& s)
{
    CTypdesc* structure = Structure(s.name, s.module);
    CTypdesc* list = structure->type.Descriptor();
    if (list == nullptr || !list->members.empty())
        return;  // a second definition of the same name in the module
    int32_t size = 0;
    for (const auto& m : s.members) {
        TypeRef memberType = Build(m.symbol.type, s.module, true);
        // A member carries its type's kind, or its basic code.
        const CTypdesc* d = memberType.Descriptor();
        CTypdesc* member = db_.CreateTypdesc(d != nullptr ? d->kind : memberType.BasicCode());
        member->parent = list;
        member->name = m.symbol.name;
        member->offset = uint16_t(m.offset);
        member->type = memberType;
        list->members.push_back(member);
        size = std::max(size, m.offset + m.symbol.type.size);
    }
    list->count = int32_t(list->members.size());
    structure->size = size;
}

int Applier::ModuleOfFile(const std::string& file) const
{
    auto found = moduleByName_.find(StripExtension(file));
    return found == moduleByName_.end() ? -1 : found->second;
}

CdbApplied Applier::Run(int32_t framePointer, int32_t externalFramePointer)
{
    CdbApplied applied;
    db_.layout = ProgramLayout::Sdcc;
    db_.extendedDebugSeen = true;
    db_.AddModule("LIBRARY", "");
    // Database indexes follow from the order of the M records.
    for (size_t i = 0; i < program_.modules.size(); ++i) {
        moduleIndex_.push_back(int(i) + 1);
        moduleByName_.emplace(program_.modules[i], int(i) + 1);
    }
    auto dbModule = [&](int programModule) {
        return programModule >= 0 && size_t(programModule) < moduleIndex_.size() ? moduleIndex_[size_t(programModule)]
                                                                                 : -1;
    };

    std::unordered_map<std::string, uint32_t> exact, starts, ends;
    for (const CdbAddress& a : program_.addresses) {
        if (a.functionEnd) {
            ends[std::string(FunctionKey(a.key))] = a.address;
        } else {
            exact[a.key] = a.address;
            starts.emplace(std::string(FunctionKey(a.key)), a.address);
        }
    }
    if (auto bp = starts.find("G$bp"); bp != starts.end())
        framePointer = int32_t(bp->second);
    // A program built with --xstack may define the pointer itself, when its
    // library does not.
    if (auto bpx = starts.find("G$bpx"); bpx != starts.end())
        externalFramePointer = int32_t(bpx->second);
    auto dataAddress = [](int32_t a) { return a >= 0 && a < 0x100 ? a : -1; };
    db_.framePointerAddress = dataAddress(framePointer);
    db_.externalFramePointerAddress = dataAddress(externalFramePointer);

    // Functions, in address order within each module so that every one
    // finds its place in the module's list.
    struct Function {
        int module;
        std::string name;
        std::string scopeKey;  // "module.function", how locals name their scope
        uint32_t start, end;
    };
    std::vector<Function> functions;
    for (const CdbSymbol& s : program_.symbols) {
        if (!s.isFunction)
            continue;
        int module = dbModule(s.module);
        std::string key(FunctionKey(s.key));
        auto start = starts.find(key);
        auto end = ends.find(key);
        if (module < 0 || start == starts.end() || end == ends.end() || end->second < start->second)
            continue;
        functions.push_back(
            {module, s.name, program_.modules[size_t(s.module)] + "." + s.name, start->second, end->second});
    }
    std::stable_sort(functions.begin(), functions.end(),
                     [](const Function& a, const Function& b) { return a.start < b.start; });

    // Each module with its functions, announced as a module and the blocks
    // that belong under it.
    std::unordered_map<std::string, ProcedureInfo*> procedures;
    for (size_t i = 0; i < program_.modules.size(); ++i) {
        ModuleInfo* m = db_.AddModule(program_.modules[i], "");
        // The C names are kept as written (no upper-casing anywhere).
        m->extendedDebug = 1;
        ++applied.modules;
        for (const Function& f : functions) {
            if (f.module != m->index)
                continue;
            if (ProcedureInfo* p = db_.AddProcedure(m, f.name, f.start, f.end, nullptr)) {
                procedures.emplace(f.scopeKey, p);
                ++applied.procedures;
            }
        }
    }

    // A module written in assembler has no module record, only its line
    // records: it becomes a module with one block over the code they cover.
    std::vector<std::string> assemblerOnly;
    std::unordered_map<std::string, std::pair<uint32_t, uint32_t>> assemblerRange;
    for (const CdbLine& l : program_.lines) {
        if (!l.assembler || moduleByName_.count(l.file) != 0)
            continue;
        auto [it, added] = assemblerRange.emplace(l.file, std::make_pair(l.address, l.address));
        if (added)
            assemblerOnly.push_back(l.file);
        it->second.first = std::min(it->second.first, l.address);
        it->second.second = std::max(it->second.second, l.address);
    }
    for (const std::string& name : assemblerOnly) {
        ModuleInfo* m = db_.AddModule(name, "");
        moduleByName_.emplace(name, m->index);
        ++applied.modules;
        const auto& [first, last] = assemblerRange[name];
        if (db_.AddProcedure(m, name, first, last, nullptr) != nullptr)
            ++applied.procedures;
    }

    for (const auto& [name, text] : program_.typedefs)
        db_.AddTypedef(name, text);

    // Structures first: members may refer to structures defined later.
    for (const CdbStructure& s : program_.structures)
        Structure(s.name, dbModule(s.module), true);
    for (const CdbStructure& s : program_.structures) {
        CdbStructure copy = s;
        copy.module = dbModule(s.module);
        FillStructure(copy);
    }

    for (const CdbSymbol& s : program_.symbols) {
        if (s.isFunction)
            continue;
        int module = dbModule(s.module);
        ProcedureInfo* procedure = nullptr;
        if (s.scopeKind == 'L') {
            auto found = procedures.find(s.scope);
            if (found == procedures.end())
                continue;  // its function has no code in the program
            procedure = found->second;
            if (size_t dot = s.scope.find('.'); dot != std::string::npos)
                if (auto named = moduleByName_.find(s.scope.substr(0, dot)); named != moduleByName_.end())
                    module = named->second;
        } else if (s.scopeKind == 'F') {
            if (auto named = moduleByName_.find(s.scope); named != moduleByName_.end())
                module = named->second;
        } else if (s.scopeKind != 'G') {
            continue;
        }
        bool function = !s.type.chain.empty() && s.type.chain.front() == "DF";
        TypeRef type = function ? TypeRef::Basic(10) : Build(s.type, module, false);

        uint8_t storage = SS_MEMORY;
        uint8_t codes[kMaxSymbolRegisters] = {};
        uint32_t address = 0;
        int space;
        switch (s.space) {
        case 'C':
        case 'D': space = MS_CODE; break;
        case 'E':
        case 'I': space = MS_DATA; break;
        case 'F': space = MS_XDATA; break;
        case 'G': space = MS_IDATA; break;
        case 'H':
        case 'J': space = MS_BIT; break;
        case 'P': space = MS_PDATA; break;
        case 'R': space = MS_DATA; break;
        case 'B': space = MS_IDATA; break;
        case 'A': space = MS_PDATA; break;
        default: continue;  // unknown spaces have no place here
        }
        if (s.space == 'R') {
            if (s.registers.size() > kMaxSymbolRegisters)
                continue;  // wider than any basic type
            bool known = true;
            for (size_t i = 0; i < s.registers.size(); ++i)
                known = known && RegisterCode(s.registers[i], codes[i]);
            if (!known)
                continue;
            // No register at all: the compiler keeps the local nowhere.
            storage = s.registers.empty() ? SS_OPTIMISED : SS_REGISTERS;
        } else if (s.space == 'B' || s.space == 'A') {
            if (!s.onStack || (s.space == 'B' ? db_.framePointerAddress : db_.externalFramePointerAddress) < 0)
                continue;
            storage = s.space == 'B' ? SS_STACK : SS_XSTACK;
        } else {
            if (auto e = exact.find(s.key); e != exact.end())
                address = e->second;
            else if (auto f = starts.find(std::string(FunctionKey(s.key))); function && f != starts.end())
                address = f->second;
            else if (auto l = program_.labels.find(BitLabel(s)); s.space == 'H' && l != program_.labels.end())
                address = l->second;
            else if (s.scopeKind == 'L')
                storage = SS_UNPLACED;  // a local the linker placed nowhere it says
            else
                continue;  // never placed by the linker
        }
        int kind = s.scopeKind == 'G' ? SK_PUBLIC : SK_LOCAL;
        SymbolInfo* symbol = db_.AddSymbolRecord(address, s.name, kind, space, module, procedure, type);
        symbol->storage = storage;
        symbol->registerCount = uint8_t(storage == SS_REGISTERS ? s.registers.size() : 0);
        std::copy(std::begin(codes), std::end(codes), symbol->registerCodes);
        symbol->stackOffset = int16_t(s.stackOffset);
        symbol->level = int16_t(s.level);
        symbol->block = s.block;
        ++applied.symbols;
    }

    // C line records go to the module of their file; assembler records only
    // to modules without C lines (a module written in assembler).
    std::vector<bool> hasCLines(size_t(db_.ModuleCount()), false);
    std::vector<LineScope> scopes;
    for (const CdbLine& l : program_.lines) {
        if (l.assembler)
            continue;
        int module = ModuleOfFile(l.file);
        if (module < 0)
            continue;
        hasCLines[size_t(module)] = true;
        db_.AddLineRecord(l.address, l.line, module);
        scopes.push_back({l.address, l.line, int16_t(l.level), l.block});
        ++applied.lines;
    }
    for (const CdbLine& l : program_.lines) {
        if (!l.assembler)
            continue;
        int module = ModuleOfFile(l.file);
        if (module < 0 || hasCLines[size_t(module)])
            continue;
        db_.AddLineRecord(l.address, l.line, module);
        ++applied.lines;
    }
    std::stable_sort(scopes.begin(), scopes.end(),
                     [](const LineScope& a, const LineScope& b) { return a.address < b.address; });
    db_.SetLineScopes(std::move(scopes));
    return applied;
}

// How a skipped line is named to the user: its number, and the symbol or
// structure it declared when the name can be told.
std::string SkippedLine(string_view line, size_t number)
{
    std::string text = "line " + std::to_string(number);
    string_view name;
    if (line.size() > 2 && (line[0] == 'S' || line[0] == 'F' || line[0] == 'T') && line[1] == ':') {
        const size_t d1 = line.find('$');
        const size_t d2 = d1 == string_view::npos ? d1 : line.find_first_of(line[0] == 'T' ? "[" : "$", d1 + 1);
        if (d2 != string_view::npos)
            name = line.substr(d1 + 1, std::min<size_t>(d2 - d1 - 1, 64));
    }
    if (!name.empty())
        text += std::string(line[0] == 'T' ? " (structure " : " (symbol ") + std::string(name) + ")";
    return text;
}

// One "typedef ...;" statement (without "typedef" and ";").
void ReadTypedef(string_view body, std::vector<std::pair<std::string, std::string>>& out)
{
    std::string type;
    string_view declarators = body;
    const size_t open = body.find('{');
    if (open != string_view::npos) {
        // "struct tag { ... } Name": the tag names the type; a structure
        // without a tag has only the compiler's own name.
        const size_t close = body.rfind('}');
        const std::vector<std::string> head = DeclarationWords(body.substr(0, open));
        if (close == string_view::npos || head.size() != 2 || (head[0] != "struct" && head[0] != "union"))
            return;
        type = "struct " + head[1];
        declarators = body.substr(close + 1);
    } else {
        // The type is what stands before the first declarator's stars and name.
        const size_t comma = body.find(',');
        const std::vector<std::string> first = DeclarationWords(body.substr(0, comma));
        size_t end = first.size();
        while (end > 0 && first[end - 1] != "*" && end == first.size())
            --end;  // the name
        while (end > 0 && first[end - 1] == "*")
            --end;
        if (end == 0)
            return;
        for (size_t k = 0; k < end; ++k)
            type += (k ? " " : "") + first[k];
        std::string rest;
        for (size_t k = end; k < first.size(); ++k)
            rest += first[k] + " ";
        declarators = comma == string_view::npos ? string_view() : body.substr(comma);
        if (first.size() > end && body.substr(0, comma).find_first_of("([") == string_view::npos) {
            std::vector<std::string> d = DeclarationWords(rest);
            std::string text = type;
            for (size_t k = 0; k + 1 < d.size(); ++k)
                text += " *";
            out.emplace_back(d.back(), text);
        }
    }
    size_t start = 0;
    while (start < declarators.size()) {
        size_t comma = declarators.find(',', start);
        if (comma == string_view::npos)
            comma = declarators.size();
        const string_view one = declarators.substr(start, comma - start);
        start = comma + 1;
        const std::vector<std::string> d = DeclarationWords(one);
        // Arrays and functions are no types a cast can name.
        if (d.empty() || d.back() == "*" || one.find_first_of("([") != string_view::npos)
            continue;
        std::string text = type;
        for (size_t k = 0; k + 1 < d.size(); ++k)
            text += d[k] == "*" ? " *" : " " + d[k];
        out.emplace_back(d.back(), text);
    }
}

}  // namespace

void ReadSourceTypedefs(const std::string& source, std::vector<std::pair<std::string, std::string>>& out)
{
    // The code without comments, strings and preprocessor lines.
    std::string code;
    code.reserve(source.size());
    bool lineStart = true;
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            const size_t end = source.find("*/", i + 2);
            i = end == std::string::npos ? source.size() : end + 1;
            code.push_back(' ');
            continue;
        }
        if ((c == '/' && i + 1 < source.size() && source[i + 1] == '/') || (c == '#' && lineStart)) {
            while (i < source.size() && source[i] != '\n')
                ++i;
            code.push_back('\n');
            lineStart = true;
            continue;
        }
        if (c == '"' || c == '\'') {
            size_t end = i + 1;
            while (end < source.size() && source[end] != c && source[end] != '\n')
                end += source[end] == '\\' ? 2 : 1;
            i = std::min(end, source.size());
            code.push_back(' ');
            continue;
        }
        lineStart = c == '\n' || (lineStart && std::isspace(static_cast<unsigned char>(c)));
        code.push_back(c);
    }
    // Statements at file level, a structure's body kept within its statement.
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            depth = std::max(0, depth - 1);
            // The end of a function body ends its statement; a typedef's
            // structure body does not.
            const string_view soFar = string_view(code).substr(start, i - start);
            const size_t first = soFar.find_first_not_of(" \t\r\n");
            if (depth == 0 && (first == string_view::npos || soFar.compare(first, 7, "typedef") != 0))
                start = i + 1;
        } else if (c == ';' && depth == 0) {
            string_view statement = string_view(code).substr(start, i - start);
            start = i + 1;
            const size_t first = statement.find_first_not_of(" \t\r\n");
            if (first == string_view::npos || statement.compare(first, 7, "typedef") != 0 ||
                (first + 7 < statement.size() && !std::isspace(static_cast<unsigned char>(statement[first + 7]))))
                continue;
            ReadTypedef(statement.substr(first + 7), out);
        }
    }
}

CdbProgram ParseCdb(const char* text, size_t size)
{
    CdbProgram program;
    int module = -1;
    size_t start = 0;
    size_t number = 0;
    while (start < size) {
        ++number;
        size_t end = start;
        while (end < size && text[end] != '\n')
            ++end;
        string_view line(text + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        bool ok = false;
        if (line.size() > 2 && line[1] == ':') {
            string_view body = line.substr(2);
            switch (line[0]) {
            case 'M':
                ok = body.find_first_of("$:") == string_view::npos;
                if (ok) {
                    program.modules.emplace_back(body);
                    module = int(program.modules.size()) - 1;
                }
                break;
            case 'S':
            case 'F': {
                CdbSymbol symbol;
                ok = ParseSymbol(body, symbol, line[0] == 'F') && symbol.scopeKind != 'S';
                if (ok) {
                    symbol.module = module;
                    program.symbols.push_back(std::move(symbol));
                }
                break;
            }
            case 'T': {
                CdbStructure structure;
                ok = ParseStructure(body, structure);
                if (ok) {
                    structure.module = module;
                    program.structures.push_back(std::move(structure));
                }
                break;
            }
            case 'L': ok = ParseLinker(body, program); break;
            default: break;
            }
        }
        if (ok) {
            ++program.recordCount;
        } else {
            ++program.skippedLines;
            if (program.skipped.size() < kSkippedNamed)
                program.skipped.push_back(SkippedLine(line, number));
        }
    }
    return program;
}

CdbApplied ApplyCdb(DebugDatabase& database, const CdbProgram& program, int32_t framePointer,
                    int32_t externalFramePointer)
{
    return Applier(database, program).Run(framePointer, externalFramePointer);
}

int32_t FramePointerFromMap(const std::string& mapText, const std::string& name)
{
    size_t at = 0;
    while ((at = mapText.find(name, at)) != std::string::npos) {
        size_t lineStart = mapText.rfind('\n', at);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        size_t lineEnd = mapText.find('\n', at);
        string_view line(mapText.data() + lineStart,
                         (lineEnd == std::string::npos ? mapText.size() : lineEnd) - lineStart);
        at += name.size();
        // "     00000018  _bp      ..."
        size_t a = line.find_first_not_of(' ');
        if (a == string_view::npos)
            continue;
        size_t b = line.find(' ', a);
        if (b == string_view::npos)
            continue;
        size_t c = line.find_first_not_of(' ', b);
        if (c == string_view::npos || line.substr(c, name.size()) != name ||
            (c + name.size() < line.size() && line[c + name.size()] != ' '))
            continue;
        uint32_t address = 0;
        if (ParseHex(line.substr(a, b - a), address) && address < 0x100)
            return int32_t(address);
    }
    return -1;
}

void ReadListingLabels(const std::string& text, std::unordered_map<std::string, uint32_t>& labels)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        string_view line(text.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The address first, the label with one or two colons last.
        size_t a = line.find_first_not_of(' ');
        if (a == string_view::npos || line.size() < 3 || line.back() != ':')
            continue;
        size_t b = line.find(' ', a);
        size_t c = line.find_last_of(" \t");
        uint32_t address = 0;
        if (b == string_view::npos || c == string_view::npos || c < b || !ParseHex(line.substr(a, b - a), address))
            continue;
        string_view label = line.substr(c + 1);
        while (!label.empty() && label.back() == ':')
            label.remove_suffix(1);
        if (label.size() > 1 && label[0] == '_')
            labels.emplace(std::string(label), address);
    }
}

SdccDebugFile FindSdccDebugFile(const std::string& programPath)
{
    SdccDebugFile found;
    size_t slash = programPath.find_last_of("/\\");
    size_t dot = programPath.rfind('.');
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                           ? programPath.substr(0, dot)
                           : programPath;
    found.path = stem + ".cdb";
    int64_t debugTime = 0, programTime = 0;
    if (!FileModificationTime(found.path, debugTime))
        return found;
    std::string name = slash == std::string::npos ? found.path : found.path.substr(slash + 1);
    // One link writes the program and the debug file a moment apart, in
    // either order; a checkout gives them one time. Only a debug file left
    // from an earlier build is stale.
    constexpr int64_t kSameBuild = 2'000'000'000;  // nanoseconds
    if (FileModificationTime(programPath, programTime) && debugTime + kSameBuild < programTime) {
        found.state = SdccDebugFile::State::Stale;
        found.message = "The debug file " + name +
                        " is older than the program; the program is shown without its C symbols and types.";
        return found;
    }
    std::vector<uint8_t> bytes;
    auto program = std::make_unique<CdbProgram>();
    bool read = ReadFileImage(found.path, bytes);
    if (read)
        *program = ParseCdb(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!read || program->modules.empty()) {
        found.state = SdccDebugFile::State::Unreadable;
        found.message = "The debug file " + name + " could not be read";
        if (read)
            found.message += " (no module record; " + std::to_string(program->skippedLines) + " lines not understood)";
        found.message += "; the program is shown without its C symbols and types.";
        return found;
    }
    if (program->skippedLines != 0) {
        const bool one = program->skippedLines == 1;
        found.message = std::to_string(program->skippedLines) + (one ? " line" : " lines") + " of the debug file " +
                        name + (one ? " could not be read and was skipped: " : " could not be read and were skipped: ");
        for (size_t i = 0; i < program->skipped.size(); ++i)
            found.message += (i ? ", " : "") + program->skipped[i];
        found.message += program->skippedLines > program->skipped.size() ? ", ..." : ".";
    }
    // Bit variables are placed only in the modules' listings.
    bool bitsWithoutPlace = false;
    for (const CdbSymbol& s : program->symbols)
        bitsWithoutPlace = bitsWithoutPlace || s.space == 'H';
    if (bitsWithoutPlace) {
        std::string directory = slash == std::string::npos ? "" : programPath.substr(0, slash + 1);
        for (const std::string& module : program->modules) {
            std::vector<uint8_t> rst;
            if (ReadFileImage(directory + module + ".rst", rst))
                ReadListingLabels(std::string(rst.begin(), rst.end()), program->labels);
        }
    }
    // The type names a cast may use are only in the sources beside it.
    {
        std::string directory = slash == std::string::npos ? "" : programPath.substr(0, slash + 1);
        for (const std::string& module : program->modules) {
            std::vector<uint8_t> source;
            if (ReadFileImage(directory + module + ".c", source))
                ReadSourceTypedefs(std::string(source.begin(), source.end()), program->typedefs);
        }
    }
    std::vector<uint8_t> map;
    if (ReadFileImage(stem + ".map", map)) {
        const std::string mapText(map.begin(), map.end());
        found.framePointer = FramePointerFromMap(mapText);
        found.externalFramePointer = FramePointerFromMap(mapText, "_bpx");
    }
    found.state = SdccDebugFile::State::Usable;
    found.program = std::move(program);
    return found;
}

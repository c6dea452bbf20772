#include "debuginfo/DebugDatabase.h"

#include <algorithm>
#include <cstdio>

#include "common/Processor.h"

DebugDatabase::DebugDatabase() = default;
DebugDatabase::~DebugDatabase() = default;

void DebugDatabase::ClearDatabase()
{
    // Symbols hold pointers to procedures, so they go first.
    symbolsByName_.clear();
    symbolsByAddress_.clear();
    linesByAddress_.clear();
    modules_.clear();
    pendingTypes_.clear();
    types_.clear();
    structureTags_.clear();
    typedefs_.clear();
    pointerTypes_.clear();
    lineScopes_.clear();
    extendedDebugSeen = false;
    objectLoaded = false;
    layout = ProgramLayout::Processor;
    framePointerAddress = -1;
    externalFramePointerAddress = -1;
}

void DebugDatabase::ClearProgramInformation()
{
    // The processor's names carry no module, no procedure and basic types
    // only, so nothing they hold goes with the program.
    auto fromProgram = [](const SymbolInfo* s) {
        return s->module != -1 || s->procedure != nullptr || s->type.IsDescriptor();
    };
    std::unordered_map<std::string, std::vector<SymbolInfo*>> kept;
    for (auto& [name, list] : symbolsByName_)
        for (SymbolInfo* s : list)
            if (!fromProgram(s))
                kept[name].push_back(s);
    symbolsByName_ = std::move(kept);
    for (auto it = symbolsByAddress_.begin(); it != symbolsByAddress_.end();) {
        std::erase_if(it->second, [&](const std::unique_ptr<SymbolInfo>& s) { return fromProgram(s.get()); });
        it = it->second.empty() ? symbolsByAddress_.erase(it) : std::next(it);
    }
    linesByAddress_.clear();
    modules_.clear();
    pendingTypes_.clear();
    types_.clear();
    structureTags_.clear();
    typedefs_.clear();
    pointerTypes_.clear();
    lineScopes_.clear();
    extendedDebugSeen = false;
}

CTypdesc* DebugDatabase::CreateTypdesc(int32_t kind)
{
    types_.push_back(std::make_unique<CTypdesc>());
    types_.back()->kind = kind;
    return types_.back().get();
}

ModuleInfo* DebugDatabase::AddModule(const std::string& name, const std::string& sourcePath)
{
    auto module = std::make_unique<ModuleInfo>();
    module->index = static_cast<int>(modules_.size());
    module->name = name;
    module->sourcePath = sourcePath;
    modules_.push_back(std::move(module));
    ModuleInfo* added = modules_.back().get();
    if (announcer_ != nullptr)
        announcer_->AnnounceModule(added);
    return added;
}

ProcedureInfo* DebugDatabase::AddProcedure(ModuleInfo* module, const std::string& name, uint32_t start, uint32_t end,
                                           ModuleInfo* parent)
{
    if (module == nullptr)
        return nullptr;
    auto procedure = std::make_unique<ProcedureInfo>();
    procedure->name = name;
    procedure->start = start;
    procedure->end = end;
    ProcedureInfo* added = procedure.get();
    if (announcer_ != nullptr)
        announcer_->AnnounceProcedure(added, parent);

    auto& list = module->procedures;
    if (start < module->lowest) {
        module->lowest = start;
        if (end > module->highest)
            module->highest = end;
        list.insert(list.begin(), std::move(procedure));
        return added;
    }
    if (start > module->highest) {
        module->highest = end;
        list.push_back(std::move(procedure));
        return added;
    }
    auto after = std::find_if(list.begin(), list.end(), [start](const auto& p) { return p->start > start; });
    if (after == list.end()) {
        module->unplaced.push_back(std::move(procedure));
        return nullptr;
    }
    list.insert(after, std::move(procedure));
    return added;
}

ProcedureInfo* DebugDatabase::AddScopeProcedure(ModuleInfo* module, const std::string& name)
{
    auto procedure = std::make_unique<ProcedureInfo>();
    procedure->name = name;
    ProcedureInfo* added = procedure.get();
    if (announcer_ != nullptr)
        announcer_->AnnounceProcedure(added, nullptr);
    module->procedures.push_back(std::move(procedure));
    return added;
}

void DebugDatabase::WidenProcedure(ModuleInfo* module, ProcedureInfo* procedure, uint32_t address)
{
    if (address < procedure->start) {
        procedure->start = address;
        if (address < module->lowest)
            module->lowest = address;
    }
    if (address > procedure->end) {
        procedure->end = address;
        if (address > module->highest)
            module->highest = address;
    }
}

void DebugDatabase::ReorderProcedures(ModuleInfo* module)
{
    // One pass, not a sort: a block goes to the front only when it starts
    // below every block seen before it.
    std::vector<std::unique_ptr<ProcedureInfo>> ordered;
    std::vector<std::unique_ptr<ProcedureInfo>> tail;
    uint32_t lowest = 0xFFFFFFFF;
    for (auto& procedure : module->procedures) {
        if (procedure->start < lowest) {
            lowest = procedure->start;
            ordered.insert(ordered.begin(), std::move(procedure));
        } else {
            tail.push_back(std::move(procedure));
        }
    }
    for (auto& procedure : tail)
        ordered.push_back(std::move(procedure));
    module->procedures = std::move(ordered);
}

void DebugDatabase::AddSymbol(uint32_t address, const std::string& name, int kind, int space, int module,
                              ProcedureInfo* procedure, TypeRef type)
{
    AddSymbolRecord(address, name, kind, space, module, procedure, type);
}

SymbolInfo* DebugDatabase::AddSymbolRecord(uint32_t address, const std::string& name, int kind, int space, int module,
                                           ProcedureInfo* procedure, TypeRef type)
{
    auto symbol = std::make_unique<SymbolInfo>();
    symbol->address = address;
    symbol->name = name;
    symbol->kind = kind;
    symbol->space = space;
    symbol->module = module;
    symbol->procedure = procedure;
    symbol->type = type;

    auto& atAddress = symbolsByAddress_[address];
    if (kind & 2) {
        for (auto it = atAddress.rbegin(); it != atAddress.rend(); ++it) {
            SymbolInfo* old = it->get();
            if (old->name != name || old->space != space || old->kind != kind)
                continue;
            // Replace the old record where it stands in both lists. The name
            // list entry is found by identity: another record of the same
            // name, kind and space may sit at another address.
            auto& named = symbolsByName_[name];
            std::replace(named.begin(), named.end(), old, symbol.get());
            *it = std::move(symbol);
            return it->get();
        }
    }
    symbolsByName_[name].push_back(symbol.get());
    atAddress.push_back(std::move(symbol));
    return atAddress.back().get();
}

void DebugDatabase::RegisterStructureTag(const std::string& tag, CTypdesc* structure)
{
    structureTags_.emplace(tag, structure);
}

void DebugDatabase::AddTypedef(const std::string& name, const std::string& text)
{
    typedefs_.emplace(name, text);
}

const std::string* DebugDatabase::TypedefText(const std::string& name) const
{
    auto found = typedefs_.find(name);
    return found != typedefs_.end() ? &found->second : nullptr;
}

CTypdesc* DebugDatabase::StructureByTag(const std::string& tag) const
{
    if (auto found = structureTags_.find(tag); found != structureTags_.end())
        return found->second;
    // An object file names its structures through type-name descriptors.
    for (const auto& d : types_) {
        if (d->kind != TK_STRUCT)
            continue;
        const CTypdesc* name = d->link.Descriptor();
        if (name != nullptr && name->kind == TK_TYPENAME && name->name == tag)
            return d.get();
    }
    return nullptr;
}

CTypdesc* DebugDatabase::PointerTypeTo(TypeRef target, int32_t kind, int32_t memorySpace)
{
    PointerKey key{target, kind, kind == TK_SPACED_POINTER ? memorySpace : 0};
    for (const auto& [k, d] : pointerTypes_)
        if (k == key)
            return d;
    CTypdesc* d = CreateTypdesc(kind);
    d->type = target;
    if (kind == TK_SPACED_POINTER) {
        d->offset = uint16_t(memorySpace);
        d->size = memorySpace == 2 || memorySpace == 5 ? 2 : 1;
    }
    pointerTypes_.emplace_back(key, d);
    return d;
}

const LineScope* DebugDatabase::LineScopeAt(uint32_t address) const
{
    auto after = std::upper_bound(lineScopes_.begin(), lineScopes_.end(), address,
                                  [](uint32_t a, const LineScope& s) { return a < s.address; });
    if (after == lineScopes_.begin())
        return nullptr;
    return &*std::prev(after);
}

const LineScope* DebugDatabase::ScopeInProcedure(const ProcedureInfo* procedure, uint32_t pc) const
{
    const LineScope* scope = procedure != nullptr ? LineScopeAt(pc) : nullptr;
    return scope != nullptr && procedure->Contains(scope->address) ? scope : nullptr;
}

bool DebugDatabase::VisibleIn(const SymbolInfo& s, const ProcedureInfo* procedure, const LineScope* scope) const
{
    if (s.procedure != procedure)
        return false;
    if (s.level <= 1 || scope == nullptr)
        return true;
    if (s.block == scope->block)
        return true;
    if (s.level >= scope->level)
        return false;
    // An enclosing block is still open while the current line lies within
    // its lines, which run from its first line over those of the blocks
    // nested in it (of a deeper level) up to a line of another block of its
    // level or an outer one.
    std::vector<const LineScope*> lines;
    auto from = std::lower_bound(lineScopes_.begin(), lineScopes_.end(), procedure->start,
                                 [](const LineScope& l, uint32_t a) { return l.address < a; });
    for (auto it = from; it != lineScopes_.end() && it->address <= procedure->end; ++it)
        lines.push_back(&*it);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LineScope* a, const LineScope* b) { return a->line < b->line; });
    bool open = false;
    for (const LineScope* l : lines) {
        if (l->block == s.block)
            open = true;
        else if (open && l->level <= s.level)
            return false;  // the block ended before the current line
        if (open && l->line >= scope->line)
            return l->line == scope->line || l->level > s.level || l->block == s.block;
    }
    return false;
}

bool DebugDatabase::SymbolVisibleAt(const SymbolInfo& symbol, uint32_t pc) const
{
    ModuleInfo* module = ModuleForAddress(pc);
    ProcedureInfo* procedure = module != nullptr ? ProcedureForAddress(pc, module) : nullptr;
    return procedure != nullptr && VisibleIn(symbol, procedure, ScopeInProcedure(procedure, pc));
}

SymbolInfo* DebugDatabase::FindVisibleSymbol(const std::string& name, uint32_t pc) const
{
    const std::vector<SymbolInfo*>* list = SymbolsNamed(name);
    if (list == nullptr || list->empty())
        return nullptr;
    ModuleInfo* module = ModuleForAddress(pc);
    ProcedureInfo* procedure = module != nullptr ? ProcedureForAddress(pc, module) : nullptr;
    const LineScope* scope = ScopeInProcedure(procedure, pc);

    SymbolInfo* best = nullptr;
    if (procedure != nullptr) {
        for (SymbolInfo* s : *list) {
            // The innermost declaration hides the outer ones; among equals
            // the latest registered wins. A local kept nowhere still hides
            // what lies outside its function.
            if (VisibleIn(*s, procedure, scope) && (best == nullptr || s->level >= best->level))
                best = s;
        }
        if (best != nullptr)
            return best;
    }
    if (module != nullptr)
        for (auto it = list->rbegin(); it != list->rend(); ++it)
            if ((*it)->procedure == nullptr && (*it)->module == module->index && (*it)->kind == SK_LOCAL)
                return *it;
    for (SymbolInfo* s : *list)
        if (s->procedure == nullptr && s->kind != SK_LOCAL)
            return s;
    return nullptr;
}

namespace {

bool ByAddress(const LineInfo& a, const LineInfo& b)
{
    return a.address != b.address ? a.address < b.address : a.line < b.line;
}

bool ByNumber(const LineInfo& a, const LineInfo& b)
{
    return a.line != b.line ? a.line < b.line : a.address < b.address;
}

// Records mostly come in address order, and line numbers mostly grow with
// the addresses: each goes near the end. False when the record is there.
bool InsertOrdered(std::vector<LineInfo>& list, const LineInfo& record,
                   bool (*before)(const LineInfo&, const LineInfo&))
{
    auto place = list.end();
    if (!list.empty() && !before(list.back(), record))
        place = std::lower_bound(list.begin(), list.end(), record, before);
    if (place != list.end() && !before(record, *place))
        return false;
    list.insert(place, record);
    return true;
}

// The first record of the line number in the line order.
std::vector<LineInfo>::const_iterator FirstOfLine(const std::vector<LineInfo>& byNumber, uint32_t line)
{
    return std::lower_bound(byNumber.begin(), byNumber.end(), line,
                            [](const LineInfo& r, uint32_t n) { return r.line < n; });
}

}  // namespace

void DebugDatabase::AddLineRecord(uint32_t address, uint32_t line, int moduleIndex)
{
    ModuleInfo* module = ModuleAt(moduleIndex);
    if (module == nullptr)
        return;
    const uint16_t number = static_cast<uint16_t>(line);
    const LineInfo record{address, number};
    if (!InsertOrdered(module->linesByNumber, record, ByNumber))
        return;  // the same record again
    InsertOrdered(module->lines, record, ByAddress);
    linesByAddress_[address].push_back(number);
}

ModuleInfo* DebugDatabase::ModuleAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(modules_.size()))
        return nullptr;
    return modules_[static_cast<size_t>(index)].get();
}

int DebugDatabase::ModuleIndexByName(const std::string& name, ModuleInfo** module) const
{
    for (const auto& m : modules_) {
        if (m->name == name) {
            if (module != nullptr)
                *module = m.get();
            return m->index;
        }
    }
    if (module != nullptr)
        *module = nullptr;
    return -1;
}

int64_t DebugDatabase::ModuleStartAddress(int index) const
{
    const ModuleInfo* module = ModuleAt(index);
    if (module == nullptr || module->lowest == 0xFFFFFFFF)
        return -1;
    return module->lowest;
}

ModuleInfo* DebugDatabase::ModuleForAddress(uint32_t address) const
{
    for (const auto& module : modules_)
        for (const auto& procedure : module->procedures)
            if (procedure->Contains(address))
                return module.get();
    return nullptr;
}

ProcedureInfo* DebugDatabase::ProcedureForAddress(uint32_t address, ModuleInfo* module) const
{
    if (module == nullptr)
        module = ModuleForAddress(address);
    if (module == nullptr)
        return nullptr;
    for (const auto& procedure : module->procedures)
        if (procedure->Contains(address))
            return procedure.get();
    return nullptr;
}

ProcedureInfo* DebugDatabase::ProcedureByName(const std::string& name, ModuleInfo* module) const
{
    for (const auto& m : modules_) {
        if (module != nullptr && m.get() != module)
            continue;
        for (const auto& procedure : m->procedures)
            if (procedure->name == name)
                return procedure.get();
    }
    return nullptr;
}

SymbolInfo* DebugDatabase::FindSymbol(const std::string& name, int moduleIndex, const ProcedureInfo* procedure) const
{
    auto found = symbolsByName_.find(name);
    if (found == symbolsByName_.end() || found->second.empty())
        return nullptr;
    const auto& list = found->second;
    if (moduleIndex == -1 && procedure == nullptr)
        return list.front();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        SymbolInfo* symbol = *it;
        bool match;
        if (moduleIndex != 0 && procedure == nullptr)
            match = symbol->module == moduleIndex;
        else if (moduleIndex == 0 && procedure != nullptr)
            match = symbol->procedure == procedure;
        else
            match = symbol->procedure == procedure && symbol->module == moduleIndex;
        if (match)
            return symbol;
    }
    return nullptr;
}

SymbolInfo* DebugDatabase::LookupQualifiedSymbol(const std::string& text) const
{
    size_t first = text.find(':');
    if (first == std::string::npos)
        return FindSymbol(text, -1, nullptr);
    size_t second = text.find(':', first + 1);
    if (second == std::string::npos) {
        std::string scope = text.substr(0, first);
        std::string name = text.substr(first + 1);
        ModuleInfo* module = nullptr;
        int index = ModuleIndexByName(scope, &module);
        if (index != -1)
            return FindSymbol(name, index, ProcedureByName(scope, module));
        for (const auto& m : modules_)
            for (const auto& procedure : m->procedures)
                if (procedure->name == scope)
                    return FindSymbol(name, m->index, procedure.get());
        return FindSymbol(name, -1, nullptr);
    }
    std::string moduleName = text.substr(0, first);
    std::string procedureName = text.substr(first + 1, second - first - 1);
    std::string name = text.substr(second + 1);
    ModuleInfo* module = nullptr;
    int index = ModuleIndexByName(moduleName, &module);
    if (index == -1)
        return nullptr;
    return FindSymbol(name, index, ProcedureByName(procedureName, module));
}

bool DebugDatabase::AddressOfName(const std::string& name, uint32_t& address, int moduleIndex,
                                  const ProcedureInfo* procedure) const
{
    address = 0;
    auto found = symbolsByName_.find(name);
    if (found == symbolsByName_.end())
        return false;
    const auto& list = found->second;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (moduleIndex != -1 && (*it)->module != moduleIndex)
            continue;
        if (procedure != nullptr && (*it)->procedure != procedure)
            continue;
        address = (*it)->address;
        return true;
    }
    return false;
}

namespace {

std::string HexText(uint32_t address, int width)
{
    char text[16];
    switch (width) {
    case 2: std::snprintf(text, sizeof text, "%2.2X", address); break;
    case 4: std::snprintf(text, sizeof text, "%4.4X", address); break;
    case 8: std::snprintf(text, sizeof text, "%8.4X", address); break;
    case 80: std::snprintf(text, sizeof text, "%8.8X", address); break;
    default: return {};
    }
    return text;
}

}  // namespace

int DebugDatabase::LabelForAddress(uint32_t address, std::string& text, int space, int kindMask, int width) const
{
    auto found = symbolsByAddress_.find(address);
    if (found != symbolsByAddress_.end() && !found->second.empty()) {
        const auto& list = found->second;
        if (space == -1) {
            text = list.front()->name;
            return 1;
        }
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            int kind = (*it)->kind;
            // Mask bit 0 selects locals and globals, bit 1 publics and globals.
            bool kindMatches =
                ((kindMask & 1) && (kind == 1 || kind == 3)) || ((kindMask & 2) && (kind == 2 || kind == 3));
            // A bit name in DATA (the plug-in registers its bits there) is
            // addressed by bit address, not byte address: 89H is the bit IE0
            // and the register TMOD, and a byte operand means the register.
            const bool bitName = space == MS_DATA && (*it)->type.BasicCode() == 1;
            if (kindMatches && (*it)->space == space && !bitName) {
                text = (*it)->name;
                return 1;
            }
        }
    }
    if (width == 0) {
        int64_t limit = processor_ != nullptr ? static_cast<uint32_t>(processor_->GetSpaceLimit(MS_CODE)) : 0;
        width = limit == 0xFF ? 2 : limit == 0xFFFF ? 4 : limit == 0xFFFFFFFF ? 80 : 8;
    }
    text = HexText(address, width);
    return 0;
}

ModuleInfo* DebugDatabase::OwnerModuleForCode(uint32_t address) const
{
    auto found = symbolsByAddress_.find(address);
    if (found != symbolsByAddress_.end()) {
        for (const auto& symbol : found->second) {
            if ((symbol->kind & 8) != 0) {
                ModuleInfo* module = ModuleAt(symbol->module);
                if (module != nullptr)
                    return module;
            }
        }
    }
    return ModuleAt(0);
}

bool DebugDatabase::LineToAddress(uint32_t line, int moduleIndex, uint32_t& address) const
{
    const std::vector<uint32_t> addresses = LineAddresses(line, moduleIndex);
    address = addresses.empty() ? 0 : addresses.front();
    return !addresses.empty();
}

std::vector<uint32_t> DebugDatabase::LineAddresses(uint32_t line, int moduleIndex) const
{
    std::vector<uint32_t> addresses;
    const ModuleInfo* module = ModuleAt(moduleIndex);
    if (module == nullptr)
        return addresses;
    const uint16_t number = static_cast<uint16_t>(line);
    for (auto at = FirstOfLine(module->linesByNumber, number); at != module->linesByNumber.end() && at->line == number;
         ++at)
        addresses.push_back(at->address);
    return addresses;
}

bool DebugDatabase::LineWithCodeFrom(uint32_t line, int moduleIndex, uint32_t& found) const
{
    const ModuleInfo* module = ModuleAt(moduleIndex);
    if (module == nullptr || line > 0xFFFF)
        return false;
    const auto next = FirstOfLine(module->linesByNumber, line);
    if (next == module->linesByNumber.end())
        return false;
    found = next->line;
    return true;
}

std::vector<uint32_t> DebugDatabase::LineRangeStarts(uint32_t line, int moduleIndex) const
{
    std::vector<uint32_t> starts;
    const ModuleInfo* module = ModuleAt(moduleIndex);
    if (module == nullptr)
        return starts;
    const std::vector<LineInfo>& lines = module->lines;
    const uint16_t number = static_cast<uint16_t>(line);
    for (uint32_t address : LineAddresses(line, moduleIndex)) {
        const auto first = std::lower_bound(lines.begin(), lines.end(), address,
                                            [](const LineInfo& r, uint32_t a) { return r.address < a; });
        if (first == lines.begin() || std::prev(first)->line != number)
            starts.push_back(address);
    }
    return starts;
}

bool DebugDatabase::LineForAddress(uint32_t address, int moduleIndex, const ProcedureInfo* procedure, uint32_t& line,
                                   uint32_t* recordAddress) const
{
    const ModuleInfo* module = ModuleAt(moduleIndex);
    if (module == nullptr)
        return false;
    // The last record at or below the address is the highest line there.
    const auto after = std::upper_bound(module->lines.begin(), module->lines.end(), address,
                                        [](uint32_t a, const LineInfo& r) { return a < r.address; });
    if (after == module->lines.begin())
        return false;
    const LineInfo& record = *std::prev(after);
    if (procedure != nullptr && record.address < procedure->start)
        return false;
    line = record.line;
    if (recordAddress != nullptr)
        *recordAddress = record.address;
    return true;
}

bool DebugDatabase::NextLineAddress(uint32_t& address, int moduleIndex) const
{
    const ModuleInfo* module = ModuleAt(moduleIndex);
    if (module == nullptr || address < module->lowest || address > module->highest)
        return false;
    const auto after = std::upper_bound(module->lines.begin(), module->lines.end(), address,
                                        [](uint32_t a, const LineInfo& r) { return a < r.address; });
    if (after == module->lines.end())
        return false;
    address = after->address;
    return true;
}

bool DebugDatabase::PreviousLineAddress(uint32_t& address, int moduleIndex) const
{
    const ModuleInfo* module = moduleIndex == -1 ? ModuleForAddress(address) : ModuleAt(moduleIndex);
    if (module == nullptr || module->lines.empty())
        return false;
    uint32_t previous = 0;
    for (size_t i = 0; i + 1 < module->lines.size(); ++i) {
        uint32_t here = module->lines[i].address;
        if (here >= address && here >= previous) {
            address = previous;
            return true;
        }
        previous = here;
    }
    return false;
}

bool DebugDatabase::HasLineAt(uint32_t address) const
{
    auto found = linesByAddress_.find(address);
    return found != linesByAddress_.end() && !found->second.empty();
}

bool DebugDatabase::ModuleHasLines(int moduleIndex) const
{
    const ModuleInfo* module = ModuleAt(moduleIndex);
    return module != nullptr && !module->lines.empty();
}

bool DebugDatabase::HasLineInformation() const
{
    return !linesByAddress_.empty();
}

const std::vector<SymbolInfo*>* DebugDatabase::SymbolsNamed(const std::string& name) const
{
    auto found = symbolsByName_.find(name);
    return found == symbolsByName_.end() ? nullptr : &found->second;
}

const std::vector<std::unique_ptr<SymbolInfo>>* DebugDatabase::SymbolsAt(uint32_t address) const
{
    auto found = symbolsByAddress_.find(address);
    return found == symbolsByAddress_.end() ? nullptr : &found->second;
}

const std::vector<uint16_t>* DebugDatabase::LinesAt(uint32_t address) const
{
    auto found = linesByAddress_.find(address);
    return found == linesByAddress_.end() ? nullptr : &found->second;
}

size_t DebugDatabase::SymbolCount() const
{
    size_t count = 0;
    for (const auto& [address, list] : symbolsByAddress_)
        count += list.size();
    return count;
}

#include "expr/Locals.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/Processor.h"
#include "debuginfo/DebugDatabase.h"

namespace {

// Names the compiler gives its own temporaries ("sloc0"), not the program's.
bool IsCompilerTemporary(const std::string& name)
{
    return name.size() > 4 && name.compare(0, 4, "sloc") == 0 &&
           std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// With C scopes known the list follows them: a name is listed when it names
// a local of the procedure at pc, the one C sees there.
bool FollowsScopes(const DebugDatabase& database, const ProcedureInfo* procedure, int64_t pc)
{
    return database.layout == ProgramLayout::Sdcc && pc >= 0 && procedure->Contains(uint32_t(pc));
}

}  // namespace

std::vector<const SymbolInfo*> LocalSymbols(const DebugDatabase& database, const ProcedureInfo* procedure, int64_t pc)
{
    std::vector<const SymbolInfo*> symbols;
    if (procedure == nullptr)
        return symbols;
    // The name index has no order of its own.
    const auto& index = database.SymbolNameIndex();
    std::vector<const std::string*> names;
    names.reserve(index.size());
    for (const auto& entry : index)
        names.push_back(&entry.first);
    std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    const bool scoped = FollowsScopes(database, procedure, pc);
    auto listed = [&](const SymbolInfo* symbol) {
        return symbol->procedure == procedure && symbol->type.BasicCode() != BT_CODE_LABEL &&
               !IsCompilerTemporary(symbol->name);
    };
    for (const std::string* name : names) {
        if (scoped) {
            const SymbolInfo* visible = database.FindVisibleSymbol(*name, uint32_t(pc));
            if (visible != nullptr && listed(visible))
                symbols.push_back(visible);
            continue;
        }
        const std::vector<SymbolInfo*>& list = index.at(*name);
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (listed(*it))
                symbols.push_back(*it);
    }
    return symbols;
}

LocalsList::LocalsList(DebugDatabase& database) : db_(database), list_(database, false)
{
    list_.SetExpressionTitle("Local Variable");
    list_.SetLastRowNameEditable(false);
}

void LocalsList::RefreshLocals(const StoppedProcessor& processor)
{
    uint32_t pc = processor->GetPC();
    const LineScope* scope = db_.LineScopeAt(pc);
    if (current_ != nullptr && start_ <= pc && pc <= end_) {
        // Within the procedure the rows stay while the same blocks are open.
        ProcedureInfo* procedure = db_.ProcedureForAddress(pc);
        if (procedure == current_ && (scope == scope_ || LocalSymbols(db_, procedure, pc) == shown_)) {
            scope_ = scope;
            list_.RefreshAll(processor, true);
            return;
        }
    }
    scope_ = scope;
    list_.ClearRows();
    shown_.clear();
    ProcedureInfo* procedure = db_.ProcedureForAddress(pc);
    current_ = procedure;
    if (procedure == nullptr)
        return;
    start_ = procedure->start;
    end_ = procedure->end;
    ModuleInfo* module = db_.ModuleForAddress(pc);
    // Where C scopes are known a plain name is the local the code sees; other
    // programs name the procedure's own symbol with its qualifiers.
    const bool scoped = FollowsScopes(db_, procedure, pc);
    shown_ = LocalSymbols(db_, procedure, pc);
    for (const SymbolInfo* symbol : shown_)
        list_.AddWatchRow(processor, symbol->name, false, scoped ? nullptr : module, scoped ? nullptr : procedure,
                          WF_HEX);
    list_.SetLastRowNameEditable(false);
}

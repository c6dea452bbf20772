#include "Locals.h"

#include <algorithm>
#include <string>
#include <vector>

#include "DebugDatabase.h"
#include "common/Processor.h"

std::vector<const SymbolInfo*> LocalSymbols(const DebugDatabase& database, const ProcedureInfo* procedure)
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
    for (const std::string* name : names) {
        const std::vector<SymbolInfo*>& list = index.at(*name);
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const SymbolInfo* symbol = *it;
            if (symbol->procedure == procedure && symbol->type.BasicCode() != BT_CODE_LABEL)
                symbols.push_back(symbol);
        }
    }
    return symbols;
}

LocalsList::LocalsList(DebugDatabase& database, CProcessor* processor)
    : db_(database), processor_(processor), list_(database, processor, false)
{
    list_.SetExpressionTitle(QStringLiteral("Local Variable"));
    list_.SetLastRowNameEditable(false);
}

void LocalsList::RefreshLocals()
{
    if (processor_ == nullptr)
        return;
    uint32_t pc = processor_->GetPC();
    if (current_ != nullptr && start_ <= pc && pc <= end_) {
        list_.RefreshAll(true);
        return;
    }
    list_.ClearRows();
    ProcedureInfo* procedure = db_.ProcedureForAddress(pc);
    current_ = procedure;
    if (procedure == nullptr)
        return;
    start_ = procedure->start;
    end_ = procedure->end;
    ModuleInfo* module = db_.ModuleForAddress(pc);

    for (const SymbolInfo* symbol : LocalSymbols(db_, procedure))
        list_.AddWatchRow(symbol->name, false, module, procedure, WF_HEX);
    list_.SetLastRowNameEditable(false);
}

#include "expr/HoverName.h"

#include <cctype>

#include "debuginfo/DebugDatabase.h"
#include "expr/Expression.h"

bool KeepsNamesAsWritten(const ModuleInfo* module)
{
    return module != nullptr && module->extendedDebug != 0;
}

std::string HoverWordAt(const std::string& text, size_t column, const ModuleInfo* module)
{
    const bool underscores = KeepsNamesAsWritten(module);
    auto inWord = [&](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || (underscores && c == '_'); };
    if (column >= text.size() || !inWord(text[column]))
        return {};
    size_t first = column, last = column;
    while (first > 0 && inWord(text[first - 1]))
        --first;
    while (last + 1 < text.size() && inWord(text[last + 1]))
        ++last;
    return text.substr(first, last - first + 1);
}

std::string HoverLookupName(DebugDatabase& database, CProcessor* processor, const ModuleInfo* module,
                            const std::string& name)
{
    auto evaluates = [&](const std::string& text) {
        ExpressionContext context(text, database, processor);
        return EvaluateExpression(context) == EXPR_OK;
    };
    if (KeepsNamesAsWritten(module) && evaluates(name))
        return name;
    std::string upper = name;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (evaluates(upper))
        return upper;
    return {};
}

std::string PickedName(const std::string& word, const ModuleInfo* module, const ProcedureInfo* procedure,
                       const DebugDatabase& database)
{
    if (word.empty() || module == nullptr || procedure == nullptr)
        return word;
    // Other programs' names are upper case, whatever the listing shows.
    std::string upper = word;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& name : {word, upper}) {
        const std::vector<SymbolInfo*>* named = database.SymbolsNamed(name);
        if (named != nullptr)
            for (const SymbolInfo* symbol : *named)
                if (symbol->procedure == procedure)
                    return module->name + ":" + procedure->name + ":" + word;
        if (KeepsNamesAsWritten(module))
            break;
    }
    return word;
}

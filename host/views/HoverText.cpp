#include "views/HoverText.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/Processor.h"
#include "debuginfo/DebugDatabase.h"
#include "expr/Expression.h"
#include "expr/HoverName.h"
#include "expr/ValueFormat.h"

namespace {

// The prefix of an address in a space; spaces without one of their own
// (the bit space) read as code.
const char* AddressPrefix(int space)
{
    return space == MS_BIT ? "CD:" : SpacePrefix(space);
}

std::string Braced(CProcessor* processor, const char* prefix, int space, uint32_t value, const char* lead)
{
    const int32_t limit = processor ? processor->GetSpaceLimit(space) : 0xFFFF;
    const char* format = limit == 0xFF ? "%s%s{0x%2.2X}" : limit == 0xFFFF ? "%s%s{0x%4.4X}" : "%s%s{0x%8.8X}";
    char text[64];
    std::snprintf(text, sizeof text, format, lead, prefix, value);
    return text;
}

// The value text of an evaluated expression; false when it gives no tip.
bool ValueText(const ExpressionContext& context, CProcessor* processor, std::string& out)
{
    const ExprValue& v = context.value;
    char text[64];
    if (context.op == '&') {
        out = Braced(processor, AddressPrefix(v.TargetSpace()), v.TargetSpace(), v.value, " = ");
        return true;
    }
    if (v.type.IsNone()) {
        std::snprintf(text, sizeof text, " =%d", int32_t(v.value));
        out = text;
        return true;
    }
    if (v.type.IsBasic()) {
        switch (v.type.BasicCode()) {
        case BT_BIT: out = v.value ? "= TRUE" : "= FALSE"; return true;
        case BT_SCHAR: {
            std::snprintf(text, sizeof text, " = 0x%2.2X ", v.value & 0xFF);
            out = text;
            out += '"';
            // The string that starts at the character, as far as it reads.
            for (uint32_t at = v.location; out.size() < 197; ++at) {
                uint32_t byte = 0;
                if (!processor || !processor->Read(at, &byte, v.OwnSpace()) || (byte & 0xFF) == 0)
                    break;
                out += char(byte & 0xFF);
            }
            if (out.size() < 197)
                out += '"';
            return true;
        }
        case BT_UCHAR: std::snprintf(text, sizeof text, " = 0x%2.2X", v.value & 0xFF); break;
        case BT_SINT:
        case BT_UINT:
        case BT_CODE_LABEL: std::snprintf(text, sizeof text, " = 0x%4.4X", v.value & 0xFFFF); break;
        case BT_SLONG:
        case BT_ULONG:
        case BT_U32: std::snprintf(text, sizeof text, " = 0x%8.8X", v.value); break;
        case BT_FLOAT:
        case BT_FLOAT_ALT:
        case BT_DOUBLE: {
            float f = 0;
            static_assert(sizeof f == sizeof v.value);
            std::memcpy(&f, &v.value, sizeof f);
            std::snprintf(text, sizeof text, " = %G", double(f));
            break;
        }
        default: std::snprintf(text, sizeof text, " =%d", int32_t(v.value)); break;
        }
        out = text;
        return true;
    }
    const CTypdesc* descriptor = v.type.Descriptor();
    if (descriptor && IsPointerKind(descriptor->kind)) {
        const CTypdesc* base = descriptor->type.Descriptor();
        if (base && base->kind == descriptor->kind)
            descriptor = base;
        int code = descriptor->offset;
        if (descriptor->kind == TK_POINTER) {
            uint32_t first = 0;
            if (!processor || !processor->Read(v.location, &first, v.OwnSpace()))
                return false;
            code = int(first & 0xFF);
        }
        const int target = SpaceOfPointerTarget(code);
        out = Braced(processor, AddressPrefix(target), target, v.value, " = (->");
        // Braced put the value in braces; pointers show it in parentheses.
        const size_t brace = out.find('{');
        if (brace != std::string::npos) {
            out.erase(brace, 1);
            out.back() = ')';
        }
        return true;
    }
    out = Braced(processor, AddressPrefix(v.TargetSpace()), v.TargetSpace(), v.value, " = ");
    return true;
}

bool Evaluate(const std::string& text, DebugDatabase& database, CProcessor* processor, ExpressionContext& context)
{
    context = ExpressionContext(text, database, processor);
    return EvaluateExpression(context) == EXPR_OK;
}

}  // namespace

std::string WordAt(const std::string& text, size_t column, const ModuleInfo* module, size_t* start)
{
    const std::string word = HoverWordAt(text, column, module);
    if (start && !word.empty()) {
        // The occurrence that covers the column.
        size_t at = column + 1 >= word.size() ? column + 1 - word.size() : 0;
        while (at <= column && text.compare(at, word.size(), word) != 0)
            ++at;
        *start = at;
    }
    return word;
}

std::string QualifyWord(const std::string& word, const ModuleInfo* module, uint32_t rowAddress,
                        const DebugDatabase& database, bool keepLibraryBare)
{
    if (word.empty() || !module)
        return word;
    const ProcedureInfo* procedure = database.ProcedureForAddress(rowAddress, const_cast<ModuleInfo*>(module));
    if (!procedure)
        return word;
    if (procedure->name == "LIB") {
        if (keepLibraryBare && module->name == "LIBRARY")
            return word;
        return module->name + ":" + word;
    }
    return PickedName(word, module, procedure, database);
}

std::string HoverText(const std::string& name, const ModuleInfo* module, DebugDatabase& database, CProcessor* processor)
{
    if (name.empty())
        return {};
    // C programs keep their names as written; others are upper case.
    std::string text = HoverLookupName(database, processor, module, name);
    std::string evaluated = text;
    if (text.empty()) {
        const size_t colon = name.rfind(':');
        if (colon == std::string::npos)
            return {};
        evaluated = text = HoverLookupName(database, processor, module, name.substr(colon + 1));
        if (text.empty())
            return {};
    }
    ExpressionContext context;
    if (!Evaluate(evaluated, database, processor, context))
        return {};
    uint32_t number = 0;
    if (context.value.type.IsNone() && ParseNumberText(evaluated, number))
        return {};
    const size_t colon = text.rfind(':');
    const std::string bare = colon == std::string::npos ? text : text.substr(colon + 1);
    const SymbolInfo* symbol = database.LookupQualifiedSymbol(text);
    if (!symbol)
        symbol = database.LookupQualifiedSymbol(bare);
    if (!symbol)
        return {};
    std::string shown;
    if (symbol->module == -1) {
        shown = bare;
    } else {
        const ModuleInfo* owner = database.ModuleAt(symbol->module);
        shown = (owner ? owner->name : std::string()) + ":";
        if (symbol->procedure && !symbol->procedure->name.empty())
            shown += symbol->procedure->name + ":";
        shown += bare;
    }
    std::string value;
    if (!ValueText(context, processor, value))
        return {};
    return shown + value;
}

// SDCC debug-file reader on arbitrary text, followed by what is built on it:
// scoped name lookups, type sizes and the evaluation of every symbol.
#include <cstddef>
#include <cstdint>
#include <string>

#include "debuginfo/CdbReader.h"
#include "debuginfo/DebugDatabase.h"
#include "expr/Expression.h"
#include "fuzz/FuzzProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CdbProgram program = ParseCdb(reinterpret_cast<const char*>(data), size);
    FuzzProcessor processor;
    DebugDatabase database;
    database.SetProcessor(&processor);
    ApplyCdb(database, program, size > 0 ? data[0] : -1);
    for (const auto& descriptor : database.TypeDescriptors())
        (void)descriptor->ByteSize();
    for (const auto& [name, symbols] : database.SymbolNameIndex()) {
        for (const SymbolInfo* symbol : symbols) {
            (void)TypeByteSize(symbol->type);
            if (symbol->procedure != nullptr)
                database.FindVisibleSymbol(name, symbol->procedure->start);
        }
        ExpressionContext context(name + "+1", database, &processor);
        EvaluateExpression(context);
    }
    return 0;
}

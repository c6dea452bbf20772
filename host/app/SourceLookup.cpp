#include "SourceLookup.h"

#include "DebugDatabase.h"

SourcePosition FindSourcePosition(const DebugDatabase& database, uint32_t address)
{
    SourcePosition position;
    position.module = database.ModuleForAddress(address);
    if (!position.module)
        return position;
    position.procedure = database.ProcedureForAddress(address, position.module);
    if (uint32_t line = 0; database.LineForAddress(address, position.module->index, position.procedure, line))
        position.line = int(line);
    return position;
}

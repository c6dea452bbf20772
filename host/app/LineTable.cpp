/*
 * Turns code addresses into source positions and source lines into breakpoint addresses by
 * chaining lookups in DebugDatabase. Each step feeds the next: the module narrows the procedure
 * and line searches, and the line found supplies the address ranges. A failed lookup leaves the
 * zero or null defaults in the result.
 */
#include "app/LineTable.h"

#include <fstream>

#include "app/SessionPaths.h"
#include "debuginfo/DebugDatabase.h"

SourcePosition FindSourcePosition(const DebugDatabase& database, uint32_t address)
{
    SourcePosition position;
    position.module = database.ModuleForAddress(address);
    if (!position.module)
        return position;
    position.procedure = database.ProcedureForAddress(address, position.module);
    uint32_t line = 0;
    if (database.LineForAddress(address, position.module->index, position.procedure, line, &position.lineAddress))
        position.line = int(line);
    return position;
}

std::string FileLineText(const SourcePosition& position)
{
    if (position.module == nullptr || position.line <= 0)
        return {};
    const std::string& path = position.module->sourcePath;
    return (path.empty() ? position.module->name : FileNamePart(path)) + ":" + std::to_string(position.line);
}

LinePlace PlaceOnLine(const DebugDatabase& database, int moduleIndex, uint32_t line)
{
    LinePlace place;
    uint32_t found = 0;
    if (!database.LineWithCodeFrom(line, moduleIndex, found))
        return place;
    place.addresses = database.LineRangeStarts(found, moduleIndex);
    if (place.addresses.empty())
        return place;
    uint32_t reported = found;
    database.LineForAddress(place.addresses.front(), moduleIndex, nullptr, reported);
    place.line = int(reported);
    return place;
}

std::string ModuleSourcePath(const ModuleInfo& module, const std::string& documentPath)
{
    if (!module.sourcePath.empty())
        return module.sourcePath;
    const std::string base = DirectoryPart(documentPath) + module.name;
    for (const char* extension : {".c", ".c51"}) {
        // Opening the file is the test, so an unreadable one counts as absent.
        if (std::ifstream(base + extension))
            return base + extension;
    }
    return base + ".c";
}

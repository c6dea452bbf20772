#include "app/SymbolExports.h"

#include "app/SessionState.h"

#include <cstring>
#include <string>

namespace {

// The database of the session the plug-in's calls reach.
DebugDatabase& Database()
{
    return ExportedState().database;
}

}  // namespace

extern "C" {

void* AddModule(const char* name, const char* sourcePath)
{
    return Database().AddModule(name != nullptr ? name : "", sourcePath != nullptr ? sourcePath : "");
}

void* AddProcedure(const char* name, void* module, unsigned long start, unsigned long end)
{
    auto* owner = static_cast<ModuleInfo*>(module);
    return Database().AddProcedure(owner, name != nullptr ? name : "", static_cast<uint32_t>(start),
                                   static_cast<uint32_t>(end), owner);
}

void AddDebugSymbol(unsigned long address, char* name, int kind, int space, void* module, void* procedure,
                    CTypdesc* type)
{
    auto* owner = static_cast<ModuleInfo*>(module);
    Database().AddSymbol(static_cast<uint32_t>(address), name != nullptr ? name : "", kind + 1, space & 7,
                         owner != nullptr ? owner->index : -1, static_cast<ProcedureInfo*>(procedure),
                         TypeRef::FromExport(type));
}

void AddGlobalSymbol(unsigned long address, char* name, CTypdesc* type, int space)
{
    Database().AddSymbol(static_cast<uint32_t>(address), name != nullptr ? name : "", SK_GLOBAL, space, -1, nullptr,
                         TypeRef::FromExport(type));
}

void AddLineInfo(unsigned long address, unsigned long line, void* module)
{
    auto* owner = static_cast<ModuleInfo*>(module);
    if (owner != nullptr)
        Database().AddLineRecord(static_cast<uint32_t>(address), static_cast<uint32_t>(line), owner->index);
}

int FindLabel(unsigned long address, char* buffer, int space, int kindMask, int digits)
{
    std::string text;
    int found = Database().LabelForAddress(static_cast<uint32_t>(address), text, space, kindMask, digits);
    if (buffer != nullptr) {
        // The caller's buffer has no stated size; names are cut to the
        // length agreed for it.
        size_t length = text.size() < size_t(kLabelBufferSize - 1) ? text.size() : size_t(kLabelBufferSize - 1);
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
    }
    return found;
}

}  // extern "C"

#include "SymbolExports.h"

#include <cstring>
#include <string>

#include "DebugDatabase.h"

extern "C" {

void* AddModule(const char* name, const char* sourcePath)
{
    return GlobalDebugDatabase().AddModule(name != nullptr ? name : "",
                                           sourcePath != nullptr ? sourcePath : "");
}

void* AddProcedure(const char* name, void* module, unsigned long start, unsigned long end)
{
    auto* owner = static_cast<ModuleInfo*>(module);
    return GlobalDebugDatabase().AddProcedure(owner, name != nullptr ? name : "",
                                              static_cast<uint32_t>(start),
                                              static_cast<uint32_t>(end), owner);
}

void AddDebugSymbol(unsigned long address, char* name, int kind, int space, void* module,
                    void* procedure, CTypdesc* type)
{
    auto* owner = static_cast<ModuleInfo*>(module);
    GlobalDebugDatabase().AddSymbol(static_cast<uint32_t>(address), name != nullptr ? name : "",
                                    kind + 1, space & 7, owner != nullptr ? owner->index : -1,
                                    static_cast<ProcedureInfo*>(procedure),
                                    TypeRef::FromExport(type));
}

void AddGlobalSymbol(unsigned long address, char* name, CTypdesc* type, int space)
{
    GlobalDebugDatabase().AddSymbol(static_cast<uint32_t>(address), name != nullptr ? name : "",
                                    SK_GLOBAL, space, -1, nullptr, TypeRef::FromExport(type));
}

void AddLineInfo(unsigned long address, unsigned long line, void* module)
{
    auto* owner = static_cast<ModuleInfo*>(module);
    if (owner != nullptr)
        GlobalDebugDatabase().AddLineRecord(static_cast<uint32_t>(address),
                                            static_cast<uint32_t>(line), owner->index);
}

int FindLabel(unsigned long address, char* buffer, int space, int kindMask, int digits)
{
    std::string text;
    int found = GlobalDebugDatabase().LabelForAddress(static_cast<uint32_t>(address), text, space,
                                                      kindMask, digits);
    if (buffer != nullptr) {
        // The caller's buffer has no stated size; names are cut to the
        // length agreed for it.
        size_t length = text.size() < size_t(kLabelBufferSize - 1) ? text.size()
                                                                   : size_t(kLabelBufferSize - 1);
        std::memcpy(buffer, text.data(), length);
        buffer[length] = '\0';
    }
    return found;
}

}  // extern "C"

#include "app/CommandAddress.h"

#include <cctype>

#include "app/CommandInterpreter.h"
#include "app/LineTable.h"
#include "app/SessionPaths.h"
#include "common/PlainText.h"
#include "debuginfo/DebugDatabase.h"

namespace {

bool IsHexNumber(const std::string& word, uint32_t& value)
{
    size_t end = 0;
    value = ReadCommandHex(word, &end);
    return end != 0 && end == word.size();
}

// module:LINE or file.c:LINE: the first line at or after LINE with code, so
// that a line of a comment or a brace still stops at the statement below it;
// each of its address ranges.
bool ResolveSourceLine(const DebugDatabase& db, const std::string& qualifier, uint32_t line,
                       std::vector<uint32_t>& addresses, std::string& error, const std::string& word)
{
    const int module = ModuleIndexForQualifier(db, qualifier);
    if (module == -1) {
        error = "***" + word + ": no module " + qualifier;
        return false;
    }
    LinePlace place = PlaceOnLine(db, module, line);
    if (place.addresses.empty()) {
        error = "***" + word + ": no code at or after that line";
        return false;
    }
    addresses = std::move(place.addresses);
    return true;
}

const SymbolInfo* CodeSymbolNamed(const DebugDatabase& db, const std::string& name)
{
    const std::vector<SymbolInfo*>* list = db.SymbolsNamed(name);
    if (list == nullptr)
        return nullptr;
    for (auto it = list->rbegin(); it != list->rend(); ++it)
        if ((*it)->space == 0)
            return *it;
    return nullptr;
}

bool ResolveName(const DebugDatabase& db, const std::string& word, LocationUse use, uint32_t& address)
{
    const size_t colon = word.find(':');
    if (colon == std::string::npos) {
        if (use == LocationUse::Code) {
            if (const ProcedureInfo* procedure = db.ProcedureByName(word)) {
                address = procedure->start;
                return true;
            }
            if (const SymbolInfo* symbol = CodeSymbolNamed(db, word)) {
                address = symbol->address;
                return true;
            }
            return false;
        }
    } else if (use == LocationUse::Code && word.find(':', colon + 1) == std::string::npos) {
        ModuleInfo* module = nullptr;
        if (db.ModuleIndexByName(word.substr(0, colon), &module) != -1) {
            if (const ProcedureInfo* procedure = db.ProcedureByName(word.substr(colon + 1), module)) {
                address = procedure->start;
                return true;
            }
        }
    }
    const SymbolInfo* symbol = db.LookupQualifiedSymbol(word);
    if (symbol == nullptr || (use == LocationUse::Code && symbol->space != 0))
        return false;
    address = symbol->address;
    return true;
}

}  // namespace

bool ReadLineWord(const std::string& word, std::string& qualifier, uint32_t& line)
{
    const size_t colon = word.rfind(':');
    if (colon == std::string::npos || word.size() - colon - 1 > 9)
        return false;
    const std::optional<uint32_t> n = ReadNumber32(std::string_view(word).substr(colon + 1), kNumberDecimal);
    if (!n)
        return false;
    qualifier = word.substr(0, colon);
    line = *n;
    return true;
}

int ModuleIndexForQualifier(const DebugDatabase& db, const std::string& qualifier)
{
    if (qualifier.empty())
        return -1;
    const int byName = db.ModuleIndexByName(qualifier);
    if (byName != -1)
        return byName;
    // A file name: the module read from it, by its source path or by the
    // name SDCC gives a module (the file's name without its extension).
    const std::string file = FileNamePart(qualifier);
    for (int i = 0; i < db.ModuleCount(); ++i) {
        const ModuleInfo* module = db.ModuleAt(i);
        if (!module->sourcePath.empty() && FileNamePart(module->sourcePath) == file)
            return i;
    }
    const std::string base = BaseName(file);
    if (base != file) {
        for (int i = 0; i < db.ModuleCount(); ++i)
            if (SameIgnoringCase(db.ModuleAt(i)->name, base))
                return i;
    }
    return -1;
}

namespace {

bool ResolveOneLocation(const DebugDatabase& db, const std::string& word, const LocationOptions& options,
                        uint32_t& address, std::vector<uint32_t>& lineAddresses, std::string& error)
{
    error.clear();
    if (word.empty()) {
        error = "***an address is missing";
        return false;
    }
    uint32_t number = 0;
    const bool isNumber = options.numbers && IsHexNumber(word, number);
    const bool writtenAsNumber =
        isNumber && (std::isdigit(static_cast<unsigned char>(word[0])) != 0);  // "0x..." or a leading digit
    if (writtenAsNumber) {
        address = number;
        return true;
    }
    std::string qualifier;
    uint32_t line = 0;
    if (ReadLineWord(word, qualifier, line))
        return ResolveSourceLine(db, qualifier, line, lineAddresses, error, word);
    if (ResolveName(db, word, options.use, address))
        return true;
    if (isNumber) {
        address = number;
        return true;
    }
    error = "***" + word + " is neither a number nor a known name";
    return false;
}

}  // namespace

bool ResolveLocation(const DebugDatabase& db, const std::string& word, const LocationOptions& options,
                     uint32_t& address, std::string& error)
{
    std::vector<uint32_t> addresses;
    if (!ResolveLocations(db, word, options, addresses, error))
        return false;
    address = addresses.front();
    return true;
}

bool ResolveLocations(const DebugDatabase& db, const std::string& word, const LocationOptions& options,
                      std::vector<uint32_t>& addresses, std::string& error)
{
    addresses.clear();
    uint32_t address = 0;
    if (!ResolveOneLocation(db, word, options, address, addresses, error))
        return false;
    if (addresses.empty())
        addresses.push_back(address);
    return true;
}

// The name behind a listing's hover text, found the way the program's debug
// information spells it.
//
// For the listing view's hover text and double click: a C program described
// by SDCC's debug file (or by extended debug records) keeps its names as
// written, so they are looked up case-sensitively and a word runs over
// underscores (shape_count is one name). Other programs spell their names in
// upper case, as the object file does, and there the word is upper-cased and
// ends at an underscore, as before. The processor's register names (ACC, PSW)
// are found in either kind of module.
#pragma once

#include <cstddef>
#include <string>

class CProcessor;
class DebugDatabase;
struct ModuleInfo;
struct ProcedureInfo;

// True when the module's names are to be taken exactly as written.
bool KeepsNamesAsWritten(const ModuleInfo* module);

// The word under column in text: letters and digits, and underscores when
// the module keeps C names. Empty when column is not on such a character.
std::string HoverWordAt(const std::string& text, size_t column, const ModuleInfo* module);

// The spelling of a (possibly qualified) name that evaluates in the
// program: as written first when the module keeps C names, else or then in
// upper case. Empty when neither evaluates.
std::string HoverLookupName(DebugDatabase& database, CProcessor* processor, const ModuleInfo* module,
                            const std::string& name);

// The text a word picked in a function's listing evaluates as (Quick Watch,
// the hover): qualified with the module and the function only when it names
// a local of that function; a global or a module's static stays as written,
// to be found as C finds it.
std::string PickedName(const std::string& word, const ModuleInfo* module, const ProcedureInfo* procedure,
                       const DebugDatabase& database);

// The texts a listing shows for a word under the mouse pointer or a picked
// text: the qualified name and its value ("main:i = 0x0012").
#pragma once

#include <cstdint>
#include <string>

class CProcessor;
class DebugDatabase;
struct ModuleInfo;

// The word of a row's text at a character column, as the module spells its
// names (HoverWordAt), and the column it starts at. Empty when the column
// holds none.
std::string WordAt(const std::string& text, size_t column, const ModuleInfo* module, size_t* start = nullptr);

// The word qualified by the module and the procedure that holds the row's
// address: "module:word" in a procedure named "LIB", "module:procedure:word"
// otherwise; the bare word without a module or procedure. keepLibraryBare:
// words in "LIB" of the module "LIBRARY" stay bare (the tooltips).
std::string QualifyWord(const std::string& word, const ModuleInfo* module, uint32_t rowAddress,
                        const DebugDatabase& database, bool keepLibraryBare);

// The hover text of a name, empty when it gives no tip (no such symbol, a
// number, an evaluation error).
std::string HoverText(const std::string& name, const ModuleInfo* module, DebugDatabase& database,
                      CProcessor* processor);

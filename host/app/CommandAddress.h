// The locations a command may name: a number, or what the debug information
// knows of the program (functions, labels and symbols, source lines).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DebugDatabase;

// What the address is for: code points on code take the names of code
// (functions, code labels, source lines); access breaks on data take the
// names of any symbol.
enum class LocationUse { Code, Data };

struct LocationOptions {
    LocationUse use = LocationUse::Code;
    // Hexadecimal numbers ("0x" optional) are read; off for commands with
    // number rules of their own.
    bool numbers = true;
};

// Resolves one word (no blanks) to an address:
//   0x1A2, 1A2        hexadecimal
//   add_shape         a function, then a label or symbol of that name
//   shapes:main       a name qualified as the debug information qualifies it
//   shapes:27         module and source line; also shapes.c:27 by file name:
//                     the first line at or after 27 that has code, at its
//                     lowest address
// A name the program defines wins over hexadecimal digits without "0x" that
// begin with a letter ("add", "face"); "0x" always means the number. False,
// with a "***" message naming the word in error, for anything else.
bool ResolveLocation(const DebugDatabase& db, const std::string& word, const LocationOptions& options,
                     uint32_t& address, std::string& error);

// The same, with every address the word names: a source line's code may lie
// in several address ranges (a for statement's increment), and a breakpoint
// on the line goes on each. Any other word names one address.
bool ResolveLocations(const DebugDatabase& db, const std::string& word, const LocationOptions& options,
                      std::vector<uint32_t>& addresses, std::string& error);

// A word of the form QUALIFIER:LINE (LINE of one to nine decimal digits):
// the qualifier before the last colon and the line. False for other words.
bool ReadLineWord(const std::string& word, std::string& qualifier, uint32_t& line);

// The module that a "module:" or "file.c:" qualifier names, -1 when none.
int ModuleIndexForQualifier(const DebugDatabase& db, const std::string& qualifier);

// The C text of a declared type, as a debugger shows it beside a value:
// "int", "unsigned char __xdata *", "struct shape [3]", "int (*)()".
#pragma once

#include "debuginfo/TypeDescriptor.h"

#include <string>

// Empty for no type (a plain number, a code label) and for descriptors that
// are no value's type. The space keyword of a spaced pointer qualifies its
// target, as SDCC spells it; SDCC's debug file keeps no typedef names and
// no const, so neither appears.
std::string CTypeName(TypeRef type);

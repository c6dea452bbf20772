// The memory spaces by name: the letter a command or a file gives a space in,
// and the prefix a value's address is shown with. One table, so that every
// reader and writer of a space's name in the host agrees.
#pragma once

#include <cstdint>

#include "common/Processor.h"

struct MemorySpaceName {
    int32_t space;       // MS_CODE ...
    char letter;         // upper case; lower case is taken as well
    const char* prefix;  // before a value's address
};

inline constexpr MemorySpaceName kMemorySpaceNames[] = {
    {MS_CODE, 'C', "CD:"},  {MS_XDATA, 'X', "XD:"}, {MS_DATA, 'D', "D: "},
    {MS_IDATA, 'I', "ID:"}, {MS_BIT, 'B', "B: "},   {MS_PDATA, 'P', "PD:"},
};

// The entry of a space given as its number or its letter (either case), as
// the processor's operations take it; null for anything else.
inline const MemorySpaceName* FindMemorySpace(int32_t space)
{
    const int32_t upper = space >= 'a' && space <= 'z' ? space - 'a' + 'A' : space;
    for (const MemorySpaceName& name : kMemorySpaceNames)
        if (name.space == space || name.letter == upper)
            return &name;
    return nullptr;
}

// The space's letter in upper case; 0 for no space.
inline char SpaceLetter(int32_t space)
{
    const MemorySpaceName* name = FindMemorySpace(space);
    return name ? name->letter : 0;
}

// The space number of a letter (either case); -1 for no space.
inline int32_t SpaceOfLetter(char letter)
{
    const MemorySpaceName* name = letter >= 'A' ? FindMemorySpace(letter) : nullptr;
    return name ? name->space : -1;
}

// Code memory, given as 0 or its letter.
inline bool IsCodeSpace(int32_t space)
{
    return SpaceLetter(space) == 'C';
}

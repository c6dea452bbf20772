// Texts of the plug-in's core in English (index 0) and German (index 1).
#pragma once

#include <cstdint>

struct CoreTexts {
    const char* memoryRead;        // 62217 / 62212
    const char* memoryWrite;       // 62218 / 62213
    const char* invalidRange;      // 62219 / 62214
    const char* codeRangeMessage;  // address, program counter
    const char* powerDown;         // a step refused in power-down
};

inline const CoreTexts& TextsFor(int32_t language)
{
    static const CoreTexts kEnglish{"memory-read", "memory-write", "invalid memory range",
                                    "Access to unavailable CODE-range:\nAddress:0x%4.4X \nProgram counter: 0x%4.4X",
                                    "Power down (PCON.1): the controller stops until Reset"};
    static const CoreTexts kGerman{
        "Speicher-Lese", "Speicher-Schreib", "ung\xC3\xBCltiger Bereich",
        "Zugriff auf nicht vorhandenen CODE-Speicherbereich:\nAdresse:0x%4.4X \nProgrammz\xC3\xA4hler: "
        "0x%4.4X",
        "Power-Down (PCON.1): der Controller steht bis zum Reset"};
    return language == 1 ? kGerman : kEnglish;
}

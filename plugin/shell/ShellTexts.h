// The plug-in's window identifiers and the texts of its controls.
#pragma once

#include <cstdint>

namespace wnd {
constexpr int kTerminalEnglish = 220, kTerminalGerman = 221;
constexpr int kInterruptsEnglish = 222, kInterruptsGerman = 223;
constexpr int kAccessBreakEnglish = 224, kAccessBreakGerman = 225;
constexpr int kTimer = 226;
}  // namespace wnd

// The string of a control or command: its status-bar text, a line feed, and
// its tool tip (UTF-8), in the language given to Init; null when the plug-in
// has none for the number.
const char* ControlString(int identifier, int32_t language);

// One text in the plug-in's two languages: German when the language is 1.
inline const char* Pick(int32_t language, const char* english, const char* german)
{
    return language == 1 ? german : english;
}

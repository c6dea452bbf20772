// The plug-in's pin command ("$pin ..."), see PinCommand.cpp.
#pragma once

// The text after "$pin": sets the outside signals it names or shows the
// pins. 0 when done, -1 (with a message) when a word is not understood.
int PinCommand(const char* arguments);

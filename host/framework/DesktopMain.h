// The desktop program: zemo [--processor LIB] [--language en|de] [FILE].
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct DesktopArguments {
    std::string file;
    std::string processor;
    std::optional<int32_t> language;  // the plug-in's, when --language gave one
};

// Reads the command line; a usage error is told on stderr and gives none.
std::optional<DesktopArguments> ParseDesktopArguments(int argc, char** argv);
int RunDesktop(int argc, char** argv);
const char* DesktopUsage();

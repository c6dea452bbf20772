// The desktop program: zemo [--processor LIB] [FILE].
#pragma once

int RunDesktop(int argc, char** argv);
const char* DesktopUsage();

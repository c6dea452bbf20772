// A look at a program file before the open session is given up for it: is it
// a program at all, and did it read cleanly? The loaders themselves carry on
// over bad records; this says how many there were.
#pragma once

#include <string>

struct ProgramFileCheck {
    // False: not a program of a kind the session opens (the open session
    // stays as it is).
    bool program = false;
    // Set when the file opens but not cleanly: what the user should know.
    std::string note;
};

// path names an Intel HEX or S-record file (by its name), an absolute
// object file, or a workspace (always a program here; its files are checked
// when they are read).
ProgramFileCheck CheckProgramFile(const std::string& path);

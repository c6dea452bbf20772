// The paths of a session, kept by the application between sessions, and the
// rules that derive one from another.
#pragma once

#include <string>

struct SessionPaths {
    std::string workspace;  // empty between sessions
    std::string objectFile;
    std::string hexFile;
    // The workspace's hex file when it could not be opened: the stored
    // workspace names it still, so a file that is back later loads again.
    std::string unopenedHexFile;
};

// The part of a path after its last '/' (or '\', for paths written elsewhere).
std::string FileNamePart(const std::string& path);
// The directory part, with its separator; empty for a bare file name.
std::string DirectoryPart(const std::string& path);
// path with everything of its file name from the first '.' on replaced by
// ".wsp" (Save, Save Workspace as).
std::string WorkspaceAtFirstDot(const std::string& path);
// path with its file name cut at the last '.' and ".wsp" added (object files).
std::string WorkspaceAtLastDot(const std::string& path);
// The name without the directories and without what follows its last '.'.
std::string BaseName(const std::string& path);
// Where the file name marks a hex session: the index in path of the first
// ".hex" of the file name (any case), or of the last '.' when the file name
// ends in ".ihx" or an S-record name (".s19", ".srec", ".mot"); npos otherwise.
size_t HexMarkerIndex(const std::string& path);
// A workspace session: the file name contains ".wsp" (case-sensitive).
bool IsWorkspacePath(const std::string& path);

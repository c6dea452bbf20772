// What the loaders and the debug database tell the user interface while they
// work. The GUI implements these; batch mode and the tests record them.
#pragma once

#include <cstdint>
#include <string>

struct ModuleInfo;
struct ProcedureInfo;

// The project window's view of the database filling up.
class ProjectAnnouncer {
public:
    virtual ~ProjectAnnouncer() = default;
    virtual void AnnounceModule(ModuleInfo* module) = 0;
    // parent is the module the block is shown under, or null when it goes
    // under the module announced last.
    virtual void AnnounceProcedure(ProcedureInfo* procedure, ModuleInfo* parent) = 0;
};

enum class MessageIcon { None, Exclamation };

// Modal boxes of the loaders (OK button only).
class LoaderMessages {
public:
    virtual ~LoaderMessages() = default;
    virtual void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
};

// The status bar's progress indicator while a file is read.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void SetProgressRange(uint64_t last) = 0;
    virtual void SetProgressPosition(uint64_t position) = 0;
};

inline constexpr const char* kNoValidIntelHexText = "This is no valid Intel-Hexfile ! ";
inline constexpr const char* kSourceNewerCaption = "eead the absolut files...";
inline constexpr const char* kNoValidObjectText = "This file contain no valid object information!";

// The processor plug-in the host is bound to, the list of plug-ins the user
// chose (section "Processors" of the settings file) and the logic of the
// Select Processor dialog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppMessages.h"
#include "common/PluginStops.h"
#include "common/Processor.h"

// The six functions every plug-in exports besides prc.
using HandleCommandLineFn = int (*)(const char* command);
using HandleExtraWndCmdFn = void* (*)(int identifier, void* containerHandle, void* container);
using HandleExtraWndUpdateCmdFn = int (*)(int identifier);
using LoadFileFn = int (*)(const char* path);
using WorkspaceFileFn = void (*)(const char* path);

class ProcessorBinding {
public:
    explicit ProcessorBinding(AppMessages& messages) : messages_(messages) {}
    ~ProcessorBinding() { Release(); }
    ProcessorBinding(const ProcessorBinding&) = delete;
    ProcessorBinding& operator=(const ProcessorBinding&) = delete;

    // Always passes through unbound: whatever was bound is released first,
    // and a library without prc and all six functions (or one that does not
    // load) leaves nothing bound and is reported.
    bool LoadProcessorLibrary(const std::string& path);
    void Release();

    bool IsBound() const { return bound_; }
    const std::string& LibraryPath() const { return path_; }
    // The plug-in's processor object, for the session's wiring: the document
    // opens and closes a program with it and hands it to the run control.
    // Everyone else reaches it through the run control's stopped handle.
    CProcessor* Processor() const { return processor_; }
    // The processor's name and the last address of its code space, as the
    // plug-in gave them when it was bound ("" and FFFFH while none is).
    const std::string& ProcessorName() const { return name_; }
    int32_t CodeSpaceLimit() const { return codeSpaceLimit_; }
    HandleCommandLineFn HandleCommandLine() const { return handleCommandLine_; }
    HandleExtraWndCmdFn HandleExtraWndCmd() const { return handleExtraWndCmd_; }
    HandleExtraWndUpdateCmdFn HandleExtraWndUpdateCmd() const { return handleExtraWndUpdateCmd_; }
    LoadFileFn LoadFile() const { return loadFile_; }
    WorkspaceFileFn LoadWorkspaceFile() const { return loadWorkspaceFile_; }
    WorkspaceFileFn StoreWorkspaceFile() const { return storeWorkspaceFile_; }
    // Optional exports (null when the library has none): why the last step
    // stopped, and the switch of the stack-overflow stop.
    TakeStopCauseFn TakeStopCause() const { return takeStopCause_; }
    SetStackOverflowStopFn SetStackOverflowStop() const { return setStackOverflowStop_; }

    // The language given to the plug-in's Init (kPluginEnglish or
    // kPluginGerman); English unless the start-up chose another.
    int32_t Language() const { return language_; }
    void SetLanguage(int32_t language) { language_ = language; }

private:
    void Clear();

    AppMessages& messages_;
    std::string path_;
    bool bound_ = false;
    void* handle_ = nullptr;
    CProcessor* processor_ = nullptr;
    std::string name_;
    int32_t codeSpaceLimit_ = 0xFFFF;
    HandleCommandLineFn handleCommandLine_ = nullptr;
    HandleExtraWndCmdFn handleExtraWndCmd_ = nullptr;
    HandleExtraWndUpdateCmdFn handleExtraWndUpdateCmd_ = nullptr;
    LoadFileFn loadFile_ = nullptr;
    WorkspaceFileFn loadWorkspaceFile_ = nullptr;
    WorkspaceFileFn storeWorkspaceFile_ = nullptr;
    TakeStopCauseFn takeStopCause_ = nullptr;
    SetStackOverflowStopFn setStackOverflowStop_ = nullptr;
    int32_t language_ = 0;
};

// --- The plug-in's language ---
// The plug-in has English and German texts; the host's own stay English.
inline constexpr int32_t kPluginEnglish = 0;
inline constexpr int32_t kPluginGerman = 1;
inline constexpr const char* kLanguageSection = "Settings";
inline constexpr const char* kLanguageKey = "Language";

// "en" or "de", in any case; none for anything else.
std::optional<int32_t> ParseLanguageName(std::string_view name);
// The messages' locale as POSIX orders it: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG (null counts as unset); German when it begins with
// "de", else English.
int32_t LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang);
// The language of a start-up: the command line's choice when it gives one,
// else Language=en|de in section Settings of the settings file, else the
// process's locale.
int32_t ChoosePluginLanguage(std::optional<int32_t> commandLine);

// Loads the library, looks for prc and releases it again; the bound library
// is not touched.
bool HasProcessorExport(const std::string& path);

// --- The processor list of the settings file ---
// Each function puts the settings file in force for its work and the previous
// file back afterwards.

// Proc0, Proc1, ... up to the first key that is missing or empty.
std::vector<std::string> ReadProcessorList();
// Exact comparison: the libraries the user chose, as they were chosen.
bool IsListedProcessor(const std::string& path);
// Deletes Proc<n> and moves the following entries down one key, so the list
// keeps no gap.
void RemoveProcessorEntry(int n);
// Writes path to the first free key; returns its number.
int AppendProcessorEntry(const std::string& path);

// The file name without its directory and without what follows its last
// '.'; either separator counts. A name that would come out empty (".so")
// is shown whole.
std::string ProcessorDisplayName(const std::string& path);

// The directory of the running executable ("" when it cannot be found).
std::string ExecutableDirectory();
// The plug-in installed with the program: beside the executable, or in the
// installation's library folder (../lib/zemo, ../lib). "" when there is none.
std::string InstalledPluginPath(const std::string& executableDirectory);
// With an empty list, enters the installed plug-in as Proc0 so a new user can
// choose it without browsing. True when it was entered.
bool ListInstalledPluginIfEmpty(const std::string& executableDirectory);

// The Select Processor dialog without its widgets.
class SelectProcessorModel {
public:
    SelectProcessorModel(ProcessorBinding& binding, AppMessages& messages, std::string executableDirectory)
        : binding_(binding), messages_(messages), executableDirectory_(std::move(executableDirectory))
    {
    }

    // Fills the list from the settings file; selects the bound library's entry.
    void Open();
    const std::vector<std::string>& Names() const { return names_; }
    int Selected() const { return selected_; }
    void Select(int index) { selected_ = (index >= 0 && index < int(names_.size())) ? index : -1; }

    enum class OkResult { NothingSelected, Bound, Failed };
    // Failed: the library was reported, taken off the list and the settings
    // file; the dialog stays open.
    OkResult Ok();
    // True when path was added (and selected).
    bool Browse(const std::string& path);

private:
    ProcessorBinding& binding_;
    AppMessages& messages_;
    std::string executableDirectory_;
    std::vector<std::string> names_;
    int selected_ = -1;
};

#include "app/ProcessorBinding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/ProfileFile.h"
#include "common/PlainText.h"

namespace {

constexpr const char* kProcessorsSection = "Processors";

std::string ProcKey(int n)
{
    return "Proc" + std::to_string(n);
}

void ReportInvalid(AppMessages& messages)
{
    messages.ShowMessage(kNotValidProcessorText, kErrorOnLoadCaption, BoxIcon::Error);
}

// What dlopen may be given. A name without a slash is searched along the
// library path, and glibc copies it onto the stack for each directory: a
// huge one overflows the stack. Only a path of at most PATH_MAX bytes, or a
// plain file name of at most NAME_MAX, ever names a library; an empty name
// would open the program itself.
bool CanNameLibrary(const std::string& path)
{
    if (path.empty() || path.size() >= PATH_MAX || path.find('\0') != std::string::npos)
        return false;
    if (path.find('/') != std::string::npos)
        return true;
    return path.size() <= NAME_MAX && path != "." && path != "..";
}

}  // namespace

// --- Binding ---

void ProcessorBinding::Clear()
{
    processor_ = nullptr;
    name_.clear();
    codeSpaceLimit_ = 0xFFFF;
    handleCommandLine_ = nullptr;
    handleExtraWndCmd_ = nullptr;
    handleExtraWndUpdateCmd_ = nullptr;
    loadFile_ = nullptr;
    loadWorkspaceFile_ = nullptr;
    storeWorkspaceFile_ = nullptr;
    takeStopCause_ = nullptr;
    setStackOverflowStop_ = nullptr;
}

void ProcessorBinding::Release()
{
    Clear();
    if (handle_ != nullptr)
        dlclose(handle_);
    handle_ = nullptr;
    path_.clear();
    bound_ = false;
}

bool ProcessorBinding::LoadProcessorLibrary(const std::string& path)
{
    Release();
    // A processor library stays mapped once loaded: it may run threads or
    // hold Qt's globals, which must outlive an unbind and the process's exit.
    void* handle = CanNameLibrary(path) ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) : nullptr;
    if (handle != nullptr) {
        auto** slot = static_cast<CProcessor**>(dlsym(handle, "prc"));
        auto find = [&](const char* name) { return dlsym(handle, name); };
        handleCommandLine_ = reinterpret_cast<HandleCommandLineFn>(find("HandleCommandLine"));
        handleExtraWndCmd_ = reinterpret_cast<HandleExtraWndCmdFn>(find("HandleExtraWndCmd"));
        handleExtraWndUpdateCmd_ = reinterpret_cast<HandleExtraWndUpdateCmdFn>(find("HandleExtraWndUpdateCmd"));
        loadFile_ = reinterpret_cast<LoadFileFn>(find("LoadFile"));
        loadWorkspaceFile_ = reinterpret_cast<WorkspaceFileFn>(find("LoadWorkspaceFile"));
        storeWorkspaceFile_ = reinterpret_cast<WorkspaceFileFn>(find("StoreWorkspaceFile"));
        takeStopCause_ = reinterpret_cast<TakeStopCauseFn>(find(kTakeStopCauseExport));
        setStackOverflowStop_ = reinterpret_cast<SetStackOverflowStopFn>(find(kSetStackOverflowStopExport));
        // A prc export that holds no object is no processor either.
        processor_ = slot != nullptr ? *slot : nullptr;
        if (processor_ != nullptr && handleCommandLine_ != nullptr && handleExtraWndCmd_ != nullptr &&
            handleExtraWndUpdateCmd_ != nullptr && loadFile_ != nullptr && loadWorkspaceFile_ != nullptr &&
            storeWorkspaceFile_ != nullptr) {
            handle_ = handle;
            path_ = path;
            bound_ = true;
            // Nothing runs yet: what the frame shows of the processor is read
            // now, so no window needs the processor for it during a run.
            const char* name = processor_->GetName();
            name_ = name ? name : "";
            codeSpaceLimit_ = processor_->GetSpaceLimit(MS_CODE);
            return true;
        }
        Clear();
        dlclose(handle);
    }
    ReportInvalid(messages_);
    return false;
}

bool HasProcessorExport(const std::string& path)
{
    void* handle = CanNameLibrary(path) ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (handle == nullptr)
        return false;
    bool found = dlsym(handle, "prc") != nullptr;
    dlclose(handle);
    return found;
}

// --- The processor list ---

namespace {

// Proc0, Proc1, ... as the document holds them, up to the first that is
// missing or empty.
std::vector<std::string> ProcessorList(const ProfileDocument& settings)
{
    std::vector<std::string> list;
    for (int n = 0;; ++n) {
        std::string path = ProfileDocumentString(settings, kProcessorsSection, ProcKey(n));
        if (path.empty())
            break;
        list.push_back(std::move(path));
    }
    return list;
}

}  // namespace

std::vector<std::string> ReadProcessorList()
{
    ScopedProfileSelection settings(SettingsFilePath());
    return ProcessorList(ReadProfileInForce());
}

bool IsListedProcessor(const std::string& path)
{
    for (const auto& listed : ReadProcessorList())
        if (listed == path)
            return true;
    return false;
}

void RemoveProcessorEntry(int n)
{
    if (n < 0)
        return;
    ScopedProfileSelection settings(SettingsFilePath());
    ReplaceProfileInForce([n](ProfileDocument& document) {
        const std::vector<std::string> list = ProcessorList(document);
        document.EraseKey(kProcessorsSection, ProcKey(n));
        // The entries after it move down one key; the last key goes.
        int last = n;
        for (; last + 1 < int(list.size()); ++last)
            document.Set(kProcessorsSection, ProcKey(last), list[size_t(last) + 1]);
        if (last != n)
            document.EraseKey(kProcessorsSection, ProcKey(last));
    });
}

int AppendProcessorEntry(const std::string& path)
{
    ScopedProfileSelection settings(SettingsFilePath());
    int n = 0;
    ReplaceProfileInForce([&](ProfileDocument& document) {
        n = int(ProcessorList(document).size());
        document.Set(kProcessorsSection, ProcKey(n), path);
    });
    return n;
}

std::string ProcessorDisplayName(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string ExecutableDirectory()
{
    char buffer[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0)
        return {};
    buffer[n] = '\0';
    return std::filesystem::path(buffer).parent_path().string();
}

std::string InstalledPluginPath(const std::string& executableDirectory)
{
    if (executableDirectory.empty())
        return {};
    namespace fs = std::filesystem;
    fs::path dir(executableDirectory);
    std::error_code ec;
    for (const fs::path& candidate : {dir / "libctrlcore.so", dir / ".." / "lib" / "zemo" / "libctrlcore.so",
                                      dir / ".." / "lib" / "libctrlcore.so"})
        if (fs::is_regular_file(candidate, ec))
            return fs::weakly_canonical(candidate, ec).string();
    return {};
}

bool ListInstalledPluginIfEmpty(const std::string& executableDirectory)
{
    if (!ReadProcessorList().empty())
        return false;
    std::string installed = InstalledPluginPath(executableDirectory);
    if (installed.empty())
        return false;
    AppendProcessorEntry(installed);
    return true;
}

// --- Select Processor dialog ---

void SelectProcessorModel::Open()
{
    ListInstalledPluginIfEmpty(executableDirectory_);
    names_.clear();
    selected_ = -1;
    auto list = ReadProcessorList();
    for (size_t i = 0; i < list.size(); ++i) {
        names_.push_back(ProcessorDisplayName(list[i]));
        if (selected_ < 0 && binding_.IsBound() && list[i] == binding_.LibraryPath())
            selected_ = int(i);
    }
}

SelectProcessorModel::OkResult SelectProcessorModel::Ok()
{
    if (selected_ < 0)
        return OkResult::NothingSelected;
    std::string path;
    {
        ScopedProfileSelection settings(SettingsFilePath());
        path = GetProfileString(kProcessorsSection, ProcKey(selected_));
    }
    if (binding_.LoadProcessorLibrary(path))
        return OkResult::Bound;
    RemoveProcessorEntry(selected_);
    names_.erase(names_.begin() + selected_);
    selected_ = -1;
    return OkResult::Failed;
}

bool SelectProcessorModel::Browse(const std::string& path)
{
    for (const auto& listed : ReadProcessorList())
        if (SameIgnoringCase(listed, path))
            return false;
    if (!HasProcessorExport(path)) {
        ReportInvalid(messages_);
        return false;
    }
    AppendProcessorEntry(path);
    names_.push_back(ProcessorDisplayName(path));
    selected_ = int(names_.size()) - 1;
    return true;
}

std::optional<int32_t> ParseLanguageName(std::string_view name)
{
    auto is = [&](const char* word) {
        return name.size() == 2 && std::tolower(static_cast<unsigned char>(name[0])) == word[0] &&
               std::tolower(static_cast<unsigned char>(name[1])) == word[1];
    };
    if (is("en"))
        return kPluginEnglish;
    if (is("de"))
        return kPluginGerman;
    return std::nullopt;
}

int32_t LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang)
{
    for (const char* value : {lcAll, lcMessages, lang})
        if (value && *value)
            return std::strncmp(value, "de", 2) == 0 ? kPluginGerman : kPluginEnglish;
    return kPluginEnglish;
}

int32_t ChoosePluginLanguage(std::optional<int32_t> commandLine)
{
    if (commandLine)
        return *commandLine;
    const std::string setting = ProfileFile(SettingsFilePath()).GetString(kLanguageSection, kLanguageKey);
    if (const std::optional<int32_t> language = ParseLanguageName(setting))
        return *language;
    return LanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

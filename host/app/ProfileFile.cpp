#include "app/ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <utility>

#include "common/PlainText.h"

namespace {

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool HasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Read-modify-write of a file must not interleave with another thread's.
std::recursive_mutex& ProfileMutex()
{
    static std::recursive_mutex m;
    return m;
}

}  // namespace

// --- ProfileDocument ---

ProfileDocument::Line ProfileDocument::ParseLine(std::string text)
{
    Line line;
    std::string_view body = TrimView(text);
    if (!body.empty() && body.front() == '[') {
        body.remove_prefix(1);
        size_t close = body.find(']');
        line.kind = LineKind::Section;
        line.name = std::string(TrimView(body.substr(0, close)));
    } else if (!body.empty() && body.front() != ';' && body.find('=') != std::string_view::npos) {
        size_t equals = body.find('=');
        line.kind = LineKind::Key;
        line.name = std::string(TrimView(body.substr(0, equals)));
        line.value = std::string(TrimView(body.substr(equals + 1)));
    }
    line.text = std::move(text);
    return line;
}

namespace {

std::string LowerName(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower)
        c = Lower(c);
    return lower;
}

}  // namespace

void ProfileDocument::Section::IndexKeys()
{
    keys.clear();
    afterLastKey = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == LineKind::Key) {
            keys.emplace(LowerName(lines[i].name), i);
            afterLastKey = i + 1;
        }
}

void ProfileDocument::IndexSections()
{
    sectionIndex_.clear();
    for (size_t i = 0; i < sections_.size(); ++i)
        if (sections_[i].hasHeader)
            sectionIndex_.emplace(LowerName(sections_[i].header.name), i);
}

ProfileDocument ProfileDocument::Parse(std::string_view text)
{
    ProfileDocument document;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // CRLF files read as LF files; written back, a line never ends in CR.
        while (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        Line line = ParseLine(std::string(raw));
        if (line.kind == LineKind::Section) {
            Section& section = document.sections_.emplace_back();
            section.hasHeader = true;
            section.header = std::move(line);
        } else {
            document.sections_.back().lines.push_back(std::move(line));
        }
    }
    for (Section& section : document.sections_)
        section.IndexKeys();
    document.IndexSections();
    return document;
}

std::string ProfileDocument::Serialize() const
{
    std::string out;
    auto put = [&out](const Line& line) {
        out += line.text;
        out += '\n';
    };
    for (const Section& section : sections_) {
        if (section.hasHeader)
            put(section.header);
        for (const Line& line : section.lines)
            put(line);
    }
    return out;
}

const ProfileDocument::Section* ProfileDocument::FindSection(std::string_view section) const
{
    const auto found = sectionIndex_.find(LowerName(TrimView(section)));
    return found == sectionIndex_.end() ? nullptr : &sections_[found->second];
}

ProfileDocument::Section* ProfileDocument::FindSection(std::string_view section)
{
    return const_cast<Section*>(std::as_const(*this).FindSection(section));
}

std::optional<std::string> ProfileDocument::Find(std::string_view section, std::string_view key) const
{
    const Section* found = FindSection(section);
    if (found == nullptr)
        return std::nullopt;
    const auto at = found->keys.find(LowerName(TrimView(key)));
    if (at == found->keys.end())
        return std::nullopt;
    return found->lines[at->second].value;
}

bool ProfileDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
    std::string_view keyName = TrimView(key);
    if (HasLineBreakOrNul(section) || section.find(']') != std::string_view::npos || HasLineBreakOrNul(key) ||
        key.find('=') != std::string_view::npos || keyName.empty() || keyName.front() == '[' ||
        keyName.front() == ';' || HasLineBreakOrNul(value))
        return false;

    Section* target = FindSection(section);
    if (target == nullptr) {
        std::string headerLine(1, '[');
        headerLine.append(section).push_back(']');
        Section& added = sections_.emplace_back();
        added.hasHeader = true;
        added.header = ParseLine(std::move(headerLine));
        sectionIndex_.emplace(LowerName(added.header.name), sections_.size() - 1);
        target = &added;
    }
    const std::string lower = LowerName(keyName);
    if (const auto at = target->keys.find(lower); at != target->keys.end()) {
        // The key keeps the spelling it has in the file.
        Line& line = target->lines[at->second];
        line = ParseLine(line.name + "=" + std::string(value));
        return true;
    }
    // A new key goes after the section's last key, ahead of the blank lines
    // and comments that separate it from the next section. Only such lines
    // follow it, so no indexed key moves.
    const size_t insert = target->afterLastKey;
    target->lines.insert(target->lines.begin() + long(insert),
                         ParseLine(std::string(keyName) + "=" + std::string(value)));
    target->keys.emplace(lower, insert);
    target->afterLastKey = insert + 1;
    return true;
}

bool ProfileDocument::EraseKey(std::string_view section, std::string_view key)
{
    Section* found = FindSection(section);
    if (found == nullptr)
        return false;
    const auto at = found->keys.find(LowerName(TrimView(key)));
    if (at == found->keys.end())
        return false;
    found->lines.erase(found->lines.begin() + long(at->second));
    found->IndexKeys();  // a later line of the same name comes forward
    return true;
}

bool ProfileDocument::EraseSection(std::string_view section)
{
    const auto found = sectionIndex_.find(LowerName(TrimView(section)));
    if (found == sectionIndex_.end())
        return false;
    sections_.erase(sections_.begin() + long(found->second));
    IndexSections();  // a later section of the same name comes forward
    return true;
}

std::vector<std::string> ProfileDocument::SectionNames() const
{
    std::vector<std::string> names;
    for (const Section& section : sections_)
        if (section.hasHeader)
            names.push_back(section.header.name);
    return names;
}

std::vector<std::string> ProfileDocument::KeyNames(std::string_view section) const
{
    std::vector<std::string> names;
    const Section* found = FindSection(section);
    if (found == nullptr)
        return names;
    for (const Line& line : found->lines)
        if (line.kind == LineKind::Key)
            names.push_back(line.name);
    return names;
}

// --- Values ---

std::string ProfileValueText(std::string_view stored)
{
    if (stored.size() >= 2 && (stored.front() == '"' || stored.front() == '\'') && stored.back() == stored.front())
        stored = stored.substr(1, stored.size() - 2);
    return std::string(stored);
}

int ProfileValueInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsWhiteSpace(text[i]))
        ++i;
    bool negative = false;
    while (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = negative != (text[i] == '-');
        ++i;
    }
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == '0') {
        char p = Lower(text[i + 1]);
        base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 10;
        if (base != 10)
            i += 2;
    }
    uint32_t value = 0;  // wraps as the 32-bit original does
    for (; i < text.size(); ++i) {
        char c = Lower(text[i]);
        unsigned digit = c >= '0' && c <= '9' ? unsigned(c - '0') : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10) : 99;
        if (digit >= base)
            break;
        value = value * base + digit;
    }
    return int(negative ? 0u - value : value);
}

// --- Files ---

bool WriteFileAtomically(const std::string& path, const std::string& content)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    // Replacing a symbolic link would cut the link; write where it points.
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::read_symlink(target, ec);
        if (ec)
            return false;
        target = resolved.is_absolute() ? resolved : target.parent_path() / resolved;
    }
    fs::path directory = target.parent_path();
    if (directory.empty())
        directory = ".";

    struct stat existing {};
    bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return false;

    static std::atomic<unsigned> serial{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::string name(1, '.');
        name.append(target.filename().string()).append(".tmp").append(std::to_string(::getpid()));
        name.append("-").append(std::to_string(serial++));
        temporary = (directory / name).string();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = true;
    if (exists)
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    const char* data = content.data();
    size_t left = content.size();
    while (ok && left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

ProfileDocument ProfileFile::Load() const
{
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return ProfileDocument::Parse(text.str());
}

namespace {
std::atomic<bool> settingsReadOnly{false};
}  // namespace

void SetSettingsFileReadOnly(bool readOnly)
{
    settingsReadOnly = readOnly;
}

bool ProfileFile::Save(const ProfileDocument& document) const
{
    if (path_ == SettingsFilePath()) {
        if (settingsReadOnly)
            return false;
        // ~/.config/zemo does not exist before the first setting is kept.
        std::error_code ec;
        const std::filesystem::path directory = std::filesystem::path(path_).parent_path();
        if (!directory.empty())
            std::filesystem::create_directories(directory, ec);
    }
    return WriteFileAtomically(path_, document.Serialize());
}

namespace {

std::string ReadFrom(const ProfileDocument& document, std::string_view section, std::string_view key,
                     std::string_view defaultValue)
{
    if (auto stored = document.Find(section, key))
        return ProfileValueText(*stored);
    // The default loses its trailing blanks, as it always did.
    while (!defaultValue.empty() && IsWhiteSpace(defaultValue.back()))
        defaultValue.remove_suffix(1);
    return ProfileValueText(defaultValue);
}

int IntFrom(const std::string& text, int defaultValue)
{
    return text.empty() ? defaultValue : ProfileValueInt(text);
}

enum class WriteResult { Refused, Unchanged, Changed };

WriteResult ApplyWrite(ProfileDocument& document, std::string_view section, const char* key, const char* value)
{
    if (key == nullptr)
        return document.EraseSection(section) ? WriteResult::Changed : WriteResult::Unchanged;
    if (value == nullptr)
        return document.EraseKey(section, key) ? WriteResult::Changed : WriteResult::Unchanged;
    return document.Set(section, key, value) ? WriteResult::Changed : WriteResult::Refused;
}

}  // namespace

std::string ProfileFile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    std::lock_guard lock(ProfileMutex());
    return ReadFrom(Load(), section, key, defaultValue);
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const
{
    return IntFrom(GetString(section, key), defaultValue);
}

bool ProfileFile::WriteString(std::string_view section, const char* key, const char* value) const
{
    std::lock_guard lock(ProfileMutex());
    ProfileDocument document = Load();
    switch (ApplyWrite(document, section, key, value)) {
    case WriteResult::Refused: return false;
    case WriteResult::Unchanged: return true;  // deleting what is not there leaves the file alone
    case WriteResult::Changed: break;
    }
    return Save(document);
}

bool ProfileFile::Remove() const
{
    std::lock_guard lock(ProfileMutex());
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    return !std::filesystem::exists(path_, ec);
}

// --- The file in force ---

namespace {

struct InForce {
    std::mutex mutex;
    std::optional<std::string> settings;
    std::optional<std::string> current;
};

// The open transaction, if any (guarded by ProfileMutex).
ProfileDocument* pendingDocument = nullptr;
std::string pendingPath;

ProfileDocument* PendingFor(const std::string& path)
{
    return pendingDocument != nullptr && pendingPath == path ? pendingDocument : nullptr;
}

InForce& State()
{
    static InForce s;
    return s;
}

std::string SettingsPathLocked(InForce& s)
{
    if (!s.settings) {
        std::error_code ec;
        auto cwd = std::filesystem::current_path(ec);
        s.settings = SettingsFileLocation((ec ? std::filesystem::path(".") : cwd).string(),
                                          std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
    }
    return *s.settings;
}

}  // namespace

std::string SettingsFileLocation(const std::string& workingDirectory, const char* xdgConfigHome, const char* home)
{
    namespace fs = std::filesystem;
    const fs::path local = fs::path(workingDirectory) / "zemo.ini";
    std::error_code ec;
    if (fs::is_regular_file(local, ec))
        return local.string();
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        return (fs::path(xdgConfigHome) / "zemo" / "zemo.ini").string();
    if (home != nullptr && home[0] != 0)
        return (fs::path(home) / ".config" / "zemo" / "zemo.ini").string();
    return local.string();
}

std::string SettingsFilePath()
{
    std::lock_guard lock(State().mutex);
    return SettingsPathLocked(State());
}

void SetSettingsFilePath(std::string path)
{
    std::lock_guard lock(State().mutex);
    State().settings = std::move(path);
}

std::string ProfileInForce()
{
    std::lock_guard lock(State().mutex);
    return State().current ? *State().current : SettingsPathLocked(State());
}

std::string PutProfileInForce(std::string path)
{
    std::lock_guard lock(State().mutex);
    std::string previous = State().current ? *State().current : SettingsPathLocked(State());
    State().current = std::move(path);
    return previous;
}

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue)
{
    std::lock_guard lock(ProfileMutex());
    std::string path = ProfileInForce();
    if (ProfileDocument* pending = PendingFor(path))
        return ReadFrom(*pending, section, key, defaultValue);
    return ProfileFile(path).GetString(section, key, defaultValue);
}

ProfileDocument ReadProfileInForce()
{
    std::lock_guard lock(ProfileMutex());
    std::string path = ProfileInForce();
    if (ProfileDocument* pending = PendingFor(path))
        return *pending;
    return ProfileFile(path).Load();
}

std::string ProfileDocumentString(const ProfileDocument& document, std::string_view section, std::string_view key,
                                  std::string_view defaultValue)
{
    return ReadFrom(document, section, key, defaultValue);
}

bool ReplaceProfileInForce(const std::function<void(ProfileDocument&)>& change)
{
    std::lock_guard lock(ProfileMutex());
    std::string path = ProfileInForce();
    if (ProfileDocument* pending = PendingFor(path)) {
        change(*pending);
        return true;
    }
    ProfileFile file(path);
    ProfileDocument document = file.Load();
    change(document);
    return file.Save(document);
}

int GetProfileInt(std::string_view section, std::string_view key, int defaultValue)
{
    return IntFrom(GetProfileString(section, key), defaultValue);
}

bool WriteProfileString(std::string_view section, const char* key, const char* value)
{
    std::lock_guard lock(ProfileMutex());
    std::string path = ProfileInForce();
    if (ProfileDocument* pending = PendingFor(path))
        return ApplyWrite(*pending, section, key, value) != WriteResult::Refused;
    return ProfileFile(path).WriteString(section, key, value);
}

ProfileTransaction::ProfileTransaction(std::string path, bool fromScratch)
    : path_(std::move(path)), previous_(PutProfileInForce(path_))
{
    std::lock_guard lock(ProfileMutex());
    if (!fromScratch)
        document_ = ProfileFile(path_).Load();
    outerDocument_ = pendingDocument;
    outerPath_ = pendingPath;
    pendingDocument = &document_;
    pendingPath = path_;
}

ProfileTransaction::~ProfileTransaction()
{
    {
        std::lock_guard lock(ProfileMutex());
        pendingDocument = outerDocument_;
        pendingPath = outerPath_;
    }
    PutProfileInForce(previous_);
}

bool ProfileTransaction::Commit()
{
    std::lock_guard lock(ProfileMutex());
    return ProfileFile(path_).Save(document_);
}

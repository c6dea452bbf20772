// INI-style settings files with the behaviour of the classic profile-string
// functions: case-insensitive sections and keys, values trimmed of blanks and
// of one pair of enclosing quotes, missing keys read as the caller's default.
// Every write replaces the whole file at once (a temporary file renamed over
// it), so a failed write leaves the old file as it was.
//
// One file is "in force" for the whole process (the settings file, or the
// open session's workspace); the free functions act on it and
// ScopedProfileSelection switches to another file for a while.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The lines of one file, kept as they were read so that comments, blank
// lines and the order of keys survive a write. Each section keeps an index
// of its keys, so that finding, setting or adding a key costs the same in a
// file of ten keys as in one of a hundred thousand (a workspace with many
// breakpoints, a long processor list).
class ProfileDocument {
public:
    static ProfileDocument Parse(std::string_view text);
    std::string Serialize() const;

    // The value as stored (blanks around it removed, quotes kept), or none.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    // False when the text cannot be stored as one line of the file (line
    // breaks or NUL anywhere, ']' in a section name, '=' in a key, an empty
    // key); nothing changes then.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    bool EraseKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);

    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;

private:
    enum class LineKind { Other, Section, Key };
    struct Line {
        LineKind kind = LineKind::Other;
        std::string text;   // the whole line as it is written
        std::string name;   // section or key name, trimmed
        std::string value;  // key lines: the value, trimmed
    };
    // A section header with the lines up to the next one; the first section
    // holds what comes before any header, and has none.
    struct Section {
        bool hasHeader = false;
        Line header;
        std::vector<Line> lines;
        // The first line of each key name, by its lower-case name.
        std::unordered_map<std::string, size_t> keys;
        size_t afterLastKey = 0;  // where a new key goes

        void IndexKeys();
    };
    static Line ParseLine(std::string text);
    // The first section of that name, or null.
    const Section* FindSection(std::string_view section) const;
    Section* FindSection(std::string_view section);
    void IndexSections();

    std::vector<Section> sections_ = std::vector<Section>(1);
    // The first section of each name, by its lower-case name.
    std::unordered_map<std::string, size_t> sectionIndex_;
};

// Reads a stored value the way the profile functions hand it out: one pair of
// matching enclosing quotes removed.
std::string ProfileValueText(std::string_view stored);
// The integer reading of a value: leading blanks, a sign, an optional 0x, 0o
// or 0b prefix, then digits up to the first that does not belong; 0 when
// there are none.
int ProfileValueInt(std::string_view text);

class ProfileFile {
public:
    explicit ProfileFile(std::string path) : path_(std::move(path)) {}

    const std::string& Path() const { return path_; }

    // A file that does not exist or cannot be read is an empty document.
    ProfileDocument Load() const;
    // Writes the document whole: a temporary file beside the target, flushed
    // to disk, renamed over it. False (and the old file untouched) on error.
    bool Save(const ProfileDocument& document) const;

    std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue = {}) const;
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
    // A null key deletes the section, a null value deletes the key.
    bool WriteString(std::string_view section, const char* key, const char* value) const;
    // Deletes the file; true when it is gone afterwards.
    bool Remove() const;

private:
    std::string path_;
};

// Writes content to path through a temporary file in the same directory and a
// rename; false when any step fails, with the temporary file removed.
bool WriteFileAtomically(const std::string& path, const std::string& content);

// --- The file in force ---

// Where the program keeps its settings: "zemo.ini" in the working directory
// when one is there, else $XDG_CONFIG_HOME/zemo/zemo.ini (an absolute
// XDG_CONFIG_HOME only), else $HOME/.config/zemo/zemo.ini; the working
// directory's file when neither variable helps. Null variables count as unset.
std::string SettingsFileLocation(const std::string& workingDirectory, const char* xdgConfigHome, const char* home);

// The program's settings file: SettingsFileLocation at the time of the first
// call (or as set at start-up). Its directory is made when it is first
// written.
std::string SettingsFilePath();
void SetSettingsFilePath(std::string path);
// While set, every write of the settings file is refused (the batch mode
// reads the user's settings but never changes them). Other files are written.
void SetSettingsFileReadOnly(bool readOnly);

std::string ProfileInForce();
// Puts path in force and returns the file that was in force before.
std::string PutProfileInForce(std::string path);

// Puts a file in force for the lifetime of the object, then the previous one
// back.
class ScopedProfileSelection {
public:
    explicit ScopedProfileSelection(std::string path) : previous_(PutProfileInForce(std::move(path))) {}
    ~ScopedProfileSelection() { PutProfileInForce(previous_); }
    ScopedProfileSelection(const ScopedProfileSelection&) = delete;
    ScopedProfileSelection& operator=(const ScopedProfileSelection&) = delete;

private:
    std::string previous_;
};

// Puts a file in force whose reads and writes go to a copy in memory until
// Commit writes it whole, in one step: a workspace is replaced only by a
// complete new file. Without Commit the file stays as it was. fromScratch
// starts from an empty document, so keys no longer written disappear. The
// previous file is put back in force at the end. (ProfileFile reads the disk
// directly and does not see uncommitted writes.)
class ProfileTransaction {
public:
    ProfileTransaction(std::string path, bool fromScratch);
    ~ProfileTransaction();
    ProfileTransaction(const ProfileTransaction&) = delete;
    ProfileTransaction& operator=(const ProfileTransaction&) = delete;

    bool Commit();

private:
    std::string path_;
    std::string previous_;
    ProfileDocument document_;
    ProfileDocument* outerDocument_ = nullptr;
    std::string outerPath_;
};

std::string GetProfileString(std::string_view section, std::string_view key, std::string_view defaultValue = {});
int GetProfileInt(std::string_view section, std::string_view key, int defaultValue);
// The file in force read once, for callers that read many keys of it (a
// numbered list): each GetProfileString reads the whole file.
ProfileDocument ReadProfileInForce();
// A value of such a document as GetProfileString hands it out.
std::string ProfileDocumentString(const ProfileDocument& document, std::string_view section, std::string_view key,
                                  std::string_view defaultValue = {});
// Reads the file in force, lets change edit it and writes it back whole, in
// one step; false when it cannot be written.
bool ReplaceProfileInForce(const std::function<void(ProfileDocument&)>& change);
bool WriteProfileString(std::string_view section, const char* key, const char* value);

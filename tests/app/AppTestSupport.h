// Helpers shared by the host application tests: a private directory per
// test, recorded message boxes, whole-file reads and writes.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppMessages.h"

namespace apptest {

// Tests run in parallel; each one works in a directory of its own.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/zemo-app-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Changes the working directory for the lifetime of the object.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::filesystem::path& dir) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~ScopedWorkingDirectory()
    {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
    }

private:
    std::filesystem::path previous_;
};

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct RecordedBox {
    std::string text;
    std::string caption;
    BoxIcon icon;
};

class RecordingMessages : public AppMessages {
public:
    std::vector<RecordedBox> shown;
    BoxAnswer answer = BoxAnswer::Ok;

    BoxAnswer ShowMessage(const std::string& text, const std::string& caption, BoxIcon icon, BoxButtons) override
    {
        shown.push_back({text, caption, icon});
        return answer;
    }
};

}  // namespace apptest

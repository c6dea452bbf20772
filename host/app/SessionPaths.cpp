#include "app/SessionPaths.h"

#include <algorithm>
#include <cctype>

#include "common/PlainText.h"

namespace {

size_t NameStart(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

bool HasExtension(const std::string& path, std::initializer_list<const char*> extensions)
{
    const std::string name = Lower(FileNamePart(path));
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = name.substr(dot);
    for (const char* e : extensions)
        if (ext == e)
            return true;
    return false;
}

}  // namespace

std::string FileNamePart(const std::string& path)
{
    return path.substr(NameStart(path));
}

std::string DirectoryPart(const std::string& path)
{
    return path.substr(0, NameStart(path));
}

std::string WorkspaceAtFirstDot(const std::string& path)
{
    const size_t start = NameStart(path);
    const size_t dot = path.find('.', start);
    return path.substr(0, dot == std::string::npos ? path.size() : dot) + ".wsp";
}

std::string WorkspaceAtLastDot(const std::string& path)
{
    const size_t start = NameStart(path);
    const size_t dot = path.find_last_of('.');
    return path.substr(0, dot == std::string::npos || dot < start ? path.size() : dot) + ".wsp";
}

std::string BaseName(const std::string& path)
{
    std::string name = FileNamePart(path);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

size_t HexMarkerIndex(const std::string& path)
{
    const size_t start = NameStart(path);
    const std::string name = Lower(path.substr(start));
    const size_t hex = name.find(".hex");
    if (hex != std::string::npos)
        return start + hex;
    if (HasExtension(path, {".ihx", ".s19", ".srec", ".mot"}))
        return start + name.find_last_of('.');
    return std::string::npos;
}

bool IsWorkspacePath(const std::string& path)
{
    return FileNamePart(path).find(".wsp") != std::string::npos;
}

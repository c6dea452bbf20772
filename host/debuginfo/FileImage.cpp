#include "debuginfo/FileImage.h"

#include <cstring>
#include <fstream>
#include <sys/stat.h>

bool ReadFileImage(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    // Only regular files: a directory opens as a stream with a bogus length.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    std::streamoff length = file.tellg();
    if (length < 0)
        return false;
    file.seekg(0, std::ios::beg);
    bytes.resize(static_cast<size_t>(length));
    if (length > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), length)) {
        bytes.clear();
        return false;
    }
    return true;
}

bool FileModificationTime(const std::string& path, int64_t& time)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    time = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

bool FileIsNonEmpty(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

size_t ByteCursor::Read(uint8_t* out, size_t count)
{
    size_t n = count < Remaining() ? count : Remaining();
    if (n > 0)
        std::memcpy(out, data_ + position_, n);
    position_ += n;
    return n;
}

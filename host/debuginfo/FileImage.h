// Whole-file reads and a bounded cursor over the bytes, so that no field of a
// program file can lead a reader outside what was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the file whole. False when it cannot be opened or read.
bool ReadFileImage(const std::string& path, std::vector<uint8_t>& bytes);

// Modification time in nanoseconds since the epoch; false when the file is
// missing.
bool FileModificationTime(const std::string& path, int64_t& time);
bool FileIsNonEmpty(const std::string& path);

class ByteCursor {
public:
    ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Position() const { return position_; }
    size_t Size() const { return size_; }
    size_t Remaining() const { return size_ - position_; }
    bool AtEnd() const { return position_ >= size_; }
    const uint8_t* Here() const { return data_ + position_; }
    void Seek(size_t position) { position_ = position < size_ ? position : size_; }
    void Skip(size_t count) { Seek(position_ + (count < Remaining() ? count : Remaining())); }
    // -1 at the end.
    int Peek() const { return AtEnd() ? -1 : data_[position_]; }

    // Copies up to count bytes into out and returns how many were copied.
    size_t Read(uint8_t* out, size_t count);

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

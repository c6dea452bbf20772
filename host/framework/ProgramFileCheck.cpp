/*
 * Decides whether a path holds a program and words a note when some of its records are bad.
 * CheckProgramFile picks the route: workspaces pass unread, names with a hex marker go to the text
 * check, and the rest are read as object records. Both checks count wrong records as they walk the
 * file image, and reject with program false and no note.
 */
#include "framework/ProgramFileCheck.h"

#include <cstdint>
#include <vector>

#include "app/SessionPaths.h"
#include "common/HexDigit.h"
#include "debuginfo/AbsoluteReader.h"
#include "debuginfo/FileImage.h"

namespace {

// The bytes of a text record after its type characters, or false when a
// character is no hexadecimal digit or the digits are odd in number.
bool RecordBytes(const uint8_t* text, size_t size, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (size % 2 != 0)
        return false;
    // Two digits make one byte, high half first: "3A" gives 3 << 4 | 10 = 0x3A. On failure the
    // bytes decoded so far stay in the vector, so look at the result first.
    for (size_t i = 0; i < size; i += 2) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(uint8_t(high << 4 | low));
    }
    return true;
}

uint8_t SumOf(const std::vector<uint8_t>& bytes)
{
    // The sum wraps at 256; both checksum tests rely on that.
    uint8_t sum = 0;
    for (uint8_t b : bytes)
        sum = uint8_t(sum + b);
    return sum;
}

// One line of an Intel HEX (':') or S-record ('S') file is sound when its
// count matches its length and its checksum is right.
bool SoundTextRecord(const uint8_t* line, size_t size)
{
    std::vector<uint8_t> bytes;
    // The count leaves out itself, two address bytes, the type and the checksum, hence 5.
    // ":00000001FF" gives five bytes summing to 0x100, which wraps to 0.
    if (size >= 11 && line[0] == ':')
        return RecordBytes(line + 1, size - 1, bytes) && bytes.size() == size_t(bytes[0]) + 5 && SumOf(bytes) == 0;
    // Here the count covers all that follows it, hence 1. "S9030000FC" gives 03 00 00 FC: four
    // bytes, summing to 0xFF.
    if (size >= 10 && line[0] == 'S' && HexDigitValue(line[1]) >= 0)
        return RecordBytes(line + 2, size - 2, bytes) && bytes.size() == size_t(bytes[0]) + 1 && SumOf(bytes) == 0xFF;
    return false;
}

ProgramFileCheck CheckTextRecords(const std::string& name, const std::vector<uint8_t>& file)
{
    size_t records = 0, wrong = 0;
    size_t start = 0;
    while (start < file.size()) {
        size_t end = start;
        while (end < file.size() && file[end] != '\n' && file[end] != '\r')
            ++end;
        size_t last = end;
        while (last > start && (file[last - 1] == ' ' || file[last - 1] == '\t'))
            --last;
        if (last > start) {
            // A foreign line stops the loader, which then refuses the file.
            const bool intel = file[start] == ':';
            if (!intel && file[start] != 'S')
                return {};
            std::vector<uint8_t> bytes;
            if (!RecordBytes(file.data() + start + (intel ? 1 : 2), last - start - (intel ? 1 : 2), bytes))
                return {};
            ++records;
            if (!SoundTextRecord(file.data() + start, last - start))
                ++wrong;
        }
        // Between CR and LF this leaves an empty line, which the length test above skips without
        // counting.
        start = end + 1;
    }
    ProgramFileCheck check;
    // One sound record is enough; a file with no records gives 0 > 0 and is refused.
    check.program = records > wrong;
    if (check.program && wrong > 0)
        check.note = "*** " + name + ": " + std::to_string(wrong) + " of " + std::to_string(records) +
                     (records == 1 ? " record" : " records") +
                     " wrong (checksum or form); the program may be incomplete";
    return check;
}

ProgramFileCheck CheckObjectRecords(const std::string& name, const std::vector<uint8_t>& file)
{
    ProgramFileCheck check;
    if (file.empty() || file[0] != OMF_MODULE_HEADER)
        return check;
    ByteCursor cursor(file.data(), file.size());
    ObjectRecord record;
    bool first = true, ended = false;
    size_t wrong = 0;
    for (;;) {
        const RecordStatus status = ReadObjectRecord(cursor, record);
        if (status == RecordStatus::EndOfFile)
            break;
        // A bad first record rejects the file; a later one is only counted and reading goes on.
        if (status == RecordStatus::BadChecksum) {
            // Random bytes that start with the header's type byte.
            if (first)
                return check;
            ++wrong;
        } else if (record.type == OMF_MODULE_END) {
            ended = true;
        }
        first = false;
    }
    if (first)
        return check;
    check.program = true;
    // A missing end record outranks checksum errors, as there is room for one note.
    if (!ended)
        check.note = "*** " + name + " ended early: its last records are missing; the program may be incomplete";
    else if (wrong > 0)
        check.note = "*** " + name + ": " + std::to_string(wrong) + (wrong == 1 ? " record has" : " records have") +
                     " a wrong checksum";
    return check;
}

}  // namespace

ProgramFileCheck CheckProgramFile(const std::string& path)
{
    if (IsWorkspacePath(path))
        return ProgramFileCheck{true, {}};
    std::vector<uint8_t> file;
    if (!ReadFileImage(path, file))
        return {};
    const std::string name = FileNamePart(path);
    if (HexMarkerIndex(path) != std::string::npos)
        return CheckTextRecords(name, file);
    return CheckObjectRecords(name, file);
}

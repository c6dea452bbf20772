#include "debuginfo/HexLoader.h"

#include <vector>

#include "common/HexDigit.h"
#include "common/Processor.h"

namespace {

// Two characters to a byte; -1 when either is no hexadecimal digit.
int HexByte(const uint8_t* text)
{
    int high = HexDigitValue(text[0]);
    int low = HexDigitValue(text[1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Lines may end in CR LF (the classic form), a lone LF (what SDCC writes), a
// lone CR, or not at all at the end of the file.
void SkipLineEnd(ByteCursor& file)
{
    while (file.Peek() == '\r' || file.Peek() == '\n')
        file.Skip(1);
}

}  // namespace

const uint8_t* ReadIntelHexRecord(ByteCursor& file, uint8_t (&buffer)[kHexRecordBufferSize])
{
    uint8_t text[2 * 255 + 10];
    if (file.Read(text, 3) < 3)
        return nullptr;
    buffer[0] = text[0];
    int count = HexByte(text + 1);
    if (text[0] != ':' || count < 0) {
        buffer[0] = text[0] == ':' ? '?' : text[0];
        return buffer;
    }
    size_t digits = 2 * static_cast<size_t>(count) + 8;
    if (file.Read(text, digits) < digits)
        return nullptr;
    buffer[1] = static_cast<uint8_t>(count);
    for (size_t i = 0; i < digits / 2; ++i) {
        int value = HexByte(text + 2 * i);
        if (value < 0) {
            buffer[0] = '?';
            return buffer;
        }
        buffer[2 + i] = static_cast<uint8_t>(value);
    }
    SkipLineEnd(file);
    return buffer;
}

const uint8_t* ReadSRecord(ByteCursor& file, uint8_t (&buffer)[kHexRecordBufferSize])
{
    uint8_t text[2 * 255];
    if (file.Read(text, 4) < 4 || text[0] != 'S')
        return nullptr;
    int count = HexByte(text + 2);
    if (count < 1)
        return nullptr;
    buffer[0] = 'S';
    buffer[1] = text[1];
    buffer[2] = static_cast<uint8_t>(count);
    size_t digits = 2 * static_cast<size_t>(count);
    if (file.Read(text, digits) < digits)
        return nullptr;
    unsigned sum = static_cast<unsigned>(count);
    for (int i = 0; i < count; ++i) {
        int value = HexByte(text + 2 * i);
        if (value < 0)
            return nullptr;
        buffer[3 + i] = static_cast<uint8_t>(value);
        if (i < count - 1)
            sum += static_cast<unsigned>(value);
    }
    if (static_cast<uint8_t>(~sum) != buffer[3 + count - 1])
        return nullptr;
    SkipLineEnd(file);
    return buffer;
}

void HexLoader::Report()
{
    if (messages_ != nullptr)
        messages_->ShowMessage(kNoValidIntelHexText, "", MessageIcon::None);
}

void HexLoader::Progress(uint64_t position, uint64_t length)
{
    if (progress_ != nullptr)
        progress_->SetProgressPosition(position < length ? position : length);
}

int HexLoader::LoadHexFile(std::string& path)
{
    std::vector<uint8_t> image;
    if (!ReadFileImage(path, image)) {
        path.clear();
        return 0;
    }
    return LoadHexImage(image.data(), image.size());
}

int HexLoader::LoadSRecordFile(std::string& path)
{
    std::vector<uint8_t> image;
    if (!ReadFileImage(path, image)) {
        path.clear();
        return 0;
    }
    return LoadSRecordImage(image.data(), image.size());
}

int HexLoader::LoadHexImage(const uint8_t* data, size_t size)
{
    uint8_t buffer[kHexRecordBufferSize];
    ByteCursor file(data, size);
    if (ReadSRecord(file, buffer) != nullptr)
        return LoadSRecordImage(data, size);

    file.Seek(0);
    if (progress_ != nullptr)
        progress_->SetProgressRange(size);
    uint64_t position = 0;
    for (;;) {
        const uint8_t* record = ReadIntelHexRecord(file, buffer);
        if (record == nullptr)
            return 1;
        if (record[0] != ':') {
            Report();
            return 0;
        }
        uint8_t count = record[1];
        position += 2u * count + 14;
        Progress(position, size);
        uint8_t type = record[4];
        if (type == 0) {
            uint32_t address = static_cast<uint32_t>(record[2]) << 8 | record[3];
            processor_.LoadCode(address, record + 5, count, MS_CODE);
        } else if (type == 1) {
            return 1;
        }
        if (count == 0)
            return 1;
    }
}

int HexLoader::LoadSRecordImage(const uint8_t* data, size_t size)
{
    uint8_t buffer[kHexRecordBufferSize];
    ByteCursor file(data, size);
    if (progress_ != nullptr)
        progress_->SetProgressRange(size);
    uint64_t position = 0;
    for (;;) {
        const uint8_t* record = ReadSRecord(file, buffer);
        if (record == nullptr)
            return 1;
        int addressBytes = 0;
        switch (record[1]) {
        case '0':
        case '5': continue;
        case '1': addressBytes = 2; break;
        case '2': addressBytes = 3; break;
        case '3': addressBytes = 4; break;
        case '7':
        case '8':
        case '9': return 1;
        default: Report(); return 0;
        }
        int count = record[2];
        // A count too small for the address and checksum is a broken
        // record, handled like a truncated one.
        if (count < addressBytes + 1)
            return 1;
        position += 2u * static_cast<unsigned>(count + addressBytes);
        Progress(position, size);
        uint32_t address = 0;
        for (int i = 0; i < addressBytes; ++i)
            address = address << 8 | record[3 + i];
        int length = count - addressBytes - 1;
        processor_.LoadCode(address, record + 3 + addressBytes, static_cast<uint16_t>(length), MS_CODE);
        if (length == 0)
            return 1;
    }
}

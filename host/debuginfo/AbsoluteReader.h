// Framing of OMF-51 records: type, 16-bit length (low byte first) and that
// many bytes, the last a checksum that brings the record's sum to zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "debuginfo/FileImage.h"

enum class RecordStatus { Ok, EndOfFile, BadChecksum };

struct ObjectRecord {
    uint8_t type = 0;
    uint32_t length = 0;               // the length field: content and checksum
    const uint8_t* content = nullptr;  // without the checksum
    size_t contentLength = 0;
};

// Reads the record at the cursor. A record that the file ends inside of is
// the end of the file.
RecordStatus ReadObjectRecord(ByteCursor& file, ObjectRecord& record);

// Record types the reader acts on.
enum ObjectRecordType : uint8_t {
    OMF_MODULE_HEADER = 0x02,
    OMF_MODULE_END = 0x04,
    OMF_CONTENT = 0x06,
    OMF_SCOPE = 0x10,
    OMF_DEBUG_ITEMS = 0x12,
    OMF_TYPE_DEFINITION = 0x20,
    OMF_EXTENDED_DEBUG_ITEMS = 0x22,
    OMF_SOURCE_NAME = 0x24,
};

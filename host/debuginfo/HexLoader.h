// Loaders for program images given as Intel HEX or Motorola S-records. They
// only write code memory; the debug database is left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "debuginfo/DebugInfoEvents.h"
#include "debuginfo/FileImage.h"

class CProcessor;

inline constexpr size_t kHexRecordBufferSize = 552;

// Decodes one Intel HEX record into buffer as ':' count addrHi addrLo type
// data... checksum. Returns the buffer, or null when the text ends first.
// A record whose fields are not hexadecimal digits comes back with '?' in
// place of ':', so the caller reports it like any other foreign line.
const uint8_t* ReadIntelHexRecord(ByteCursor& file, uint8_t (&buffer)[kHexRecordBufferSize]);

// Decodes one S-record into buffer as 'S' type count address/data/checksum.
// Null when the text ends, the record does not start with 'S', a field is not
// hexadecimal or the checksum is wrong.
const uint8_t* ReadSRecord(ByteCursor& file, uint8_t (&buffer)[kHexRecordBufferSize]);

class HexLoader {
public:
    // messages and progress may be null.
    HexLoader(CProcessor& processor, LoaderMessages* messages, ProgressSink* progress)
        : processor_(processor), messages_(messages), progress_(progress)
    {
    }

    // 1 loaded (possibly partly), 0 not loaded. A file that cannot be opened
    // clears path and is not reported here.
    int LoadHexFile(std::string& path);
    int LoadSRecordFile(std::string& path);

    // The same, over bytes already in memory.
    int LoadHexImage(const uint8_t* data, size_t size);
    int LoadSRecordImage(const uint8_t* data, size_t size);

private:
    void Report();
    void Progress(uint64_t position, uint64_t length);

    CProcessor& processor_;
    LoaderMessages* messages_;
    ProgressSink* progress_;
};

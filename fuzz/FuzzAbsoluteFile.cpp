// Absolute object reader on arbitrary bytes, followed by the lookups that
// walk what it built (type chains, line lists, labels).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "debuginfo/DebugDatabase.h"
#include "fuzz/FuzzProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Random bytes rarely carry right checksums, so they are put right
    // here and the mutations reach the record handlers.
    std::vector<uint8_t> image(data, data + size);
    for (size_t at = 0; at + 3 <= image.size();) {
        size_t total = size_t(image[at + 1] | image[at + 2] << 8) + 3;
        if (total > image.size() - at || total < 4)
            break;
        uint8_t sum = 0;
        for (size_t i = 0; i + 1 < total; ++i)
            sum = uint8_t(sum + image[at + i]);
        image[at + total - 1] = uint8_t(-sum);
        at += total;
    }

    FuzzProcessor processor;
    DebugDatabase database;
    database.SetProcessor(&processor);
    database.ReadAbsoluteImage(image.data(), image.size(), "/nonexistent/fuzz.omf");
    for (const auto& descriptor : database.TypeDescriptors())
        (void)descriptor->ByteSize();
    std::string text;
    for (int m = 0; m < database.ModuleCount(); ++m) {
        for (const auto& line : database.ModuleAt(m)->lines) {
            uint32_t address = line.address;
            database.NextLineAddress(address, m);
            address = line.address;
            database.PreviousLineAddress(address, m);
            database.LabelForAddress(line.address, text, 0, 3, 4);
        }
    }
    return 0;
}

// S-record loader on arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "debuginfo/HexLoader.h"
#include "fuzz/FuzzProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzProcessor processor;
    HexLoader loader(processor, nullptr, nullptr);
    loader.LoadSRecordImage(data, size);
    return 0;
}

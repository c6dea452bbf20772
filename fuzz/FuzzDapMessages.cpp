// The debug adapter's framing and request reader on arbitrary bytes.
#include <cstdlib>

#include "fuzz/DapInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!CheckDapInput(data, size))
        std::abort();
    return 0;
}

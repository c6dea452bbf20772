// Replays the inputs the fuzz target found interesting through the same
// checks; under the sanitizer build this is the fuzzer's check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/DapInput.h"

TEST(DapFuzzCorpus, EveryInputHoldsTheRules)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURE_DIR "/fuzz/dap")) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(CheckDapInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << entry.path();
        ++count;
    }
    EXPECT_GE(count, 5u);
}

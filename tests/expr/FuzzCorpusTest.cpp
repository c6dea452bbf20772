// Replays the expression texts the fuzz target found interesting against the
// typed program; under the sanitizer build this is the fuzzer's check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "debuginfo/DebugDatabase.h"
#include "expr/Expression.h"
#include "expr/ValueFormat.h"
#include "tests/expr/PluginProcessor.h"
#include "tests/expr/TypedProgram.h"

TEST(ExpressionFuzzCorpus, EveryInputEvaluatesToAResult)
{
    CProcessor* cpu = FreshPluginProcessor();
    DebugDatabase db;
    ASSERT_TRUE(LoadTypedProgram(db, cpu));
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURE_DIR "/fuzz/expression")) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ExpressionContext c(text, db, cpu);
        int result = EvaluateExpression(c);
        EXPECT_TRUE(result == 0 || result == -1 || result == -2) << entry.path();
        if (result == 0) {
            std::string out;
            FormatValue(out, c, 200, WF_HEX);
            EXPECT_FALSE(out.empty()) << entry.path();
        }
        ++count;
    }
    EXPECT_GE(count, 10u);
}

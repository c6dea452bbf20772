#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/CallStackModel.h"
#include "app/ProcessorBinding.h"
#include "app/SessionState.h"
#include "common/HostExports.h"
#include "tests/app/AppTestSupport.h"

namespace {

std::vector<uint32_t> ReturnAddresses(const CallStackModel& model)
{
    std::vector<uint32_t> out;
    auto lines = model.Lines();
    for (size_t i = 1; i < lines.size(); ++i)
        out.push_back(lines[i].returnAddress);
    return out;
}

TEST(CallStackModel, LineTexts)
{
    struct Case {
        int32_t limit;
        const char* procedure;
        uint32_t callSite;
        const char* expected;
    };
    const Case cases[] = {
        {0xFFFF, "check", 0x0123, " check(..)  called from:  0x0123"},
        {0xFFFF, "", 0x0123, "   called from:  0x0123"},
        {0xFF, "f", 0x23, " f(..)  called from:  0x23"},
        {-1, "f", 0x123, " f(..)  called from:  0x00000123"},
    };
    for (const auto& c : cases) {
        CallStackModel model;
        std::string name = c.procedure;
        model.Open(c.limit, [name] { return name; });
        model.AddCall(c.callSite, c.callSite + 3);
        auto lines = model.Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, "Program Counter");
        EXPECT_EQ(lines[1].text, c.expected);
        EXPECT_EQ(lines[1].callSite, c.callSite);
        EXPECT_EQ(lines[1].returnAddress, c.callSite + 3);
    }
}

TEST(CallStackModel, CallsAndReturns)
{
    struct Step {
        char op;  // 'c' call, 'p' pushed frame, 'r' return or two POPs, 'z' reset
        uint32_t address;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<uint32_t> expected;  // return addresses (frame values), newest first
    };
    const Case cases[] = {
        {"two nested calls, one return", {{'c', 0x10}, {'c', 0x20}, {'r', 0x20}}, {0x10}},
        {"newest first", {{'c', 0x10}, {'c', 0x20}, {'c', 0x30}}, {0x30, 0x20, 0x10}},
        {"return to no call with one call open", {{'c', 0x10}, {'r', 0x99}}, {0x10}},
        // A computed jump through RET stays in the procedure.
        {"return to no call with two open", {{'c', 0x10}, {'c', 0x20}, {'r', 0x99}}, {0x20, 0x10}},
        {"return that skips frames", {{'c', 0x10}, {'c', 0x20}, {'c', 0x30}, {'r', 0x10}}, {}},
        {"return with nothing open", {{'r', 0x10}, {'r', 0x10}}, {}},
        {"reset", {{'c', 0x10}, {'c', 0x20}, {'z', 0}}, {}},
        {"calls after a reset", {{'c', 0x10}, {'z', 0}, {'c', 0x40}}, {0x40}},
        // Pushed frames: their value never closes them, POPs or a return
        // do; POPs never close a call.
        {"POPs close the only frame", {{'p', 0x10}, {'r', 0x99}}, {}},
        {"POPs close the newest frame", {{'c', 0x10}, {'p', 0x77}, {'p', 0x88}, {'r', 0x99}}, {0x77, 0x10}},
        {"POPs leave a call", {{'c', 0x10}, {'p', 0x77}, {'c', 0x20}, {'r', 0x99}}, {0x20, 0x77, 0x10}},
        {"a return closes its frames", {{'c', 0x10}, {'p', 0x77}, {'p', 0x88}, {'r', 0x10}}, {}},
        {"a frame's value is no return address",
         {{'c', 0x10}, {'p', 0x20}, {'c', 0x20}, {'r', 0x20}, {'r', 0x20}},
         {0x10}},
        {"a return of the outermost procedure", {{'p', 0x77}, {'c', 0x10}, {'r', 0x10}, {'r', 0x0000}}, {}},
    };
    for (const auto& c : cases) {
        CallStackModel model;
        model.Open(0xFFFF, nullptr);
        for (const auto& s : c.steps) {
            if (s.op == 'c')
                model.AddCall(s.address - 3, s.address);
            else if (s.op == 'p')
                model.AddPushedFrame(0x1234, s.address);
            else if (s.op == 'r')
                model.RemoveCall(s.address);
            else
                model.Reset();
        }
        EXPECT_EQ(ReturnAddresses(model), c.expected) << c.name;
        EXPECT_EQ(model.Lines().front().text, "Program Counter") << c.name;
    }
}

TEST(CallStackModel, RecordsOnlyWhileTheWindowExists)
{
    CallStackModel model;
    model.AddCall(0, 3);
    model.RemoveCall(3);
    EXPECT_TRUE(model.Lines().empty());
    EXPECT_FALSE(model.TakeMarkClearRequest());

    model.Open(0xFFFF, nullptr);
    model.AddCall(0, 3);
    EXPECT_TRUE(model.TakeMarkClearRequest());  // the reset of the new window
    uint64_t before = model.Revision();
    model.RemoveCall(3);
    EXPECT_GT(model.Revision(), before);
    // A return asks for the mark to go, once.
    EXPECT_TRUE(model.TakeMarkClearRequest());
    EXPECT_FALSE(model.TakeMarkClearRequest());

    model.Close();
    model.AddCall(0, 3);
    EXPECT_TRUE(model.Lines().empty());
}

TEST(CallStackModel, CallsWithoutReturnsStayBounded)
{
    CallStackModel model;
    model.Open(0xFFFF, nullptr);
    for (uint32_t i = 0; i < CallStackModel::kMaxCallLines + 10; ++i)
        model.AddCall(i, i + 3);
    auto lines = model.Lines();
    ASSERT_EQ(lines.size(), CallStackModel::kMaxCallLines + 1);
    EXPECT_EQ(lines[1].returnAddress, CallStackModel::kMaxCallLines + 9 + 3);
    EXPECT_EQ(lines.back().returnAddress, 10u + 3);  // the oldest went first
}

// The plug-in reports through the host exports on the thread that runs the
// program, while the user-interface thread may look at the model.
TEST(CallStackExports, PluginCallsAndReturnsFromTheRunThread)
{
    ScopedExportedState exported;
    apptest::RecordingMessages messages;
    ProcessorBinding binding(messages);
    ASSERT_TRUE(binding.LoadProcessorLibrary(CTRLCORE_PATH));
    CProcessor* p = binding.Processor();
    p->Init(0, 0);
    p->Reset();
    // 0000 LCALL 0010 / 0003 SJMP $ / 0010 LCALL 0020 / 0013 RET / 0020 RET
    const uint8_t main[] = {0x12, 0x00, 0x10, 0x80, 0xFE};
    const uint8_t middle[] = {0x12, 0x00, 0x20, 0x22};
    const uint8_t inner[] = {0x22};
    ASSERT_EQ(p->LoadCode(0x0000, main, sizeof main, 'C'), 1);
    ASSERT_EQ(p->LoadCode(0x0010, middle, sizeof middle, 'C'), 1);
    ASSERT_EQ(p->LoadCode(0x0020, inner, sizeof inner, 'C'), 1);
    p->SetPC(0);

    CallStackModel& model = exported.CallStack();
    model.Open(p->GetSpaceLimit(0), [p] {
        uint32_t pc = p->GetPC();
        return std::string(pc == 0x10 ? "middle" : pc == 0x20 ? "inner" : "");
    });

    std::vector<std::vector<std::string>> seen;
    auto texts = [&] {
        std::vector<std::string> t;
        for (const auto& line : model.Lines())
            t.push_back(line.text);
        return t;
    };
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load())
            (void)model.Lines();  // the GUI thread reading while the run goes on
    });
    for (int step = 0; step < 4; ++step) {
        std::thread run([p] { p->Execute(); });
        run.join();
        seen.push_back(texts());
    }
    stop = true;
    reader.join();
    model.Close();

    const std::vector<std::vector<std::string>> expected = {
        {"Program Counter", " middle(..)  called from:  0x0000"},
        {"Program Counter", " inner(..)  called from:  0x0010", " middle(..)  called from:  0x0000"},
        {"Program Counter", " middle(..)  called from:  0x0000"},
        {"Program Counter"},
    };
    EXPECT_EQ(seen, expected);
}

}  // namespace

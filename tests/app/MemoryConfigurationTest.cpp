// The memory configuration dialog's logic on the real plug-in: the list as
// the processor reports it, editing cells, and applying the list.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/CommandInterpreter.h"
#include "app/MemoryConfiguration.h"
#include "app/ProcessorBinding.h"
#include "app/SessionDocument.h"
#include "common/Processor.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/QuietFrame.h"

namespace {

// The cells are read as the command language reads its numbers.
TEST(MemoryConfiguration, CellHexNumbers)
{
    struct Case {
        const char* text;
        uint32_t value;
    } cases[] = {
        {"0x7FFF", 0x7FFF}, {"7fff", 0x7FFF}, {"  0X1f", 0x1F},          {"1Fz9", 0x1F}, {"", 0},
        {"zz", 0},          {"0x", 0},        {"123456789", 0x23456789},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadCommandHex(c.text), c.value) << '"' << c.text << '"';
}

using Rows = std::vector<std::vector<std::string>>;

class MemoryConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(binding.LoadProcessorLibrary(CTRLCORE_PATH));
        p = binding.Processor();
        p->Init(0, 0);
        p->AddMemoryRange(-1, 0, 0);
        dialog.emplace([this]() -> std::optional<StoppedProcessor> {
            if (running)
                return std::nullopt;
            return doc.WhenStopped();
        });
        model().Fill();
    }
    void TearDown() override { p->AddMemoryRange(-1, 0, 0); }

    // The list's texts, with a '*' after the rows that cannot be edited.
    Rows Texts() const
    {
        Rows rows;
        for (const MemoryConfigRow& r : model().Rows()) {
            rows.push_back({r.cells[0], r.cells[1], r.cells[2]});
            if (!r.editable)
                rows.back().push_back("*");
        }
        return rows;
    }
    // Types into a cell and presses Return.
    void Enter(int row, int column, const std::string& text)
    {
        model().Click(row, column);
        ASSERT_TRUE(model().EditCell().has_value());
        model().SetEditText(text);
        model().Return();
    }
    int Row(const std::string& space) const
    {
        for (size_t i = 0; i < model().Rows().size(); ++i)
            if (model().Rows()[i].cells[0] == space)
                return int(i);
        return -1;
    }

    apptest::RecordingMessages messages;
    ProcessorBinding binding{messages};
    SessionPaths paths;
    DebugDatabase db;
    apptest::QuietFrame frame;
    CVARNODoc doc{paths, binding, db, frame};  // hands out the stopped processor
    CProcessor* p = nullptr;
    bool running = false;
    std::optional<MemoryConfigurationModel> dialog;
    MemoryConfigurationModel& model() { return *dialog; }
    const MemoryConfigurationModel& model() const { return *dialog; }
};

const Rows kFresh = {
    {"D", "0x00", "0xFF", "*"},
    {"C", "0x0000", "0xFFFF"},
    {"X", "0x0000", "0xFFFF"},
    {"I", "0x00", "0xFF"},
    {"", "", ""},
};

TEST_F(MemoryConfigurationTest, FreshProcessorListsItsDefaultsBackwards)
{
    EXPECT_EQ(Texts(), kFresh);
    // The marker row cannot be opened.
    model().Click(0, 1);
    EXPECT_FALSE(model().EditCell().has_value());
}

TEST_F(MemoryConfigurationTest, SetAppliesTheRows)
{
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> edits;  // row (by its space, "" the empty row), column, text
        Rows list;
        uint32_t xAddress;
        std::optional<bool> xAvailable;  // none: the processor's rule for a space without rows
    } cases[] = {
        {"X restricted",
         {{"X", "2", "7FFF"}},
         {{"D", "0x00", "0xFF", "*"},
          {"C", "0x0000", "0xFFFF"},
          {"X", "0x0000", "0x7FFF"},
          {"I", "0x00", "0xFF"},
          {"", "", ""}},
         0x8000,
         false},
        // A second range of a space merges with the first (which the
        // processor keeps where the later one was added).
        {"X entered twice",
         {{"", "0", "X"}, {"X", "1", "0"}, {"X", "2", "7FFF"}},
         {{"D", "0x00", "0xFF", "*"},
          {"C", "0x0000", "0xFFFF"},
          {"I", "0x00", "0xFF"},
          {"X", "0x0000", "0xFFFF"},
          {"", "", ""}},
         0xFFFF,
         true},
        // High below low: the row is skipped without a word.
        {"X reversed",
         {{"X", "1", "8000"}, {"X", "2", "10"}},
         {{"D", "0x00", "0xFF", "*"}, {"C", "0x0000", "0xFFFF"}, {"I", "0x00", "0xFF"}, {"", "", ""}},
         0x0000,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->AddMemoryRange(-1, 0, 0);
        model().Fill();
        for (const auto& e : c.edits) {
            int row = e[0].empty() ? int(model().Rows().size()) - 1 : Row(e[0]);
            // After a first entry the new range's row is the one before the empty row.
            if (e[0] == "X" && c.edits[0][0].empty())
                row = int(model().Rows().size()) - 2;
            Enter(row, std::stoi(e[1]), e[2]);
        }
        model().Click(-1, 0);
        ASSERT_TRUE(model().Set());
        EXPECT_EQ(Texts(), c.list);
        if (c.xAvailable) {
            EXPECT_EQ(p->IsAddressAvailable(c.xAddress, 'X') != 0, *c.xAvailable);
        }
        EXPECT_EQ(p->IsAddressAvailable(0xFFFF, 'C'), 1);
    }
}

TEST_F(MemoryConfigurationTest, EmptyTypeIsCodeAndDefaultComesBack)
{
    // Replace the whole-code row by a row without a type.
    Enter(Row("C"), 0, "");  // an empty text deletes the row
    const int empty = int(model().Rows().size()) - 1;
    Enter(empty, 1, "0");
    Enter(empty, 2, "FFF");
    model().Click(-1, 0);
    ASSERT_TRUE(model().Set());
    EXPECT_EQ(Texts(), (Rows{{"D", "0x00", "0xFF", "*"},
                             {"X", "0x0000", "0xFFFF"},
                             {"I", "0x00", "0xFF"},
                             {"C", "0x0000", "0x0FFF"},
                             {"", "", ""}}));
    EXPECT_EQ(p->IsAddressAvailable(0x1000, 'C'), 0);

    ASSERT_TRUE(model().Default());
    EXPECT_EQ(Texts(), kFresh);
    EXPECT_EQ(p->IsAddressAvailable(0x1000, 'C'), 1);
}

TEST_F(MemoryConfigurationTest, SetTakesTheOpenEditBoxAndIsRefusedDuringARun)
{
    model().Click(Row("X"), 2);
    model().SetEditText("3FFF");  // typed, Return not pressed

    running = true;
    EXPECT_FALSE(model().Set());
    EXPECT_FALSE(model().Default());
    EXPECT_EQ(p->IsAddressAvailable(0x8000, 'X'), 1) << "the ranges are left alone";

    running = false;
    ASSERT_TRUE(model().Set());
    EXPECT_FALSE(model().EditCell().has_value());
    EXPECT_EQ(model().Rows()[Row("X")].cells[2], "0x3FFF");
    EXPECT_EQ(p->IsAddressAvailable(0x4000, 'X'), 0);
}

TEST_F(MemoryConfigurationTest, ReturnWritesDeletesAndAppends)
{
    const int last = int(model().Rows().size()) - 1;
    // Return in the last row adds a new empty row and moves there.
    Enter(last, 0, "X");
    EXPECT_EQ(model().Rows().size(), kFresh.size() + 1);
    EXPECT_EQ(model().Rows()[last].cells[0], "X");
    EXPECT_EQ(model().EditCell(), (CellPosition{last + 1, 0}));
    EXPECT_TRUE(model().Rows()[last + 1].editable);

    // An empty text in the last row keeps it and hides the box.
    model().SetEditText("");
    model().Return();
    EXPECT_FALSE(model().EditCell().has_value());
    EXPECT_EQ(model().Rows().size(), kFresh.size() + 1);

    // Elsewhere a text replaces the cell; an empty one deletes the row.
    Enter(Row("I"), 2, "7F");
    EXPECT_EQ(model().Rows()[Row("I")].cells[2], "7F");
    EXPECT_FALSE(model().EditCell().has_value());
    Enter(Row("I"), 1, "");
    EXPECT_EQ(Row("I"), -1);

    // A click outside the rows hides and empties the box; nothing is written.
    model().Click(Row("X"), 1);
    model().SetEditText("1234");
    model().Click(100, 0);
    EXPECT_FALSE(model().EditCell().has_value());
    EXPECT_EQ(model().EditText(), "");
    EXPECT_EQ(model().Rows()[Row("X")].cells[1], "0x0000");
}

TEST_F(MemoryConfigurationTest, TabMovesThroughTheCells)
{
    const int c = Row("C");
    const int last = int(model().Rows().size()) - 1;
    struct Step {
        bool shift;
        CellPosition from;
        std::string text;  // typed before the key
        CellPosition to;
        size_t rows;
    } steps[] = {
        {false, {c, 0}, "C", {c, 1}, kFresh.size()},
        {false, {c, 2}, "0x7FFF", {c + 1, 0}, kFresh.size()},        // to the next row
        {false, {last, 2}, "", {last, 0}, kFresh.size()},            // empty last row: stays in it
        {false, {last, 2}, "1F", {last + 1, 0}, kFresh.size() + 1},  // otherwise a new row
        {true, {c, 1}, "C", {c, 0}, kFresh.size() + 1},
        {true, {c + 1, 0}, "X", {c, 2}, kFresh.size() + 1},  // to the previous row
        {true, {c, 0}, "C", {c, 0}, kFresh.size() + 1},      // the marker above cannot be edited
    };
    for (const Step& s : steps) {
        model().Click(s.from.row, s.from.column);
        model().SetEditText(s.text);
        model().Tab(s.shift);
        EXPECT_EQ(model().EditCell(), s.to) << s.from.row << "," << s.from.column;
        EXPECT_EQ(model().Rows().size(), s.rows);
        // What was typed stays in the cell it was typed into.
        EXPECT_EQ(model().Rows()[s.from.row].cells[s.from.column], s.text);
        EXPECT_EQ(model().EditText(), model().Rows()[s.to.row].cells[s.to.column]);
    }
    EXPECT_EQ(model().Rows()[c].cells[2], "0x7FFF");
}

}  // namespace

// The front end the batch mode and the editor adapter hold: the view mode a
// step takes, where boxes and binding failures go, the window records a
// stored workspace gives back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/HeadlessFrontEnd.h"
#include "app/ProfileFile.h"
#include "debuginfo/DebugDatabase.h"
#include "tests/app/AppTestSupport.h"

namespace {

using apptest::TempDir;

class Recorder : public HeadlessMessages, public SessionEventSink {
public:
    std::vector<std::string> boxes;
    std::vector<std::string> binding;
    std::vector<SessionEventKind> events;

    void BoxText(const std::string& line) override { boxes.push_back(line); }
    void BindingText(const std::string& line) override { binding.push_back(line); }
    void OnSessionEvent(const SessionEvent& event) override { events.push_back(event.kind); }
};

class HeadlessFrontEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSettingsFilePath(dir.File("zemo.ini"));
        PutProfileInForce(SettingsFilePath());
        for (const char* name : {"shapes.omf", "shapes.cdb", "shapes.c"})
            std::filesystem::copy_file(std::string(FIXTURE_DIR "/batch/") + name, dir.File(name));
    }
    void TearDown() override { front.TheSession().Close(); }

    void Open()
    {
        ASSERT_TRUE(front.BindProcessor(CTRLCORE_PATH));
        front.TheSession().KeepWorkspaceUnchanged();
        ASSERT_TRUE(front.TheSession().Open(dir.File("shapes.omf")));
    }

    TempDir dir;
    Recorder recorder;
    HeadlessFrontEnd front{recorder, recorder};
};

TEST_F(HeadlessFrontEndTest, StepsInTheModeOfTheViewInFrontOrOfTheViewAtTheAddress)
{
    Open();
    EXPECT_EQ(recorder.events.front(), SessionEventKind::Opened);
    const DebugDatabase& db = front.TheSession().Database();
    int64_t withLines = -1;
    for (int i = 0; i < db.ModuleCount() && withLines < 0; ++i)
        if (db.ModuleHasLines(i))
            withLines = db.ModuleStartAddress(i);
    ASSERT_GE(withLines, 0);
    uint32_t outside = 0xFFFF;
    while (outside > 0 && db.ModuleForAddress(outside))
        --outside;
    ASSERT_EQ(db.ModuleForAddress(outside), nullptr);

    EXPECT_EQ(front.StepViewModeAt(uint32_t(withLines)), VM_HLL);
    EXPECT_EQ(front.StepViewModeAt(outside), VM_ASM);

    front.Document().ShowLocation(uint32_t(withLines), true);
    EXPECT_EQ(front.StepViewMode(), VM_HLL);
    // The mode chosen for a module's view is the one its steps take after.
    front.Document().SetViewMode(VM_MIX);
    EXPECT_EQ(front.StepViewMode(), VM_MIX);
    EXPECT_EQ(front.StepViewModeAt(uint32_t(withLines)), VM_MIX);
    // Code outside the modules has no source to step by.
    front.Document().ShowLocation(outside, true);
    EXPECT_EQ(front.StepViewMode(), VM_ASM);
    front.Document().SetViewMode(VM_HLL);
    EXPECT_EQ(front.StepViewMode(), VM_ASM);
}

TEST_F(HeadlessFrontEndTest, BoxesAndBindingFailuresGoToTheHolder)
{
    const struct {
        BoxButtons buttons;
        BoxAnswer answer;
    } defaults[] = {{BoxButtons::Ok, BoxAnswer::Ok},
                    {BoxButtons::OkCancel, BoxAnswer::Cancel},
                    {BoxButtons::YesNo, BoxAnswer::No},
                    {BoxButtons::YesNoCancel, BoxAnswer::No}};
    for (const auto& c : defaults)
        EXPECT_EQ(front.ShowMessage("text", "Caption", BoxIcon::Question, c.buttons), c.answer);
    front.ShowMessage("alone", "", BoxIcon::None, BoxButtons::Ok);
    static_cast<LoaderMessages&>(front).ShowMessage("bad file", "Loader", MessageIcon::Exclamation);
    EXPECT_EQ(recorder.boxes, (std::vector<std::string>{"Caption: text", "Caption: text", "Caption: text",
                                                        "Caption: text", "alone", "Loader: bad file"}));

    // No name leaves the choice to the session; a library that is not one fails.
    EXPECT_TRUE(front.BindProcessor(""));
    EXPECT_FALSE(front.BindProcessor(dir.File("none.so")));
    // A workspace's library that the list does not name is refused with a
    // way out, rather than bound unasked.
    EXPECT_FALSE(front.SelectProcessor("/elsewhere/libother.so"));
    ASSERT_EQ(recorder.binding.size(), 1u);
    EXPECT_NE(recorder.binding[0].find("/elsewhere/libother.so"), std::string::npos);
    EXPECT_NE(recorder.binding[0].find("--processor"), std::string::npos);
}

TEST_F(HeadlessFrontEndTest, KeepsTheWindowsAndMenuItemsAWorkspaceStores)
{
    Open();
    EXPECT_FALSE(front.PluginMenuRecords().empty());
    EXPECT_EQ(front.TheSession().InterpretCommand("w.r", nullptr), CommandOutcome::Done);
    EXPECT_TRUE(front.ShowWatch(nullptr));
    EXPECT_FALSE(front.ShowWatch(nullptr));  // one watch window, shown again
    front.AddWatch("shape_count", 2);
    front.CreateMemoryWindow(3, 1, "X:0x10", nullptr);

    const std::vector<WorkspaceWindow> windows = front.Windows();
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].kind, WorkspaceWindowKind::Registers);
    EXPECT_EQ(windows[0].id, 171);
    EXPECT_EQ(windows[1].kind, WorkspaceWindowKind::Watch);
    EXPECT_EQ(windows[2].kind, WorkspaceWindowKind::Memory);
    EXPECT_EQ(windows[2].addressText, "X:0x10");
    EXPECT_EQ(front.MemoryWindowIds(), std::vector<int>{3});
    ASSERT_EQ(front.WatchRows().size(), 1u);
    EXPECT_EQ(front.WatchRows()[0].expression, "shape_count");
}

}  // namespace

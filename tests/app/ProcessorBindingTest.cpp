#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "tests/app/AppTestSupport.h"

using apptest::RecordingMessages;
using apptest::TempDir;
using apptest::WriteText;

namespace {

// Each test gets a settings file of its own, in force while it runs.
class ProcessorListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSettingsFilePath(dir.File("zemo.ini"));
        PutProfileInForce(SettingsFilePath());
    }
    void SetList(const std::string& processorsSection) { WriteText(SettingsFilePath(), processorsSection); }
    std::string Key(int n)
    {
        return ProfileFile(SettingsFilePath()).GetString("Processors", "Proc" + std::to_string(n), "<none>");
    }

    TempDir dir;
    RecordingMessages messages;
};

TEST(ProcessorBinding, BindsTheControllerPlugin)
{
    RecordingMessages messages;
    ProcessorBinding binding(messages);
    ASSERT_TRUE(binding.LoadProcessorLibrary(CTRLCORE_PATH));
    EXPECT_TRUE(binding.IsBound());
    EXPECT_EQ(binding.LibraryPath(), CTRLCORE_PATH);
    ASSERT_NE(binding.Processor(), nullptr);
    EXPECT_STREQ(binding.Processor()->GetName(), "ctrlcore - Standard");
    EXPECT_NE(binding.HandleCommandLine(), nullptr);
    EXPECT_NE(binding.HandleExtraWndCmd(), nullptr);
    EXPECT_EQ(binding.HandleExtraWndUpdateCmd()(226), 2);  // timer window not open
    EXPECT_EQ(binding.LoadFile()("x.abs"), 0);
    EXPECT_NE(binding.LoadWorkspaceFile(), nullptr);
    EXPECT_NE(binding.StoreWorkspaceFile(), nullptr);
    EXPECT_TRUE(messages.shown.empty());
}

TEST(ProcessorBinding, RefusesWhatIsNoProcessorLibrary)
{
    TempDir dir;
    WriteText(dir.File("text.so"), "not a library");
    const std::pair<const char*, std::string> cases[] = {
        {"missing file", dir.File("absent.so")},
        {"not a shared object", dir.File("text.so")},
        {"no prc", NOPRC_PATH},
        {"one function missing", NOSTORE_PATH},
    };
    for (const auto& [name, path] : cases) {
        RecordingMessages messages;
        ProcessorBinding binding(messages);
        // A failed load leaves nothing bound, even what was bound before.
        ASSERT_TRUE(binding.LoadProcessorLibrary(CTRLCORE_PATH));
        EXPECT_FALSE(binding.LoadProcessorLibrary(path)) << name;
        EXPECT_FALSE(binding.IsBound()) << name;
        EXPECT_EQ(binding.LibraryPath(), "") << name;
        EXPECT_EQ(binding.Processor(), nullptr) << name;
        EXPECT_EQ(binding.HandleCommandLine(), nullptr) << name;
        EXPECT_EQ(binding.LoadWorkspaceFile(), nullptr) << name;
        ASSERT_EQ(messages.shown.size(), 1u) << name;
        EXPECT_EQ(messages.shown[0].text, "This is not a valid processor-DLL!");
        EXPECT_EQ(messages.shown[0].caption, "Error on load");
        EXPECT_EQ(messages.shown[0].icon, BoxIcon::Error);
    }
}

// Names dlopen must never see: a huge name without a slash overflowed the
// loader's stack while it searched the library path.
TEST(ProcessorBinding, RefusesNamesNoLibraryCanHave)
{
    const std::pair<const char*, std::string> cases[] = {
        {"10 MB without a slash", std::string(10u << 20, 'a')},
        {"10 MB path", std::string(10u << 20, '/')},
        {"longer than PATH_MAX", std::string(PATH_MAX + 1, '/')},
        {"file name longer than NAME_MAX", std::string(NAME_MAX + 1, 'c')},
        {"empty (the program itself)", ""},
        {"NUL inside", std::string(CTRLCORE_PATH) + std::string(1, '\0') + "x"},
    };
    for (const auto& [name, path] : cases) {
        RecordingMessages messages;
        ProcessorBinding binding(messages);
        EXPECT_FALSE(binding.LoadProcessorLibrary(path)) << name;
        EXPECT_FALSE(binding.IsBound()) << name;
        ASSERT_EQ(messages.shown.size(), 1u) << name;
        EXPECT_EQ(messages.shown[0].text, "This is not a valid processor-DLL!") << name;
        EXPECT_FALSE(HasProcessorExport(path)) << name;
    }
}

TEST(ProcessorBinding, PrcCheckLeavesTheBoundLibraryAlone)
{
    RecordingMessages messages;
    ProcessorBinding binding(messages);
    ASSERT_TRUE(binding.LoadProcessorLibrary(CTRLCORE_PATH));
    CProcessor* bound = binding.Processor();
    EXPECT_TRUE(HasProcessorExport(CTRLCORE_PATH));
    EXPECT_TRUE(HasProcessorExport(NOSTORE_PATH));
    EXPECT_FALSE(HasProcessorExport(NOPRC_PATH));
    EXPECT_FALSE(HasProcessorExport("/nonexistent/lib.so"));
    EXPECT_EQ(binding.Processor(), bound);
    EXPECT_STREQ(bound->GetName(), "ctrlcore - Standard");
}

TEST_F(ProcessorListTest, ReaderStopsAtTheFirstMissingOrEmptyKey)
{
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"", {}},
        {"[Processors]\nProc0=/a/one.so\nProc2=/a/three.so\n", {"/a/one.so"}},
        {"[processors]\nproc0=/a/one.so\nPROC1=/a/two.so\nProc2=\nProc3=/a/four.so\n", {"/a/one.so", "/a/two.so"}},
        {"[Processors]\nProc1=/a/two.so\n", {}},
    };
    for (const auto& [file, expected] : cases) {
        SetList(file);
        EXPECT_EQ(ReadProcessorList(), expected) << file;
    }
}

TEST_F(ProcessorListTest, ListIsReadFromTheSettingsFileWhateverIsInForce)
{
    SetList("[Processors]\nProc0=/a/one.so\n");
    std::string workspace = dir.File("prog.wsp");
    WriteText(workspace, "[Processors]\nProc0=/elsewhere.so\n");
    ScopedProfileSelection ws(workspace);
    EXPECT_EQ(ReadProcessorList(), std::vector<std::string>{"/a/one.so"});
    EXPECT_EQ(AppendProcessorEntry("/a/two.so"), 1);
    EXPECT_EQ(ProfileInForce(), workspace);
    EXPECT_EQ(ProfileFile(workspace).GetString("Processors", "Proc1", "<none>"), "<none>");
    EXPECT_TRUE(IsListedProcessor("/a/two.so"));
    EXPECT_FALSE(IsListedProcessor("/A/two.so"));
}

TEST_F(ProcessorListTest, RemovingAnEntryRenumbersWithoutAGap)
{
    const std::pair<int, std::vector<std::string>> cases[] = {
        {0, {"b", "c"}}, {1, {"a", "c"}}, {2, {"a", "b"}}, {5, {"a", "b", "c"}}};
    for (const auto& [removed, expected] : cases) {
        SetList("[Processors]\nProc0=a\nProc1=b\nProc2=c\n");
        RemoveProcessorEntry(removed);
        EXPECT_EQ(ReadProcessorList(), expected) << removed;
        EXPECT_EQ(Key(int(expected.size())), "<none>") << removed;
    }
}

TEST(ProcessorDisplayName, BareFileNameWithoutExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/lib/zemo/libctrlcore.so", "libctrlcore"},
        {"C:\\zemo\\Proc51.dll", "Proc51"},
        {"ctrlcore", "ctrlcore"},
        {"/opt/v1.2/ctrlcore", "ctrlcore"},  // a dot in a directory does not count
        {"/opt/lib.v2.so", "lib.v2"},
        {"/opt/.so", ".so"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(ProcessorDisplayName(path), name) << path;
}

TEST_F(ProcessorListTest, InstalledPluginIsListedWhenTheListIsEmpty)
{
    namespace fs = std::filesystem;
    struct Layout {
        const char* executableDir;
        const char* pluginAt;
    };
    const Layout layouts[] = {
        {"bin", "bin/libctrlcore.so"}, {"bin", "lib/zemo/libctrlcore.so"}, {"bin", "lib/libctrlcore.so"}};
    for (const auto& layout : layouts) {
        TempDir install;
        fs::create_directories(install.Path() / layout.executableDir);
        fs::create_directories((install.Path() / layout.pluginAt).parent_path());
        fs::copy_file(CTRLCORE_PATH, install.Path() / layout.pluginAt);
        std::string exeDir = (install.Path() / layout.executableDir).string();
        std::string expected = fs::weakly_canonical(install.Path() / layout.pluginAt).string();

        SetList("");
        EXPECT_EQ(InstalledPluginPath(exeDir), expected);
        EXPECT_TRUE(ListInstalledPluginIfEmpty(exeDir)) << layout.pluginAt;
        EXPECT_EQ(ReadProcessorList(), std::vector<std::string>{expected});
        // A list the user has made is left as it is.
        SetList("[Processors]\nProc0=/mine.so\n");
        EXPECT_FALSE(ListInstalledPluginIfEmpty(exeDir));
        EXPECT_EQ(ReadProcessorList(), std::vector<std::string>{"/mine.so"});
    }
    SetList("");
    EXPECT_EQ(InstalledPluginPath(dir.Path().string()), "");
    EXPECT_FALSE(ListInstalledPluginIfEmpty(dir.Path().string()));
    EXPECT_FALSE(ExecutableDirectory().empty());
}

TEST_F(ProcessorListTest, SelectDialogOpensWithTheBoundLibrarySelected)
{
    ProcessorBinding binding(messages);
    SetList(std::string("[Processors]\nProc0=/x/other.so\nProc1=") + CTRLCORE_PATH + "\n");
    SelectProcessorModel dialog(binding, messages, dir.Path().string());
    dialog.Open();
    EXPECT_EQ(dialog.Names(), (std::vector<std::string>{"other", "libctrlcore"}));
    EXPECT_EQ(dialog.Selected(), -1);
    EXPECT_EQ(dialog.Ok(), SelectProcessorModel::OkResult::NothingSelected);

    dialog.Select(1);
    EXPECT_EQ(dialog.Ok(), SelectProcessorModel::OkResult::Bound);
    EXPECT_EQ(binding.LibraryPath(), CTRLCORE_PATH);
    dialog.Open();
    EXPECT_EQ(dialog.Selected(), 1);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ProcessorListTest, SelectingABrokenLibraryTakesItOffTheList)
{
    ProcessorBinding binding(messages);
    SetList(std::string("[Processors]\nProc0=") + CTRLCORE_PATH + "\nProc1=" + NOSTORE_PATH +
            "\nProc2=/x/third.so\nProc3=/x/fourth.so\n");
    SelectProcessorModel dialog(binding, messages, dir.Path().string());
    dialog.Open();
    dialog.Select(1);
    EXPECT_EQ(dialog.Ok(), SelectProcessorModel::OkResult::Failed);
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_FALSE(binding.IsBound());
    EXPECT_EQ(dialog.Names(), (std::vector<std::string>{"libctrlcore", "third", "fourth"}));
    EXPECT_EQ(ReadProcessorList(), (std::vector<std::string>{CTRLCORE_PATH, "/x/third.so", "/x/fourth.so"}));
    EXPECT_EQ(Key(3), "<none>");
}

TEST_F(ProcessorListTest, BrowseAddsOnlyNewProcessorLibraries)
{
    ProcessorBinding binding(messages);
    std::string upper = CTRLCORE_PATH;
    for (auto& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    SetList("");
    SelectProcessorModel dialog(binding, messages, dir.Path().string());
    dialog.Open();
    EXPECT_TRUE(dialog.Names().empty());

    EXPECT_FALSE(dialog.Browse(NOPRC_PATH));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "This is not a valid processor-DLL!");

    EXPECT_TRUE(dialog.Browse(CTRLCORE_PATH));
    EXPECT_EQ(dialog.Names(), std::vector<std::string>{"libctrlcore"});
    EXPECT_EQ(dialog.Selected(), 0);
    // The same path in other letters is the same library: nothing added, no message.
    EXPECT_FALSE(dialog.Browse(upper));
    // prc alone passes the browse check; binding checks the rest.
    EXPECT_TRUE(dialog.Browse(NOSTORE_PATH));
    EXPECT_EQ(dialog.Selected(), 1);
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(ReadProcessorList(), (std::vector<std::string>{CTRLCORE_PATH, NOSTORE_PATH}));
    EXPECT_FALSE(binding.IsBound());
}

}  // namespace

// Opening and closing sessions with the real plug-in, the real loaders and
// the example program built by SDCC.
#include <gtest/gtest.h>

#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "app/SessionDocument.h"
#include "app/SessionState.h"
#include "debuginfo/DebugDatabase.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/QuietFrame.h"

namespace {

using apptest::TempDir;

// Path rules look at the file name only.
TEST(SessionPaths, RulesActOnTheFileName)
{
    // Each row gives one path and the three results expected from it. For "my.prog.x" a cut at the
    // first dot of the file name gives my.wsp, a cut at the last gives my.prog.wsp. Dots in
    // directories don't count, a backslash separates directories as a slash does, and a name
    // without a dot simply gets .wsp appended.
    struct Case {
        const char* path;
        const char* firstDot;
        const char* lastDot;
        const char* base;
    } cases[] = {
        {"~/v1.2/prog.abs", "~/v1.2/prog.wsp", "~/v1.2/prog.wsp", "prog"},
        {"my.prog.x", "my.wsp", "my.prog.wsp", "my.prog"},
        {"/a/b.c/a.b.abs", "/a/b.c/a.wsp", "/a/b.c/a.b.wsp", "a.b"},
        {"/x.y/noext", "/x.y/noext.wsp", "/x.y/noext.wsp", "noext"},
        {"dir\\sub.d\\f.omf", "dir\\sub.d\\f.wsp", "dir\\sub.d\\f.wsp", "f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorkspaceAtFirstDot(c.path), c.firstDot) << c.path;
        EXPECT_EQ(WorkspaceAtLastDot(c.path), c.lastDot) << c.path;
        EXPECT_EQ(BaseName(c.path), c.base) << c.path;
    }
}

TEST(SessionPaths, SessionKindsByName)
{
    // The marker is the index of the extension's dot: "/p/prog" is 7 characters long, so the dot
    // sits at 7. The prog.hex.bak row shows that the marker need not end the name. Hex extensions
    // match in either case, while a workspace is recognised by lower-case .wsp alone.
    struct Case {
        const char* path;
        size_t hexMarker;  // npos when not a hex session
        bool workspace;
    } cases[] = {
        {"/p/prog.hex", 7, false},
        {"/p/PROG.HEX", 7, false},
        {"/p/prog.hex.bak", 7, false},
        {"/p/prog.ihx", 7, false},
        {"/p/prog.s19", 7, false},
        {"/p/prog.srec", 7, false},
        {"/p/prog.mot", 7, false},
        {"/d.hex/prog.abs", std::string::npos, false},
        {"/p/prog.omf", std::string::npos, false},
        {"/p/prog.wsp", std::string::npos, true},
        {"/p/PROG.WSP", std::string::npos, false},
        {"/a.wsp/prog.abs", std::string::npos, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexMarkerIndex(c.path), c.hexMarker) << c.path;
        EXPECT_EQ(IsWorkspacePath(c.path), c.workspace) << c.path;
    }
}

// A frame that records what the session asks of it.
class RecordingFrame : public SessionFrame {
public:
    apptest::RecordingMessages messages;
    std::vector<std::string> calls;
    std::string projectName;
    std::string processorPane;
    bool selectProcessorCalled = false;
    // One entry for each request to show an address. The unknown view has no module, so its
    // entries leave the module name empty.
    struct Shown {
        bool unknownView;
        std::string module;
        uint32_t address;
        bool select;
    };
    std::vector<Shown> shown;
    // Zero means that no view has been shown yet. A module view then starts in VM_HLL but keeps a
    // mode set earlier; the unknown view switches to VM_ASM whatever the mode was.
    int mode = 0;

    AppMessages& Messages() override { return messages; }
    // Null here means the loaders' messages reach no one. A test that wants to count them
    // overrides this method, as SourceNewerWarningOnlyForNewerSources does.
    LoaderMessages* LoaderMessageSink() override { return nullptr; }
    ProgressSink* Progress() override { return nullptr; }
    ProjectAnnouncer* Project() override { return nullptr; }
    intptr_t OwnerHandle() override { return 1; }
    std::string refusedLibrary;
    // Returning false plays a user who cancels the dialog, so an open that depends on it must
    // fail. The library name passed in is kept, to tell a refused library from a workspace that
    // named none.
    bool SelectProcessor(const std::string& unlisted) override
    {
        selectProcessorCalled = true;
        refusedLibrary = unlisted;
        return false;
    }
    void SetProjectName(const std::string& name) override { projectName = name; }
    void ListModules() override { calls.push_back("ListModules"); }
    void HideProject() override { calls.push_back("HideProject"); }
    void ClearProject() override { calls.push_back("ClearProject"); }
    void LoadSessionMenu() override { calls.push_back("LoadSessionMenu"); }
    void SessionStarted() override { calls.push_back("SessionStarted"); }
    void SessionEnded() override { calls.push_back("SessionEnded"); }
    void SetProgressBar(int) override {}
    void SetProcessorPane(const std::string& text) override { processorPane = text; }
    void SetPcPane(const std::string&) override {}
    void AddRecentFile(const std::string& path) override { calls.push_back("Recent " + path); }
    void SetCommandBoxText(const std::string&) override {}
    bool ShowInModuleView(ModuleInfo* module, uint32_t address, bool select, bool) override
    {
        // The module is dereferenced without a check, so callers must pass a real one; code
        // outside the modules goes through ShowInUnknownView.
        shown.push_back({false, module->name, address, select});
        mode = mode ? mode : VM_HLL;
        return true;
    }
    bool ShowInUnknownView(uint32_t address, bool select, bool) override
    {
        shown.push_back({true, "", address, select});
        mode = VM_ASM;
        return true;
    }
    int ActiveViewMode() override { return mode; }
    ModuleInfo* ActiveViewModule() override { return nullptr; }
    void SetActiveViewMode(int m) override { mode = m; }
    void UpdateAll() override {}
};

class SessionDocumentTest : public ::testing::Test {
protected:
    // No processor is arranged at this point: tests that need one call WriteWorkspace, and
    // WithoutProcessorTheDialogIsAskedAndTheOpenFails relies on its absence.
    void SetUp() override { apptest::PrepareExampleSession(dir, false); }
    // This also runs after tests that closed the session themselves or never managed to open it,
    // so Close has to accept both.
    void TearDown() override { doc.Close(); }
    // A workspace that names the plug-in, which the settings file lists, so
    // no dialog is needed.
    void WriteWorkspace(const std::string& path, const std::string& extra = "")
    {
        // Naming the plug-in in the workspace is not enough: without this entry in the settings
        // file the open falls back to the dialog, as UnlistedWorkspaceLibraryIsNotLoaded checks.
        AppendProcessorEntry(CTRLCORE_PATH);
        // The extra text follows PROCDLL directly, so its lines belong to the [Project] section
        // unless they start a section of their own.
        apptest::WriteText(path, "[Project]\nPROCDLL=" CTRLCORE_PATH "\n" + extra);
    }

    // The order of these members matters. C++ builds them from top to bottom and destroys them in
    // reverse, and doc works on the paths, binding, database and frame above it, so it must stay
    // last.
    ScopedExportedState exported;
    TempDir dir;
    SessionPaths paths;
    RecordingFrame frame;
    // The binding reports to a recorder of its own, so the message counts that tests take from the
    // frame contain nothing from the binding.
    apptest::RecordingMessages bindingMessages;
    ProcessorBinding binding{bindingMessages};
    CVARNODoc doc{paths, binding, exported.Database(), frame};
};

TEST_F(SessionDocumentTest, HexSessionLoadsCodeAndShowsTheStartAddress)
{
    // The workspace carries the program's base name because the session derives its path from the
    // file opened: blink.ihx leads to blink.wsp.
    WriteWorkspace(dir.File("blink.wsp"));
    ASSERT_TRUE(doc.Open(dir.File("blink.ihx")));
    EXPECT_EQ(paths.workspace, dir.File("blink.wsp"));
    EXPECT_EQ(paths.hexFile, dir.File("blink.ihx"));
    EXPECT_TRUE(doc.hexLoaded);
    EXPECT_EQ(frame.projectName, "blink");
    EXPECT_EQ(frame.processorPane, "ctrlcore - Standard");
    // Cleared first, so that the comparison below does not depend on leftover bytes if the read
    // fills just part of the variable.
    uint32_t first = 0;
    ASSERT_EQ(doc.Binding().Processor()->Read(0, &first, 'C'), 1);
    EXPECT_EQ(first, 0x02u);  // the example starts with an LJMP
    ASSERT_EQ(frame.shown.size(), 1u);
    // A hex file brings no modules, so the start address 0 can appear in the unknown view alone.
    EXPECT_TRUE(frame.shown[0].unknownView);
    EXPECT_TRUE(frame.shown[0].select);
    EXPECT_EQ(frame.shown[0].address, 0u);
    // A hex session leaves the settings file in force.
    EXPECT_EQ(ProfileInForce(), SettingsFilePath());
}

// The plug-in's German windows are reached from the locale, the setting or
// the command line; the plug-in tells its language by the id it gives the
// interrupt window (223 German, 222 English).
TEST_F(SessionDocumentTest, ThePluginsLanguageComesFromTheCommandLineTheSettingOrTheLocale)
{
    // The rows fix the order of precedence: command line, then setting, then LC_ALL, LC_MESSAGES
    // and LANG. A null leaves that variable unset. In the row with LC_ALL "C", for instance, the
    // German values below it are not consulted and the result is English.
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* setting;
        std::optional<int32_t> commandLine;
        int32_t language;
    } cases[] = {
        {nullptr, nullptr, nullptr, "", std::nullopt, kPluginEnglish},
        {nullptr, nullptr, "de_DE.UTF-8", "", std::nullopt, kPluginGerman},
        {"", "de_AT", "en_US", "", std::nullopt, kPluginGerman},  // an empty LC_ALL counts as unset
        {"C", "de_DE", "de_DE", "", std::nullopt, kPluginEnglish},
        {nullptr, nullptr, "en_GB", "DE", std::nullopt, kPluginGerman},
        {nullptr, nullptr, "de_DE", "en", std::nullopt, kPluginEnglish},
        {nullptr, nullptr, "de_DE", "fr", std::nullopt, kPluginGerman},  // an unknown setting leaves the locale
        {nullptr, nullptr, "de_DE", "de", kPluginEnglish, kPluginEnglish},
        {nullptr, nullptr, "en", "", kPluginGerman, kPluginGerman},
    };
    // The optional keeps an unset variable apart from an empty one, and the string is a copy
    // because later setenv calls may invalidate what getenv returned.
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    } saved[] = {{"LC_ALL", {}}, {"LC_MESSAGES", {}}, {"LANG", {}}};
    for (Saved& v : saved)
        if (const char* value = std::getenv(v.name))
            v.value = value;
    WriteWorkspace(dir.File("blink.wsp"));
    for (const Case& c : cases) {
        // Same order as the saved array, since the loop below pairs the two by index.
        const char* values[] = {c.lcAll, c.lcMessages, c.lang};
        for (int i = 0; i < 3; ++i)
            values[i] ? setenv(saved[i].name, values[i], 1) : unsetenv(saved[i].name);
        // Written in each round, even when empty, so that the setting of the previous row does not
        // carry over.
        ProfileFile(SettingsFilePath()).WriteString(kLanguageSection, kLanguageKey, c.setting);
        // The language is chosen after the environment and the setting are in place and before the
        // open, so that this row's plug-in windows are the ones asked for.
        binding.SetLanguage(ChoosePluginLanguage(c.commandLine));
        ASSERT_TRUE(doc.Open(dir.File("blink.ihx")));
        EXPECT_EQ(binding.HandleCommandLine()("w.i"), c.language == kPluginGerman ? 223 : 222)
            << (c.lang ? c.lang : "-") << " setting " << c.setting;
        doc.Close();
    }
    // The environment belongs to the whole test process: old values are put back, and variables
    // that did not exist are removed again.
    for (const Saved& v : saved)
        v.value ? setenv(v.name, v.value->c_str(), 1) : unsetenv(v.name);
    // Language names are two letters in either case; a full word is not recognised and yields no
    // value.
    EXPECT_EQ(ParseLanguageName("En"), kPluginEnglish);
    EXPECT_EQ(ParseLanguageName("english"), std::nullopt);
}

TEST_F(SessionDocumentTest, ObjectSessionOpensMainAndCloseClearsCodePoints)
{
    WriteWorkspace(dir.File("blink.wsp"));
    ASSERT_TRUE(doc.Open(dir.File("blink.omf")));
    EXPECT_TRUE(exported.Database().objectLoaded);
    EXPECT_EQ(doc.chosenMode, VM_HLL);
    // Unlike a hex session, an object session makes its workspace the profile in force until it is
    // closed.
    EXPECT_EQ(ProfileInForce(), dir.File("blink.wsp"));
    ProcedureInfo* main = exported.Database().ProcedureByName("main");
    ASSERT_NE(main, nullptr);
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was shown.
    ASSERT_FALSE(frame.shown.empty());
    EXPECT_FALSE(frame.shown.back().unknownView);
    EXPECT_EQ(frame.shown.back().address, main->start);

    // The processor belongs to the binding and not to the session, which is why this pointer is
    // still used after Close below.
    CProcessor* p = doc.Binding().Processor();
    // One mark in code space and one in external data, so that a Close clearing code space alone
    // would be noticed.
    p->SetCodePoint(main->start, CPF_BREAK, 'C');
    p->SetCodePoint(0x10, CPF_READ, 'X');
    doc.Close();
    intptr_t cursor = 0;
    CodePointEntry entry{};
    EXPECT_EQ(p->EnumCodePoints(&cursor, &entry), 0);  // nothing listed, in any space
    // The raw flag is read as well as the list, because an empty list would not prove that the
    // mark itself is gone.
    EXPECT_EQ(p->GetRawFlags(0x10, 'X'), 0);
    EXPECT_EQ(exported.Database().ModuleCount(), 0);
    EXPECT_EQ(ProfileInForce(), SettingsFilePath());
    EXPECT_TRUE(paths.workspace.empty());
}

// SDCC's debug file beside the program replaces what the object file says;
// a stale one leaves the session as it was without it, with one message.
TEST_F(SessionDocumentTest, SdccDebugFileBesideTheProgram)
{
    WriteWorkspace(dir.File("blink.wsp"));
    const std::string debug = dir.File("blink.cdb");
    std::filesystem::copy_file(FIXTURE_DIR "/../../examples/blink.cdb", debug);
    DebugDatabase& db = exported.Database();
    ASSERT_TRUE(doc.Open(dir.File("blink.omf")));
    EXPECT_TRUE(frame.messages.shown.empty());
    EXPECT_EQ(db.layout, ProgramLayout::Sdcc);
    // An index of -1 means there is no such module. The object file does bring this one, as the
    // last check of the test shows, so its absence proves that the debug file's modules replaced
    // the object's.
    EXPECT_EQ(db.ModuleIndexByName("OTHER_SDCC_STUFF"), -1);
    SymbolInfo* ticks = db.FindSymbol("ticks", -1, nullptr);
    ASSERT_NE(ticks, nullptr);
    EXPECT_EQ(ticks->type.BasicCode(), 5);
    // The processor's own names stay beside the program's.
    EXPECT_NE(db.FindSymbol("PSW", -1, nullptr), nullptr);
    ASSERT_FALSE(frame.shown.empty());
    EXPECT_EQ(frame.shown.back().address, db.ProcedureByName("main")->start);
    doc.Close();
    EXPECT_EQ(db.layout, ProgramLayout::Processor);

    struct timeval old[2] = {};
    // utimes takes the access time and the modification time; both go back 3600 seconds, which
    // makes the debug file older than the program.
    old[0].tv_sec = old[1].tv_sec = time(nullptr) - 3600;
    ASSERT_EQ(utimes(debug.c_str(), old), 0);
    ASSERT_TRUE(doc.Open(dir.File("blink.omf")));
    // The recorder is not cleared between the two opens, so a count of one also confirms that the
    // first open stayed silent.
    ASSERT_EQ(frame.messages.shown.size(), 1u);
    EXPECT_EQ(frame.messages.shown[0].text,
              "The debug file blink.cdb is older than the program; the program is shown without its C symbols and "
              "types.");
    EXPECT_EQ(db.layout, ProgramLayout::Processor);
    EXPECT_NE(db.ModuleIndexByName("OTHER_SDCC_STUFF"), -1);
}

TEST_F(SessionDocumentTest, FailedObjectOpenLeavesNoObjectBehind)
{
    // An upper-case extension is no workspace: the file is read as an object
    // file, which it is not.
    const std::string upper = dir.File("BLINK.WSP");
    WriteWorkspace(upper);
    // BLINK.WSP leads to BLINK.wsp as its workspace. That file supplies the processor, so the open
    // gets as far as reading the object file and fails there rather than at the dialog.
    WriteWorkspace(dir.File("BLINK.wsp"));
    EXPECT_FALSE(doc.Open(upper));
    ASSERT_FALSE(frame.messages.shown.empty());
    EXPECT_EQ(frame.messages.shown.back().text, kNoObjectInformationText);
    // A flag left set here would make the hex open below fail, as in HexAfterObjectIsRefused.
    EXPECT_FALSE(exported.Database().objectLoaded);
    // So a hex file can still be opened afterwards.
    WriteWorkspace(dir.File("blink.wsp"));
    EXPECT_TRUE(doc.Open(dir.File("blink.ihx")));
}

// The source check compares the source's time with the absolute file's in
// one unit: an older source gives no warning, a newer one does.
TEST_F(SessionDocumentTest, SourceNewerWarningOnlyForNewerSources)
{
    namespace fs = std::filesystem;
    WriteWorkspace(dir.File("blink.wsp"));
    fs::copy_file(FIXTURE_DIR "/../../examples/blink.c", dir.File("blink.c"));
    // The source's time is set relative to the program's own, a day earlier or later, so the
    // result does not depend on the clock.
    const auto omfTime = fs::last_write_time(dir.File("blink.omf"));
    struct Case {
        fs::file_time_type::duration offset;
        bool warned;
    } cases[] = {{-std::chrono::hours(24), false}, {std::chrono::hours(24), true}};
    for (const Case& c : cases) {
        fs::last_write_time(dir.File("blink.c"), omfTime + c.offset);
        struct Sink : LoaderMessages {
            int shown = 0;
            void ShowMessage(const std::string&, const std::string&, MessageIcon) override { ++shown; }
        } sink;
        struct Frame : RecordingFrame {
            LoaderMessages* sink = nullptr;
            LoaderMessages* LoaderMessageSink() override { return sink; }
        } warnFrame;
        // The frame's sink starts as null, so it has to be set before the open for the warning to
        // be counted.
        warnFrame.sink = &sink;
        SessionPaths otherPaths;
        CVARNODoc other(otherPaths, binding, exported.Database(), warnFrame);
        ASSERT_TRUE(other.Open(dir.File("blink.omf")));
        // Whether anything was reported is what counts here; the number of messages is left open.
        EXPECT_EQ(sink.shown > 0, c.warned);
        // The next round opens against the same binding and database, so this session must be
        // closed first.
        other.Close();
    }
}

TEST_F(SessionDocumentTest, HexAfterObjectIsRefused)
{
    WriteWorkspace(dir.File("blink.wsp"));
    ASSERT_TRUE(doc.Open(dir.File("blink.omf")));
    SessionPaths otherPaths;
    RecordingFrame otherFrame;
    // A second session over the same database, where the first one's object is still loaded. With
    // its own paths and frame, the refusal is recorded apart from the first session's messages.
    CVARNODoc other(otherPaths, binding, exported.Database(), otherFrame);
    EXPECT_FALSE(other.Open(dir.File("blink.ihx")));
    ASSERT_EQ(otherFrame.messages.shown.size(), 1u);
    EXPECT_EQ(otherFrame.messages.shown[0].text, kHexAfterObjectText);
}

TEST_F(SessionDocumentTest, MissingFilesAreNamed)
{
    EXPECT_FALSE(doc.Open(dir.File("missing.hex")));
    ASSERT_EQ(frame.messages.shown.size(), 1u);
    EXPECT_NE(frame.messages.shown[0].text.find("missing.hex"), std::string::npos);

    // A workspace's hex file that is gone is reported and dropped; the open goes on.
    WriteWorkspace(dir.File("blink.wsp"), "Hexfile=" + dir.File("gone.hex") + "\n");
    ASSERT_TRUE(doc.Open(dir.File("blink.omf")));
    EXPECT_TRUE(paths.hexFile.empty());
    // Messages add up over both opens: index 0 is missing.hex from the failed one, index 1 the
    // workspace's gone.hex.
    ASSERT_EQ(frame.messages.shown.size(), 2u);
    EXPECT_NE(frame.messages.shown[1].text.find("gone.hex"), std::string::npos);
}

TEST_F(SessionDocumentTest, WithoutProcessorTheDialogIsAskedAndTheOpenFails)
{
    EXPECT_FALSE(doc.Open(dir.File("blink.omf")));
    EXPECT_TRUE(frame.selectProcessorCalled);
    // No workspace exists, so the dialog is asked without a library name; the next test shows the
    // opposite case.
    EXPECT_TRUE(frame.refusedLibrary.empty());
    EXPECT_EQ(ProfileInForce(), SettingsFilePath());
}

// A workspace cannot make the debugger load a library the user never chose.
TEST_F(SessionDocumentTest, UnlistedWorkspaceLibraryIsNotLoaded)
{
    // Written directly instead of through WriteWorkspace, which would also list the plug-in in the
    // settings file and so defeat the test.
    apptest::WriteText(dir.File("blink.wsp"), "[Project]\nPROCDLL=" CTRLCORE_PATH "\n");
    EXPECT_FALSE(doc.Open(dir.File("blink.omf")));
    EXPECT_TRUE(frame.selectProcessorCalled);
    EXPECT_EQ(frame.refusedLibrary, CTRLCORE_PATH);
    EXPECT_FALSE(binding.IsBound());
}

}  // namespace

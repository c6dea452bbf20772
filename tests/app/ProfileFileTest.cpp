/*
 * Checks how INI-style text is read, edited and stored. ProfileDocument cases work on parsed text
 * in memory, while ProfileFile cases go through a file in a TempDir and often compare its exact
 * text afterwards. Other cases use process-wide state: the settings path and the file in force,
 * which GetProfileString and WriteProfileString act on and which ScopedProfileSelection and
 * ProfileTransaction switch and later put back. That state outlives a test, so tests using it
 * choose their files first. The checks that change process limits or the environment run in a
 * child process and report through its exit status.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "app/ProfileFile.h"
#include "tests/app/AppTestSupport.h"

using apptest::ReadText;
using apptest::TempDir;
using apptest::WriteText;

namespace {

// The two sections named Project differ in case and in keys, so a lookup of Later shows whether a
// reader stops at the first or merges them. Only the Watches part has CRLF ends, which puts both
// line styles in one file.
const char* const kSample =
    "; settings\n"
    "orphan=before any section\n"
    "[Project]\n"
    "Name = /home/u/prog.abs \n"
    "  MainWnd=M\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Unbalanced=\"x'\n"
    "Empty=\n"
    "Equation=a=b=c\n"
    ";Commented=yes\n"
    "NoEquals\n"
    "\n"
    "[ Watches ]\r\n"
    "expression0=count $d\r\n"
    "[project]\n"
    "Name=second section with the same name\n"
    "Later=only in the second\n";

struct ReadCase {
    const char* section;
    const char* key;
    const char* defaultValue;
    const char* expected;
};

TEST(ProfileFile, ReadsValuesAsTheProfileFunctionsDo)
{
    TempDir dir;
    ProfileFile file(dir.File("a.ini"));
    WriteText(file.Path(), kSample);
    const ReadCase cases[] = {
        {"Project", "Name", "", "/home/u/prog.abs"},  // blanks around the value go
        {"PROJECT", "name", "", "/home/u/prog.abs"},  // names ignore case
        {"Project", "MainWnd", "", "M"},              // blanks before the key go
        {"Project", "Quoted", "", "  spaced  "},      // one pair of quotes goes, the inside stays
        {"Project", "Single", "", "x"},
        {"Project", "Unbalanced", "", "\"x'"},     // quotes that do not match stay
        {"Project", "Empty", "dflt", ""},          // an empty value is a value
        {"Project", "Equation", "", "a=b=c"},      // the first '=' ends the key
        {"Project", "Commented", "dflt", "dflt"},  // comment lines hold no keys
        {"Project", "NoEquals", "dflt", "dflt"},
        {"Project", "Missing", "dflt", "dflt"},
        {"Project", "Missing", "dflt   ", "dflt"},  // the default loses trailing blanks
        {"Project", "Missing", "'q'", "q"},
        {"Project", "Later", "dflt", "dflt"},  // the first section of a name is the one read
        {"Nowhere", "Name", "", ""},
        {"", "orphan", "none", "none"},              // keys before any section are out of reach
        {"Watches", "expression0", "", "count $d"},  // CRLF line ends, blanks inside the brackets
    };
    for (const auto& c : cases)
        EXPECT_EQ(file.GetString(c.section, c.key, c.defaultValue), c.expected) << c.section << "/" << c.key;
}

TEST(ProfileFile, ReadsIntegers)
{
    TempDir dir;
    ProfileFile file(dir.File("i.ini"));
    WriteText(file.Path(), "[S]\nDec=42\nNeg= -5\nHex=0x1F\nBin=0b101\nTail=7z\nText=abc\nEmpty=\n");
    // The default of -9 differs from every parsed result, so the table separates two outcomes:
    // text without digits, such as abc, is a value and gives 0, while an empty or missing key
    // gives the default. Prefixes choose the base (0x1F is 16 + 15 = 31, 0b101 is 4 + 1 = 5), and
    // 7z stops at the first character that is no digit.
    const std::pair<const char*, int> cases[] = {{"Dec", 42}, {"Neg", -5}, {"Hex", 31},   {"Bin", 5},
                                                 {"Tail", 7}, {"Text", 0}, {"Empty", -9}, {"Missing", -9}};
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(file.GetInt("S", key, -9), expected) << key;
}

TEST(ProfileFile, MissingFileReadsAsDefaults)
{
    TempDir dir;
    ProfileFile file(dir.File("absent.ini"));
    EXPECT_EQ(file.GetString("Project", "Name", "x"), "x");
    EXPECT_EQ(file.GetInt("Project", "Bars", 3), 3);
}

TEST(ProfileFile, WritesKeepTheRestOfTheFile)
{
    // The two nullable fields select the operation: both set writes a value, a null value deletes
    // one key, and a null key deletes the whole section.
    struct WriteCase {
        const char* name;
        const char* section;
        const char* key;    // null deletes the section
        const char* value;  // null deletes the key
        const char* expected;
    };
    // The blank line and the comment about B lie before the [B] header and so belong to section A.
    // A new key of A goes above them, and deleting A takes them along, while the comment at the
    // top, ahead of any section, stays.
    const char* const before = "; top\n[A]\nk1=1\nK2=2\n\n; about B\n[B]\nx=9\n";
    const WriteCase cases[] = {
        {"update keeps the key's spelling", "a", "k2", "two", "; top\n[A]\nk1=1\nK2=two\n\n; about B\n[B]\nx=9\n"},
        {"new key after the section's last key", "A", "k3", "3",
         "; top\n[A]\nk1=1\nK2=2\nk3=3\n\n; about B\n[B]\nx=9\n"},
        {"new section at the end", "C", "c", "v", "; top\n[A]\nk1=1\nK2=2\n\n; about B\n[B]\nx=9\n[C]\nc=v\n"},
        {"null value deletes the key", "A", "K1", nullptr, "; top\n[A]\nK2=2\n\n; about B\n[B]\nx=9\n"},
        {"null key deletes the section", "a", nullptr, nullptr, "; top\n[B]\nx=9\n"},
        {"deleting what is missing changes nothing", "Z", "k", nullptr, before},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder and a fresh copy of the text, so an edit from one row
        // can't leak into the next.
        TempDir dir;
        ProfileFile file(dir.File("w.ini"));
        WriteText(file.Path(), before);
        // Deleting something that isn't there also counts as success; the return value tells about
        // failure, not about whether the text changed.
        EXPECT_TRUE(file.WriteString(c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(ReadText(file.Path()), c.expected) << c.name;
    }
}

// The key and section indexes follow every edit: the first of two names
// wins, and erasing it brings the later one forward; a key added to a
// section with comments after it goes before them.
TEST(ProfileDocument, IndexesFollowEdits)
{
    // Holds duplicates on both levels: k and K within the first section, and [A] and [a] as two
    // sections of one name. Each lookup below depends on which of them currently comes first.
    ProfileDocument d = ProfileDocument::Parse("[A]\nk=1\nK=2\n; c\n[b]\nx=1\n[a]\nk=3\nonly=4\n");
    EXPECT_EQ(d.Find("a", "K"), "1");
    // The key exists only in the later [a], and a lookup doesn't go on to that section when the
    // first one lacks the key.
    EXPECT_EQ(d.Find("A", "only"), std::nullopt);
    // Removes k=1 alone; K=2 moves up as the first match, so the next Find gives 2.
    EXPECT_TRUE(d.EraseKey("a", "k"));
    EXPECT_EQ(d.Find("A", "k"), "2");
    // Blanks around a section name are ignored, so this reaches [A] instead of adding a section.
    // The key lands after K=2 and before the comment.
    EXPECT_TRUE(d.Set(" A ", "new", "5"));
    EXPECT_TRUE(d.Set("B", "y", "2"));
    EXPECT_EQ(d.Serialize(), "[A]\nK=2\nnew=5\n; c\n[b]\nx=1\ny=2\n[a]\nk=3\nonly=4\n");
    // Takes the first section with its keys and its comment. The later [a] then answers for that
    // name, which the next two lookups show with k=3 and only=4.
    EXPECT_TRUE(d.EraseSection("a"));
    EXPECT_EQ(d.Find("A", "k"), "3");
    EXPECT_EQ(d.Find("a", "only"), "4");
    EXPECT_EQ(d.SectionNames(), (std::vector<std::string>{"b", "a"}));
    // Updates the existing key and keeps its spelling from the text, so the output has only=6, not
    // Only=6.
    EXPECT_TRUE(d.Set("a", "Only", "6"));
    EXPECT_EQ(d.Serialize(), "[b]\nx=1\ny=2\n[a]\nk=3\nonly=6\n");
    EXPECT_TRUE(d.Set("new", "z", "7"));
    EXPECT_EQ(d.Find("NEW", "Z"), "7");
    EXPECT_EQ(d.KeyNames("A"), (std::vector<std::string>{"k", "only"}));
}

// A file of many numbered keys (a workspace with a hundred thousand
// breakpoints) reads and writes back whole.
TEST(ProfileDocument, ManyNumberedKeys)
{
    constexpr int kKeys = 30000;
    std::string text = "[Project]\n";
    for (int k = 0; k < kKeys; ++k)
        text += "Breakpoint" + std::to_string(k) + "=b.s 0x" + std::to_string(k) + " C C\n";
    text += "; end\n[Other]\nx=1\n";
    ProfileDocument d = ProfileDocument::Parse(text);
    for (int k = 0; k < kKeys; ++k)
        ASSERT_EQ(d.Find("project", "breakpoint" + std::to_string(k)), "b.s 0x" + std::to_string(k) + " C C");
    EXPECT_EQ(d.Serialize(), text);
    // Builds the same content by Set calls alone, so adding at the end of a growing section is
    // exercised as well as parsing.
    ProfileDocument built;
    for (int k = 0; k < kKeys; ++k)
        ASSERT_TRUE(built.Set("Project", "Breakpoint" + std::to_string(k), "b.s 0x" + std::to_string(k) + " C C"));
    EXPECT_TRUE(built.Set("Other", "x", "1"));
    // The built document never had the comment line, so the expected text is the original cut
    // before it, with the second section joined on.
    EXPECT_EQ(built.Serialize(), text.substr(0, text.find("; end")) + "[Other]\nx=1\n");
}

TEST(ProfileFile, WriteCreatesTheFileAndReadsBack)
{
    TempDir dir;
    ProfileFile file(dir.File("new.ini"));
    ASSERT_TRUE(file.WriteString("Processors", "Proc0", "/usr/lib/zemo/libctrlcore.so"));
    ASSERT_TRUE(file.WriteString("Processors", "Proc1", " padded "));
    EXPECT_EQ(file.GetString("processors", "PROC0"), "/usr/lib/zemo/libctrlcore.so");
    EXPECT_EQ(file.GetString("Processors", "Proc1"), "padded");
    // Deleting from a file that does not exist does not create it.
    ProfileFile absent(dir.File("absent.ini"));
    EXPECT_TRUE(absent.WriteString("S", "k", nullptr));
    EXPECT_FALSE(std::filesystem::exists(absent.Path()));
}

TEST(ProfileFile, RefusesTextThatWouldBreakTheFile)
{
    TempDir dir;
    ProfileFile file(dir.File("r.ini"));
    WriteText(file.Path(), "[Project]\nName=a\n");
    // The first row would smuggle in a second section and key if its line breaks were written as
    // they are. The last one gives the length 3 explicitly, since a plain literal would end at the
    // null character and lose the b.
    const std::tuple<const char*, const char*, std::string> cases[] = {
        {"Project", "Name", "x\n[Project]\nPROCDLL=/tmp/evil.so"},
        {"Project", "Name", "x\ry"},
        {"Project", "Na=me", "x"},
        {"Project", "", "x"},
        {"Project", "[Other]", "x"},
        {"Pro]ject", "Name", "x"},
        {"Pro\nject", "Name", "x"},
        {"Project", "Name", std::string("a\0b", 3)},
    };
    for (const auto& [section, key, value] : cases) {
        // Asks an empty document directly, so the refusal has to come from Set and not from
        // anything about the file.
        EXPECT_FALSE(ProfileDocument::Parse("").Set(section, key, value)) << key << value;
        // WriteString takes a C string, which would end at the null character: the value would
        // arrive as a plain, acceptable "a" and the write would rightly succeed.
        if (value.find('\0') == std::string::npos) {
            EXPECT_FALSE(file.WriteString(section, key, value.c_str())) << key << value;
        }
    }
    EXPECT_EQ(ReadText(file.Path()), "[Project]\nName=a\n");
}

// Exits 0 when the write failed, as it must once the file-size limit is hit.
[[noreturn]] void WriteBeyondFileSizeLimit(const std::string& path)
{
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write call fail with an error instead, which is the path under test.
    std::signal(SIGXFSZ, SIG_IGN);
    // Limits any file this process writes to 100 bytes, far below the 4000-character value. The
    // limit holds for the whole process, so this must run in a child.
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    bool ok = ProfileFile(path).WriteString("Project", "Name", std::string(4000, 'x').c_str());
    std::_Exit(ok ? 1 : 0);
}

// Runs in a child process and returns its verdict as the exit status, 0 when every step held. The
// steps are chained through ok, so a failure skips the ones after it.
[[noreturn]] void CheckDefaultSettingsFile()
{
    TempDir dir;
    // Moves to an empty folder first, because a zemo.ini in the working directory would be chosen
    // ahead of the configuration directory.
    apptest::ScopedWorkingDirectory cwd(dir.Path());
    ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    const std::string expected = dir.File("config/zemo/zemo.ini");
    bool ok = ProfileInForce() == expected && SettingsFilePath() == expected;
    // The first setting kept makes the directory.
    ok = ok && WriteProfileString("Processors", "Proc0", "lib.so") &&
         ProfileFile(expected).GetString("Processors", "Proc0") == "lib.so";
    // A read-only settings file keeps what it has; other files are written.
    SetSettingsFileReadOnly(true);
    ok = ok && !WriteProfileString("Processors", "Proc0", "other.so") &&
         ProfileFile(expected).GetString("Processors", "Proc0") == "lib.so" &&
         ProfileFile(dir.File("x.wsp")).WriteString("Project", "Name", "x");
    std::_Exit(ok ? 0 : 1);
}

TEST(ProfileFile, FailedWriteLeavesTheOldFile)
{
    TempDir dir;
    std::string path = dir.File("keep.ini");
    WriteText(path, "[Project]\nName=old\n");
    ::chmod(path.c_str(), 0640);

    // A write that runs out of space half-way (here: the file-size limit)
    // must fail and leave the old file and no temporary file behind.
    EXPECT_EXIT(WriteBeyondFileSizeLimit(path), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadText(path), "[Project]\nName=old\n");
    // Counts the entries left in the folder; exactly one means the failed write removed its
    // temporary file.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1u);

    // A successful write keeps the file's permissions.
    ASSERT_TRUE(ProfileFile(path).WriteString("Project", "Name", "new"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file-type bits that st_mode also carries and leaves the permissions to
    // compare.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A missing folder is not created for an arbitrary path, unlike the directory of the default
    // settings file.
    EXPECT_FALSE(ProfileFile(dir.File("no/such/dir/x.ini")).WriteString("S", "k", "v"));
    EXPECT_FALSE(ProfileFile(dir.Path().string()).WriteString("S", "k", "v"));  // a directory
}

TEST(ProfileFile, WritesThroughASymbolicLink)
{
    TempDir dir;
    WriteText(dir.File("real.ini"), "[S]\nk=1\n");
    // The link's target is relative and is resolved from the folder holding the link, not from the
    // working directory.
    std::filesystem::create_symlink("real.ini", dir.Path() / "link.ini");
    ASSERT_TRUE(ProfileFile(dir.File("link.ini")).WriteString("S", "k", "2"));
    // Renaming a new file over the link's own path would turn it into a regular file and leave
    // real.ini with the old value.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link.ini"));
    EXPECT_EQ(ReadText(dir.File("real.ini")), "[S]\nk=2\n");
}

TEST(ProfileInForce, ScopedSelectionPutsThePreviousFileBack)
{
    TempDir dir;
    std::string settings = dir.File("zemo.ini");
    std::string workspace = dir.File("prog.wsp");
    SetSettingsFilePath(settings);
    PutProfileInForce(settings);
    EXPECT_EQ(ProfileInForce(), settings);
    ASSERT_TRUE(WriteProfileString("Processors", "Proc0", "lib.so"));
    {
        ScopedProfileSelection ws(workspace);
        EXPECT_EQ(ProfileInForce(), workspace);
        ASSERT_TRUE(WriteProfileString("Project", "Name", "prog.abs"));
        // The key was written to the settings file, so the default coming back shows that reads
        // don't fall through from the workspace to the settings.
        EXPECT_EQ(GetProfileString("Processors", "Proc0", "-"), "-");
        {
            // Selections nest: each puts back the file that was in force when it began, so leaving
            // this block returns to the workspace and leaving the outer one to the settings.
            ScopedProfileSelection back(SettingsFilePath());
            EXPECT_EQ(GetProfileString("Processors", "Proc0"), "lib.so");
        }
        EXPECT_EQ(ProfileInForce(), workspace);
        EXPECT_EQ(GetProfileInt("Project", "Missing", 7), 7);
    }
    EXPECT_EQ(ProfileInForce(), settings);
    EXPECT_EQ(ProfileFile(workspace).GetString("Project", "Name"), "prog.abs");
    EXPECT_EQ(ProfileFile(settings).GetString("Project", "Name", "-"), "-");
}

TEST(ProfileInForce, TransactionWritesTheFileOnceAndWhole)
{
    TempDir dir;
    std::string settings = dir.File("zemo.ini");
    std::string workspace = dir.File("prog.wsp");
    SetSettingsFilePath(settings);
    PutProfileInForce(settings);
    WriteText(workspace, "[Project]\nName=old.abs\nGone=1\n");
    {
        ProfileTransaction store(workspace, /*fromScratch=*/true);
        EXPECT_EQ(ProfileInForce(), workspace);
        EXPECT_EQ(GetProfileString("Project", "Name", "-"), "-");  // started empty
        ASSERT_TRUE(WriteProfileString("Project", "Name", "new.abs"));
        ASSERT_TRUE(WriteProfileString("Project", "Breakpoint0", "b.s 0x12 p c"));
        // A refused write is dropped by itself; the transaction stays usable and the commit below
        // still succeeds.
        EXPECT_FALSE(WriteProfileString("Project", "Bad", "a\nb"));
        EXPECT_EQ(GetProfileString("project", "NAME"), "new.abs");
        {
            ScopedProfileSelection back(SettingsFilePath());  // other files still go to disk
            ASSERT_TRUE(WriteProfileString("Processors", "Proc0", "lib.so"));
        }
        // Until Commit the edits live in memory only: reads through the profile functions see
        // new.abs, while the disk still has the old text.
        EXPECT_EQ(ReadText(workspace), "[Project]\nName=old.abs\nGone=1\n");
        ASSERT_TRUE(store.Commit());
    }
    EXPECT_EQ(ProfileInForce(), settings);
    // Gone=1 has vanished because the transaction started empty; an update of the existing text
    // would have kept it.
    EXPECT_EQ(ReadText(workspace), "[Project]\nName=new.abs\nBreakpoint0=b.s 0x12 p c\n");
    EXPECT_EQ(ProfileFile(settings).GetString("Processors", "Proc0"), "lib.so");

    {
        // Starts from the file's present content and ends without Commit, so even the deletion of
        // the whole section below must not reach the disk.
        ProfileTransaction abandoned(workspace, /*fromScratch=*/false);
        EXPECT_EQ(GetProfileString("Project", "Name"), "new.abs");
        WriteProfileString("Project", nullptr, nullptr);
    }
    EXPECT_EQ(ProfileFile(workspace).GetString("Project", "Name"), "new.abs");
    {
        // The lack of a folder shows up at Commit, whose result is therefore the one to check.
        ProfileTransaction nowhere(dir.File("no/dir/x.wsp"), true);
        WriteProfileString("Project", "Name", "x");
        EXPECT_FALSE(nowhere.Commit());
    }
}

TEST(ProfileInForce, SettingsFileLivesWhereLinuxProgramsKeepTheirs)
{
    TempDir dir;
    const std::string cwd = dir.Path().string();
    const std::string local = dir.File("zemo.ini");
    // A null pointer stands for a variable that isn't set, an empty string for one set to nothing;
    // the table expects both to be treated alike.
    struct Case {
        const char* xdg;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/zemo/zemo.ini"},
        {nullptr, "/home/u", "/home/u/.config/zemo/zemo.ini"},
        {"", "/home/u", "/home/u/.config/zemo/zemo.ini"},
        {"relative/cfg", "/home/u", "/home/u/.config/zemo/zemo.ini"},  // only absolute paths count
        {nullptr, nullptr, local},
        {nullptr, "", local},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsFileLocation(cwd, c.xdg, c.home), c.expected) << (c.xdg ? c.xdg : "(null)");
    // A zemo.ini in the working directory is used instead.
    WriteText(local, "[Processors]\n");
    // The same arguments gave /cfg/zemo/zemo.ini in the first row; only the file now present in
    // the working directory changes the answer.
    EXPECT_EQ(SettingsFileLocation(cwd, "/cfg", "/home/u"), local);
}

TEST(ProfileInForce, SettingsFileDefaultsToTheConfigDirectory)
{
    // A fresh process: earlier tests of this run have chosen a settings file.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckDefaultSettingsFile(), ::testing::ExitedWithCode(0), "");
}

TEST(ProfileFuzzCorpus, ReaderIsStableOnOddInput)
{
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURE_DIR "/fuzz/profile")) {
        ++files;
        std::string text = ReadText(entry.path().string());
        ProfileDocument once = ProfileDocument::Parse(text);
        std::string written = once.Serialize();
        // What is written reads back as the same document.
        EXPECT_EQ(ProfileDocument::Parse(written).Serialize(), written) << entry.path();
        for (const auto& section : once.SectionNames()) {
            for (const auto& key : once.KeyNames(section)) {
                ProfileDocument copy = ProfileDocument::Parse(written);
                if (copy.Set(section, key, "probe")) {
                    EXPECT_EQ(copy.Find(section, key).value_or(""), "probe") << entry.path();
                }
            }
        }
    }
    EXPECT_GE(files, 3u);
}

}  // namespace

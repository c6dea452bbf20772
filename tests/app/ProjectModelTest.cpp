// The project tree on sessions of real programs built by SDCC, and its
// reaction to announcements a reader or a plug-in can make.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "app/ProjectModel.h"
#include "app/SessionDocument.h"
#include "app/SessionState.h"
#include "debuginfo/DebugDatabase.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/QuietFrame.h"

namespace {

using apptest::TempDir;

// A frame whose project window is the model, as the GUI's is.
class ProjectFrame : public apptest::QuietFrame {
public:
    ProjectModel project;
    struct Shown {
        uint32_t address;
        bool select;
    };
    std::vector<Shown> shownAt;

    ProjectFrame() { mode = VM_HLL; }
    ProjectAnnouncer* Project() override { return &project; }
    void SetProjectName(const std::string& name) override { project.AddProjectRoot(name); }
    void ListModules() override { project.ExpandProjectRoot(); }
    void HideProject() override { project.SetVisible(false); }
    void ClearProject() override { project.ClearProject(); }
    bool ShowInModuleView(ModuleInfo*, uint32_t address, bool select, bool) override
    {
        shownAt.push_back({address, select});
        return true;
    }
    bool ShowInUnknownView(uint32_t address, bool select, bool) override
    {
        shownAt.push_back({address, select});
        return true;
    }
};

// One line per node, indented two blanks a level, "name [image]".
void DumpNodes(const std::vector<std::unique_ptr<ProjectNode>>& nodes, int depth, std::string& out)
{
    for (const auto& n : nodes) {
        out += std::string(size_t(depth) * 2, ' ') + n->text + " [" + std::to_string(n->image) + "]\n";
        DumpNodes(n->children, depth + 1, out);
    }
}

std::string Dump(const ProjectModel& model)
{
    std::string out;
    DumpNodes(model.TopLevel(), 0, out);
    return out;
}

const ProjectNode* FindNode(const std::vector<std::unique_ptr<ProjectNode>>& nodes, const std::string& text,
                            ProjectNodeKind kind)
{
    for (const auto& n : nodes) {
        if (n->text == text && n->kind == kind)
            return n.get();
        if (const ProjectNode* found = FindNode(n->children, text, kind))
            return found;
    }
    return nullptr;
}

class ProjectModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetSettingsFilePath(dir.File("zemo.ini"));
        PutProfileInForce(SettingsFilePath());
        AppendProcessorEntry(CTRLCORE_PATH);
        // The session does not hand the frame's announcer to the database
        // itself; the GUI frame does it once, as here.
        exported.Database().SetProjectAnnouncer(frame.Project());
    }
    void TearDown() override
    {
        doc.Close();
        exported.Database().SetProjectAnnouncer(nullptr);
    }
    // Copies the program (and what lies beside it) into the test's folder
    // with a workspace that names the plug-in, and opens it.
    bool OpenCopy(const std::string& sourceDir, const std::string& file, const std::string& open)
    {
        for (const auto& entry : std::filesystem::directory_iterator(sourceDir))
            if (entry.is_regular_file())
                std::filesystem::copy_file(entry.path(), dir.Path() / entry.path().filename());
        const std::string stem = file.substr(0, file.find('.'));
        apptest::WriteText(dir.File(stem + ".wsp"), "[Project]\nPROCDLL=" CTRLCORE_PATH "\n");
        return doc.Open(dir.File(open));
    }

    ScopedExportedState exported;
    TempDir dir;
    SessionPaths paths;
    ProjectFrame frame;
    apptest::RecordingMessages bindingMessages;
    ProcessorBinding binding{bindingMessages};
    CVARNODoc doc{paths, binding, exported.Database(), frame};
};

TEST_F(ProjectModelTest, ProgramsListTheirModulesAndProcedures)
{
    struct Case {
        const char* dir;
        const char* file;
        const char* tree;
    } cases[] = {
        // Sorted ignoring case. SDCC's debug file beside the program gives
        // the modules and functions; its run-time has no module of its own.
        {FIXTURE_DIR "/../../examples", "blink.omf",
         "blink [2]\n"
         "  blink [1]\n"
         "    average [0]\n"
         "    main [0]\n"
         "    put_char [0]\n"
         "    put_hex [0]\n"
         "    put_text [0]\n"
         "    serial_init [0]\n"
         "    timer0_isr [0]\n"
         "  LIBRARY [1]\n"},
        {FIXTURE_DIR "/debuginfo/multi", "main.omf",
         "main [2]\n"
         "  LIBRARY [1]\n"
         "  main [1]\n"
         "    accumulate [0]\n"
         "    main [0]\n"
         "    timer0_isr [0]\n"
         "  util [1]\n"
         "    checksum [0]\n"
         "    scale [0]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(OpenCopy(c.dir, c.file, c.file));
        EXPECT_EQ(Dump(frame.project), c.tree);
        ASSERT_NE(frame.project.Root(), nullptr);
        EXPECT_TRUE(frame.project.IsExpanded(frame.project.Root()));
        EXPECT_TRUE(frame.project.Visible());
        doc.Close();
        EXPECT_TRUE(frame.project.TopLevel().empty());
        EXPECT_EQ(frame.project.Root(), nullptr);
    }
}

TEST_F(ProjectModelTest, DoubleClickShowsCodeOfModulesAndProcedures)
{
    ASSERT_TRUE(OpenCopy(FIXTURE_DIR "/../../examples", "blink.omf", "blink.omf"));
    const ProjectModel& tree = frame.project;
    DebugDatabase& db = exported.Database();
    ModuleInfo* blink = nullptr;
    ASSERT_NE(db.ModuleIndexByName("blink", &blink), -1);
    ProcedureInfo* average = db.ProcedureByName("average");
    ASSERT_NE(average, nullptr);

    struct Case {
        const ProjectNode* node;
        bool shows;
        uint32_t address;
        bool select;
    } cases[] = {
        {nullptr, false, 0, false},
        {tree.Root(), false, 0, false},
        {FindNode(tree.TopLevel(), "blink", ProjectNodeKind::Module), true, blink->lowest, false},
        {FindNode(tree.TopLevel(), "average", ProjectNodeKind::Procedure), true, average->start, true},
        // No code of its own: nothing to show.
        {FindNode(tree.TopLevel(), "LIBRARY", ProjectNodeKind::Module), false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node ? c.node->text : "none");
        frame.shownAt.clear();
        EXPECT_EQ(tree.Activate(c.node, doc), c.shows);
        ASSERT_EQ(frame.shownAt.size(), c.shows ? 1u : 0u);
        if (c.shows) {
            EXPECT_EQ(frame.shownAt[0].address, c.address);
            EXPECT_EQ(frame.shownAt[0].select, c.select);
        }
    }
}

TEST_F(ProjectModelTest, HexSessionNamesTheRootAndHidesTheWindow)
{
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURE_DIR "/../../examples"))
        if (entry.path().extension() != ".cdb")
            std::filesystem::copy_file(entry.path(), dir.Path() / entry.path().filename());
    apptest::WriteText(dir.File("blink.wsp"), "[Project]\nPROCDLL=" CTRLCORE_PATH "\n");
    ASSERT_TRUE(doc.Open(dir.File("blink.ihx")));
    EXPECT_EQ(Dump(frame.project), "blink [2]\n");
    EXPECT_FALSE(frame.project.Visible());
    frame.project.ToggleVisible();
    EXPECT_TRUE(frame.project.Visible());
}

TEST_F(ProjectModelTest, HexSessionWithItsSdccDebugFileListsTheModules)
{
    ASSERT_TRUE(OpenCopy(FIXTURE_DIR "/../../examples", "blink.ihx", "blink.ihx"));
    EXPECT_EQ(Dump(frame.project).substr(0, 22), "blink [2]\n  blink [1]\n");
    EXPECT_TRUE(frame.project.Visible());
}

// Announcements as the reader and a plug-in's exports make them, on a
// database of its own.
TEST(ProjectModelAnnouncements, HiddenNamesSortingAndLibraryBlocks)
{
    DebugDatabase db;
    ProjectModel tree;
    db.SetProjectAnnouncer(&tree);
    tree.AddProjectRoot("prog");
    ModuleInfo* library = db.AddModule("LIBRARY", "");
    db.AddProcedure(library, "LIB", 0x0000, 0x0002, nullptr);  // anonymous library block
    db.AddProcedure(library, "?C_START", 0x0003, 0x0010, library);
    ModuleInfo* zeta = db.AddModule("zeta", "");
    db.AddProcedure(zeta, "run", 0x0100, 0x0110, nullptr);
    db.AddProcedure(zeta, "CONST", 0x0111, 0x0120, nullptr);
    db.AddProcedure(zeta, "Init", 0x0121, 0x0130, nullptr);
    db.AddProcedure(zeta, "init", 0x0131, 0x0140, nullptr);        // equal ignoring case: after "Init"
    ModuleInfo* support = db.AddModule("X?C_STARTUP", "");         // run-time support, anywhere in the name
    db.AddProcedure(support, "startup", 0x0200, 0x0210, nullptr);  // its blocks stay hidden too
    db.AddProcedure(zeta, "?C_MUL", 0x0300, 0x0310, zeta);         // a library block announced with a parent
    db.AddModule("Alpha", "");
    db.AddScopeProcedure(db.ModuleAt(db.ModuleCount() - 1), "late");
    tree.ExpandProjectRoot();

    EXPECT_EQ(Dump(tree),
              "prog [2]\n"
              "  Alpha [1]\n"
              "    late [0]\n"
              "  LIBRARY [1]\n"
              "    ?C_MUL [0]\n"
              "    ?C_START [0]\n"
              "  zeta [1]\n"
              "    Init [0]\n"
              "    init [0]\n"
              "    run [0]\n");
    EXPECT_TRUE(tree.IsExpanded(tree.Root()));

    // A symbol with the procedure's name wins over the block's start; a
    // block that never got code shows nothing.
    db.AddSymbol(0x0125, "run", SK_PUBLIC, MS_CODE, zeta->index, nullptr, TypeRef{});
    db.AddSymbol(0x0105, "run", SK_LOCAL, MS_CODE, zeta->index, nullptr, TypeRef{});
    struct Case {
        const char* name;
        bool shows;
        uint32_t address;
    } cases[] = {
        {"run", true, 0x0105},   // the last record of that name
        {"Init", true, 0x0121},  // no symbol: the block's start
        {"late", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto target = tree.ActivationTarget(FindNode(tree.TopLevel(), c.name, ProjectNodeKind::Procedure), db);
        ASSERT_EQ(target.has_value(), c.shows);
        if (c.shows) {
            EXPECT_EQ(target->address, c.address);
            EXPECT_TRUE(target->select);
        }
    }
    db.SetProjectAnnouncer(nullptr);
}

// An item model inserts rows where the tree puts them.
TEST(ProjectModelAnnouncements, ObserverSeesEachInsertAtItsFinalRow)
{
    class Rows : public ProjectModelObserver {
    public:
        const ProjectNode* parent = nullptr;
        int row = -1;
        std::vector<std::string> log;
        void AboutToInsert(const ProjectNode* p, int r) override
        {
            parent = p;
            row = r;
        }
        void Inserted() override
        {
            const auto& list = parent ? parent->children : model->TopLevel();
            log.push_back(list.at(size_t(row))->text + "@" + std::to_string(row));
        }
        void AboutToClear() override { log.push_back("clear"); }
        void Cleared() override { log.push_back(model->TopLevel().empty() ? "empty" : "left"); }
        void ExpandedChanged(const ProjectNode* n) override { log.push_back("expand " + n->text); }
        ProjectModel* model = nullptr;
    } rows;
    ProjectModel tree;
    rows.model = &tree;
    tree.SetObserver(&rows);
    ModuleInfo b, a, c;
    b.name = "b";
    a.name = "a";
    c.name = "c";
    tree.AddProjectRoot("f");
    tree.AnnounceModule(&b);
    tree.AnnounceModule(&a);
    tree.AnnounceModule(&c);
    tree.ExpandProjectRoot();
    tree.ExpandProjectRoot();  // already expanded: no second notice
    tree.ClearProject();
    EXPECT_EQ(rows.log, (std::vector<std::string>{"f@0", "b@0", "a@0", "c@2", "expand f", "clear", "empty"}));
}

}  // namespace

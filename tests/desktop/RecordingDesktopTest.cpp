// Coverage and profile in the window on tests/fixtures/recording/coverage, an
// SDCC program whose check() is given only positive numbers: the negative
// side of its one decision never runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "app/RecordingLink.h"
#include "app/WindowRecording.h"
#include "framework/CommandIds.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "views/ListingView.h"
#include "views/ProfileWindow.h"
#include "views/ProjectWindow.h"

namespace {

// coverage.rst: line 9 "if (v < 0)" is mov a,dpl (0062) and jnb acc.7 (0064),
// which always jumps; line 10 "return 0" (0067, 006A) never runs; line 11
// (006C); line 17's loop test jnc (0086) goes both ways; line 19 (0088).
constexpr uint32_t kLine19 = 0x88;

class RecordingDesktop : public DesktopFixture {
protected:
    void SetUp() override
    {
        DesktopFixture::SetUp();
        if (HasFatalFailure())
            return;
        const QDir fixture(QStringLiteral(FIXTURE_DIR "/recording"));
        for (const QString& name : fixture.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(fixture.filePath(name), dir.filePath(name)));
        QFile source(dir.filePath("coverage.c"));
        ASSERT_TRUE(source.open(QIODevice::ReadWrite));
        ASSERT_TRUE(source.setFileTime(QFileInfo(dir.filePath("coverage.omf")).lastModified().addSecs(-60),
                                       QFileDevice::FileModificationTime));
    }
    CVARNOView* View() const { return session->ActiveView(); }
    void RunTo(uint32_t address)
    {
        ASSERT_EQ(Cpu()->SetCodePoint(address, CPF_BREAK, MS_CODE), 1);
        session->HandleCommand(CMD_RUN);
        ASSERT_TRUE(WaitStopped());
        ASSERT_EQ(Cpu()->GetPC(), address);
        ASSERT_EQ(Cpu()->ClearCodePoint(address, MS_CODE), 1);
    }
    bool Checked(int id) { return session->StateOf(id).value_or(CommandState{}).checked; }
    // The colour painted at the right edge of a row's first column.
    QColor StripColour(CVARNOView* view, int row)
    {
        view->scrollTo(view->model()->index(row, 0));
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        const QImage image = view->viewport()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        return image.pixelColor(QPoint(int((cell.right() - 2) * ratio), int(cell.center().y() * ratio)));
    }
};

TEST_F(RecordingDesktop, CoverageMarksInEveryListingMode)
{
    ASSERT_TRUE(Open("coverage.omf"));
    CVARNOView* view = View();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Mode(), VM_HLL);
    EXPECT_FALSE(Checked(CMD_VIEW_COVERAGE));
    EXPECT_EQ(view->CoverageOf(9 - 1), CM_NONE) << "nothing is marked before the user asks";

    session->HandleCommand(CMD_VIEW_COVERAGE);
    EXPECT_TRUE(Checked(CMD_VIEW_COVERAGE));
    EXPECT_TRUE(messages.empty()) << messages.front();
    // Switched on at the reset address: every line with code is not ran yet.
    EXPECT_EQ(view->CoverageOf(9 - 1), CM_NOT_RAN);

    RunTo(kLine19);
    struct Case {
        int line;
        int mark;
    };
    for (const Case& c : {Case{5, CM_NONE}, Case{9, CM_ONE_WAY}, Case{10, CM_NOT_RAN}, Case{11, CM_RAN},
                          Case{12, CM_RAN}, Case{17, CM_RAN}, Case{18, CM_RAN}, Case{19, CM_NOT_RAN}})
        EXPECT_EQ(view->CoverageOf(c.line - 1), c.mark) << "line " << c.line;
    EXPECT_EQ(StripColour(view, 9 - 1), QColor(240, 160, 0));
    EXPECT_EQ(StripColour(view, 10 - 1), QColor(220, 0, 0));
    EXPECT_EQ(StripColour(view, 11 - 1), QColor(0, 170, 0));
    EXPECT_EQ(StripColour(view, 5 - 1), view->Background());

    // ASM and MIX mark each instruction; MIX's source rows carry their line's.
    session->HandleCommand(CMD_VIEW_ASM);
    ASSERT_EQ(view->Mode(), VM_ASM);
    for (auto [address, mark] : {std::pair{0x62u, CM_RAN}, std::pair{0x64u, CM_ONE_WAY}, std::pair{0x67u, CM_NOT_RAN},
                                 std::pair{0x6Au, CM_NOT_RAN}, std::pair{0x86u, CM_RAN}}) {
        const int row = view->Rows().LocateAddress(address);
        ASSERT_GE(row, 0);
        ASSERT_EQ(view->Rows().At(row).address, address);
        EXPECT_EQ(view->CoverageOf(row), mark) << std::hex << address;
    }
    session->HandleCommand(CMD_VIEW_MIX);
    ASSERT_EQ(view->Mode(), VM_MIX);
    int sourceRows = 0;
    for (int row = 0; row < view->Rows().Count(); ++row) {
        const ListingRow& r = view->Rows().At(row);
        if (r.kind == LRK_DISASSEMBLY) {
            EXPECT_EQ(view->CoverageOf(row), session->Recording()->MarkOfAddress(r.address)) << r.text;
        } else if ((r.flags & LLF_SOURCE_ROW) && r.kind == LRK_CODE && r.address == 0x62) {
            ++sourceRows;
            EXPECT_EQ(view->CoverageOf(row), CM_ONE_WAY) << r.text;
        }
    }
    EXPECT_EQ(sourceRows, 1);

    // Off: the marks go and the run records nothing more.
    session->HandleCommand(CMD_VIEW_COVERAGE);
    EXPECT_FALSE(Checked(CMD_VIEW_COVERAGE));
    EXPECT_EQ(view->CoverageOf(view->Rows().LocateAddress(0x64)), CM_NONE);
    session->HandleCommand(CMD_VIEW_COVERAGE);
    EXPECT_EQ(session->Recording()->MarkOfAddress(kLine19), CM_NOT_RAN)
        << "what was recorded stays while recording is off";
}

// check() is called five times; main never returns, so its frame is open and
// counted up to the stop. The window sorts, and a double click shows check.
TEST_F(RecordingDesktop, ProfileWindowShowsTheFunctions)
{
    ASSERT_TRUE(Open("coverage.omf"));
    session->HandleCommand(CMD_PROFILE);
    EXPECT_TRUE(Checked(CMD_PROFILE));
    ProfileWindow* window = session->ProfileView();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->Model()->rowCount(), 0);

    RunTo(kLine19);
    ProfileModel* model = window->Model();
    int checkRow = -1, mainRow = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->Row(row).name == "check")
            checkRow = row;
        if (model->Row(row).name == "main")
            mainRow = row;
    }
    ASSERT_GE(checkRow, 0);
    ASSERT_GE(mainRow, 0);
    const ProfileRow check = model->Row(checkRow);
    const ProfileRow main = model->Row(mainRow);
    EXPECT_EQ(check.calls, 5u);
    EXPECT_EQ(check.start, 0x62u);
    // Each call: mov, jnb (1+2 cycles), mov dpl (2), ret (2); no callee.
    EXPECT_EQ(check.selfCycles, 5u * 7u);
    EXPECT_EQ(check.inclusiveCycles, check.selfCycles);
    EXPECT_EQ(main.inclusiveCycles, main.selfCycles + check.inclusiveCycles);
    EXPECT_NEAR(check.selfPercent, 100.0 * double(check.selfCycles) / double(session->Recording()->ProfileCycles()),
                1e-9);
    EXPECT_EQ(model->data(model->index(checkRow, ProfileModel::C_CALLS), Qt::DisplayRole).toString(),
              QStringLiteral("5"));

    // Sorting by the column clicked, either way.
    window->Table()->sortByColumn(ProfileModel::C_CALLS, Qt::DescendingOrder);
    for (int row = 1; row < model->rowCount(); ++row)
        EXPECT_GE(model->Row(row - 1).calls, model->Row(row).calls);
    window->Table()->sortByColumn(ProfileModel::C_FUNCTION, Qt::AscendingOrder);
    for (int row = 1; row < model->rowCount(); ++row)
        EXPECT_LE(model->Row(row - 1).name, model->Row(row).name);
    window->Table()->sortByColumn(ProfileModel::C_CYCLES, Qt::DescendingOrder);
    for (int row = 1; row < model->rowCount(); ++row)
        EXPECT_GE(model->Row(row - 1).inclusiveCycles, model->Row(row).inclusiveCycles);
    // The start-up code from the reset address jumps to main (no call): the
    // two hold every cycle between them.
    EXPECT_EQ(model->Row(0).start, 0u) << model->Row(0).name;
    EXPECT_EQ(model->Row(0).inclusiveCycles + main.inclusiveCycles, session->Recording()->ProfileCycles());

    for (int row = 0; row < model->rowCount(); ++row)
        if (model->Row(row).name == "check")
            window->Activate(row);
    CVARNOView* view = View();
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->SelectedRow(), 0);
    EXPECT_EQ(view->Rows().At(view->SelectedRow()).address, 0x62u);

    // The Analyser's measure point keeps measuring beside the profile: at
    // check's entry it is passed once per call, and the profile goes on
    // counting over the reset.
    session->HandleCommand(CMD_VIEW_HLL);
    session->TheSession().Document().measurePoint.measuringOn = true;
    session->CodePoints()->ToggleMeasurePoint(view->CodeRowAt(9 - 1));
    ASSERT_TRUE(session->TheSession().Document().measurePoint.Set());
    session->HandleCommand(CMD_RESET);
    RunTo(kLine19);
    EXPECT_GE(session->TheSession().Document().measurePoint.statistics.count, 4u);
    bool found = false;
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->Row(row).name == "check") {
            found = true;
            EXPECT_EQ(model->Row(row).calls, 10u);
        }
    EXPECT_TRUE(found);

    // Reset forgets the cycles; off stops recording and closes the window.
    window->findChild<QPushButton*>(QStringLiteral("profileReset"))->click();
    EXPECT_EQ(session->Recording()->ProfileCycles(), 0u);
    EXPECT_EQ(window->Total()->text(), QStringLiteral("0 cycles recorded"));
    session->HandleCommand(CMD_PROFILE);
    EXPECT_FALSE(Checked(CMD_PROFILE));
    EXPECT_EQ(session->ProfileView(), nullptr);
}

// The project tree adds each module's and function's share: check() has
// three lines of which "return 0" never ran; main's line 22 (its ret) never
// runs either.
TEST_F(RecordingDesktop, ProjectTreeShowsLineAndFunctionShares)
{
    ASSERT_TRUE(Open("coverage.omf"));
    ProjectItemModel& items = session->ProjectView()->Items();
    auto textOf = [&](ProjectNodeKind kind, const std::string& name) {
        std::vector<QModelIndex> open{QModelIndex()};
        while (!open.empty()) {
            const QModelIndex parent = open.back();
            open.pop_back();
            for (int row = 0; row < items.rowCount(parent); ++row) {
                const QModelIndex index = items.index(row, 0, parent);
                const ProjectNode* node = items.Node(index);
                if (node && node->kind == kind && node->text == name)
                    return items.data(index, Qt::DisplayRole).toString().toStdString();
                open.push_back(index);
            }
        }
        return std::string("(none)");
    };
    EXPECT_EQ(textOf(ProjectNodeKind::Procedure, "check"), "check");
    session->HandleCommand(CMD_VIEW_COVERAGE);
    EXPECT_EQ(textOf(ProjectNodeKind::Procedure, "check"), "check  lines 0% (0/4)");
    RunTo(kLine19);
    // check: lines 9, 10, 11 and 12 (its ret); main: 17, 18, 19, 20 and 22.
    EXPECT_EQ(textOf(ProjectNodeKind::Procedure, "check"), "check  lines 75% (3/4)");
    EXPECT_EQ(textOf(ProjectNodeKind::Procedure, "main"), "main  lines 40% (2/5)");
    EXPECT_EQ(textOf(ProjectNodeKind::Module, "coverage"), "coverage  lines 55% (5/9), functions 100% (2/2)");
    session->HandleCommand(CMD_VIEW_COVERAGE);
    EXPECT_EQ(textOf(ProjectNodeKind::Module, "coverage"), "coverage");

    EXPECT_EQ(CoverageShareText(CoverageShare{3, 2, 0, 0}, true), "lines 66% (2/3)") << "rounded down";
    EXPECT_EQ(CoverageShareText(CoverageShare{0, 0, 1, 0}, true), "");
}

// Closing the program ends recording: the next session runs at the plain
// speed and starts from nothing.
TEST_F(RecordingDesktop, ClosingEndsRecording)
{
    ASSERT_TRUE(Open("coverage.omf"));
    session->HandleCommand(CMD_VIEW_COVERAGE);
    session->HandleCommand(CMD_PROFILE);
    RunTo(kLine19);
    session->CloseDocument();
    EXPECT_EQ(session->Recording(), nullptr);
    EXPECT_EQ(session->ProfileView(), nullptr);
    ASSERT_TRUE(Open("coverage.omf"));
    EXPECT_FALSE(Checked(CMD_VIEW_COVERAGE));
    EXPECT_FALSE(Checked(CMD_PROFILE));
    RunTo(kLine19);
    RecordingLink link;
    ASSERT_TRUE(link.Bind(session->TheSession().Binding().LibraryPath()));
    RecordedData data{};
    if (link.Read(data)) {
        ASSERT_GT(data.size, 0x62u);
        EXPECT_EQ(data.executions[0x62], 0u);
    }
}

}  // namespace

// The window's source-level answers on tests/fixtures/sdcc/steps, an SDCC
// program with its debug file: the call stack of an interrupt routine that
// saves fourteen registers, and the HLL listing's marks on a for statement
// whose line has two address ranges.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>

#include "app/CallStackModel.h"
#include "app/CodePointCommands.h"
#include "debuginfo/DebugDatabase.h"
#include "framework/CommandIds.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "views/CallStackWindow.h"
#include "views/ListingView.h"
#include "views/MarkImages.h"

namespace {

class SourceLevelDesktop : public DesktopFixture {
protected:
    void SetUp() override
    {
        DesktopFixture::SetUp();
        if (HasFatalFailure())
            return;
        const QDir fixture(QStringLiteral(FIXTURE_DIR "/sdcc/steps"));
        for (const QString& name : fixture.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(fixture.filePath(name), dir.filePath(name)));
        // The source is older than the program, as after a build.
        QFile source(dir.filePath("steps.c"));
        ASSERT_TRUE(source.open(QIODevice::ReadWrite));
        ASSERT_TRUE(source.setFileTime(QFileInfo(dir.filePath("steps.omf")).lastModified().addSecs(-60),
                                       QFileDevice::FileModificationTime));
    }
    CVARNOView* View() const { return session->ActiveView(); }
    void RunToBreakpoint(uint32_t address)
    {
        ASSERT_EQ(Cpu()->SetCodePoint(address, CPF_BREAK, MS_CODE), 1);
        session->HandleCommand(CMD_RUN);
        ASSERT_TRUE(WaitStopped());
        ASSERT_EQ(Cpu()->GetPC(), address);
        ASSERT_EQ(Cpu()->ClearCodePoint(address, MS_CODE), 1);
    }
    QStringList StackTexts() const
    {
        QStringList texts;
        for (int i = 0; i < session->CallStack()->List()->count(); ++i)
            texts << session->CallStack()->List()->item(i)->text();
        return texts;
    }
};

// note_tick (006D, line 13) is called only by timer0_isr (lcall at 009D, line
// 19), which pushed fourteen registers first. The window shows the call and
// the interrupt entry, as bt and the debug adapter do, and none of the
// pushed pairs the plug-in reported.
TEST_F(SourceLevelDesktop, TheCallStackShowsOnlyRealFrames)
{
    ASSERT_TRUE(Open("steps.omf"));
    RunToBreakpoint(0x6D);
    CallStackWindow* stack = session->CallStack();
    ASSERT_NE(stack, nullptr);
    const CallStackModel& model = session->TheSession().CallStack();
    int pushed = 0;
    for (const CallStackLine& line : model.Lines())
        pushed += line.pushedFrame ? 1 : 0;
    EXPECT_GE(pushed, 6) << "the plug-in reports the routine's pushed pairs";

    const QStringList texts = StackTexts();
    ASSERT_EQ(texts.size(), 3) << texts.join('\n').toStdString();
    EXPECT_EQ(texts[0], QStringLiteral("Program Counter"));
    EXPECT_EQ(texts[1], QStringLiteral(" note_tick(..)  called from:  0x009D  timer0_isr, steps.c:19"));
    // As batch bt: #1 0x009D timer0_isr line=19, #2 0x013A main line=53
    // (the timer interrupts the wait for TI).
    EXPECT_EQ(texts[2], QStringLiteral(" timer0_isr(..)  interrupted at:  0x013A  main, steps.c:53"));
    const std::vector<StackFrame> frames = StackFrames(model, session->TheSession().Database(), Cpu()->GetPC(), false);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2].kind, FrameKind::Interrupt);

    // A double click still marks the caller's line.
    stack->Activate(1);
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->MarkedRow(), 19 - 1);
}

// The for statement of line 40 also starts at 010C (its increment): the
// program counter there is shown on line 40, not on the body's line 41.
TEST_F(SourceLevelDesktop, TheSecondRangeOfALineCarriesItsMarks)
{
    ASSERT_TRUE(Open("steps.omf"));
    RunToBreakpoint(0x10C);
    CVARNOView* view = View();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Mode(), VM_HLL);
    view->RefreshMarks();
    EXPECT_EQ(view->MarksOf(40 - 1).overlay, MI_PROGRAM_COUNTER);
    EXPECT_NE(view->MarksOf(41 - 1).overlay, MI_PROGRAM_COUNTER);
}

class NoDisplay : public CodePointDisplay {
public:
    void RedrawAddress(uint32_t) override {}
    void RefreshMemoryWindows() override {}
    bool AnalyserVisible() override { return false; }
    void UpdateAnalyserMeasure() override {}
    void UpdateAnalyserStimulation() override {}
};

// F9 on line 40 puts the breakpoint on both its ranges; the Breakpoints
// dialog names each by file and line, a point inside a line (an assembler
// view's) by its address. The margin shows the line numbers until hidden.
TEST_F(SourceLevelDesktop, LineBreakpointsAndLineNumbers)
{
    ASSERT_TRUE(Open("steps.omf"));
    CVARNOView* view = View();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Mode(), VM_HLL);
    view->SelectRow(40 - 1);
    QTest::keyClick(view, Qt::Key_F9);
    EXPECT_EQ(Cpu()->GetRawFlags(0xF3, MS_CODE), CPF_BREAK);
    EXPECT_EQ(Cpu()->GetRawFlags(0x10C, MS_CODE), CPF_BREAK);
    ASSERT_EQ(Cpu()->SetCodePoint(0xF7, CPF_BREAK, MS_CODE), 1);

    NoDisplay display;
    BreakpointsDialogModel dialog(*session->Document(), display);
    dialog.Open();
    std::vector<std::string> texts;
    for (const BreakpointRow& row : dialog.Rows())
        texts.push_back(row.text);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"main   , 0x00F7", "main   , steps.c:40", "main   , steps.c:40"}));

    QTest::keyClick(view, Qt::Key_F9);  // off again, on both
    EXPECT_EQ(Cpu()->GetRawFlags(0xF3, MS_CODE), 0);
    EXPECT_EQ(Cpu()->GetRawFlags(0x10C, MS_CODE), 0);

    const QAbstractItemModel* rows = view->model();
    EXPECT_EQ(rows->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Line"));
    EXPECT_EQ(rows->index(40 - 1, 1).data().toString(), QStringLiteral("40"));
    EXPECT_FALSE(view->header()->isSectionHidden(1));
    CVARNOView::SetLineNumbersShown(false);
    EXPECT_TRUE(view->header()->isSectionHidden(1));
    CVARNOView::SetLineNumbersShown(true);
    EXPECT_FALSE(view->header()->isSectionHidden(1));
}

}  // namespace

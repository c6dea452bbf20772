/*
 * Checks the trace viewer on a log that the processor writes while it executes the example, and on
 * a file that does not exist. The log goes to the current directory, so the fixture moves each
 * test into a temporary directory of its own and goes back afterwards. Further checks cover the
 * hatching, the context menu and the label inside a dock.
 */
#include <QAction>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QTextBlock>
#include <QTextEdit>

#include <filesystem>
#include <unistd.h>

#include "app/TraceLog.h"
#include "tests/views/ViewsTestSupport.h"
#include "views/TraceViewer.h"
#include "views/ViewIds.h"

namespace {

class TraceViewerTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char pattern[] = "/tmp/zemo-views-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override
    {
        // Tracing is switched off first, even if a test stopped early with it on. The process then
        // leaves the directory before it is deleted.
        cpu->SetTraceMode(0, 0, 0);
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir, previous;
};

TEST_F(TraceViewerTest, AsmTraceOf1500InstructionsShows1000NumberedLines)
{
    LoadExample();
    cpu->SetTraceMode(1, TRACE_INSTRUCTIONS, 0);
    ASSERT_TRUE(Run(1500));
    cpu->SetTraceMode(0, 0, 0);
    // Of 1500 instructions the file keeps 20000 bytes, which is 20 for each of the 1000 lines
    // shown below.
    ASSERT_EQ(std::filesystem::file_size(dir / kTraceFileName), 20000u);

    TraceViewer viewer(source, kTraceFileName);
    viewer.ReloadTrace();
    EXPECT_TRUE(viewer.isVisible());
    QTextDocument* doc = viewer.Text()->document();
    QStringList lines = doc->toPlainText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1000);
    // Numbering starts at 0, so the last of the 1000 lines is 999.
    for (int n : {0, 1, 500, 999})
        EXPECT_TRUE(lines[n].startsWith(QString::number(n) + '\t')) << lines[n].toStdString();
    EXPECT_TRUE(lines[0].contains("PSW=")) << lines[0].toStdString();

    // Number grey, address black, instruction blue.
    QTextBlock first = doc->firstBlock();
    QList<QColor> colors;
    // A fragment is a stretch of text in one format, so the list gives the colours in the order
    // they appear on the line.
    for (auto it = first.begin(); !it.atEnd(); ++it)
        colors << it.fragment().charFormat().foreground().color();
    ASSERT_GE(colors.size(), 4);
    EXPECT_EQ(colors[0], QColor(192, 192, 192));
    EXPECT_EQ(colors[1], QColor(0, 0, 0));
    EXPECT_EQ(colors[2], QColor(0, 0, 255));

    viewer.Clear();
    EXPECT_TRUE(viewer.Text()->document()->isEmpty());
    // Clear empties the view but leaves the file on disk.
    EXPECT_TRUE(std::filesystem::exists(dir / kTraceFileName));
}

TEST_F(TraceViewerTest, MissingFileSaysTheTraceIsEmptyAndTracingHatchesIt)
{
    LoadTyped();
    TraceViewer viewer(source, "no-such.log");
    viewer.show();
    viewer.ReloadTrace();
    // One grey line says that there is nothing to show, rather than a blank.
    const QString text = viewer.Text()->document()->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("The trace is empty"))) << text.toStdString();
    EXPECT_EQ(viewer.Text()->document()->blockCount(), 1);
    viewer.SetTracing(true);
    EXPECT_TRUE(viewer.Hatch()->isVisible());
    EXPECT_EQ(viewer.Hatch()->geometry(), viewer.rect());
    viewer.SetTracing(false);
    EXPECT_FALSE(viewer.Hatch()->isVisible());
    // The caller owns the menu; no event loop is needed, since it is built without being shown.
    std::unique_ptr<QMenu> menu(viewer.BuildContextMenu());
    QStringList names;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            names << a->objectName();
    EXPECT_EQ(names, (QStringList{"id32859", "id32860", "id32837", "id32838"}));
}

// The window's "Trace" label is shown only while its bar is docked.
TEST_F(TraceViewerTest, TheLabelGoesWhileTheBarFloats)
{
    LoadTyped();
    QMainWindow main;
    auto* dock = new QDockWidget(QStringLiteral("Trace"), &main);
    // Created without a parent: the dock takes it over in setWidget, and the main window deletes
    // the dock.
    auto* viewer = new TraceViewer(source, "no-such.log");
    dock->setWidget(viewer);
    main.addDockWidget(Qt::BottomDockWidgetArea, dock);
    main.show();
    QWidget* label = viewer->findChild<QWidget*>(IdName(ID_TRACE_LABEL));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    dock->setFloating(true);
    EXPECT_FALSE(label->isVisible());
    dock->setFloating(false);
    EXPECT_TRUE(label->isVisible());
}

}  // namespace

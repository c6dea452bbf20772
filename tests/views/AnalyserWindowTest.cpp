#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <dlfcn.h>

#include "app/Analyser.h"
#include "app/ProcessorBinding.h"
#include "app/SessionDocument.h"
#include "app/SessionState.h"
#include "app/TraceLog.h"
#include "tests/app/QuietFrame.h"
#include "views/AnalyserWindow.h"
#include "views/InPlaceEdit.h"

namespace {

class Host : public AnalyserHost {
public:
    apptest::RecordingMessages messages;
    int tracepointEdits = 0;
    AppMessages& Messages() override { return messages; }
    std::optional<std::string> ChooseStimulationFile() override { return std::nullopt; }
    void EditTracepoint() override { ++tracepointEdits; }
    void ReloadTraceViewer() override {}
};

class Sink : public CommandSink {
public:
    void InterpretCommand(const std::string&) override {}
};

class AnalyserWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(binding.LoadProcessorLibrary(COUNTER_PLUGIN_PATH));
        void* handle = dlopen(COUNTER_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        setCounter = reinterpret_cast<void (*)(uint32_t)>(dlsym(handle, "SetCounterForTest"));
        dlclose(handle);
        ASSERT_NE(setCounter, nullptr);
        source.whenStopped = [this]() -> std::optional<StoppedProcessor> {
            if (running)
                return std::nullopt;
            return doc.WhenStopped();
        };
        source.runInProgress = [this] { return running; };
        analyser.Create();
        analyser.SetVisible(true);
        window = std::make_unique<AnalyserWindow>(analyser, source);
        window->show();
    }
    void TearDown() override { analyser.Destroy(); }
    QLabel* Label(const char* name) { return window->findChild<QLabel*>(name); }
    QCheckBox* Box(const char* name) { return window->findChild<QCheckBox*>(name); }
    void TypeClock(const QString& text)
    {
        window->ClockField()->setFocus();
        window->ClockField()->selectAll();
        QTest::keyClicks(window->ClockField(), text);
        QTest::keyClick(window->ClockField(), Qt::Key_Return);
    }

    void (*setCounter)(uint32_t) = nullptr;
    // The plug-in's calls reach the document's database.
    ScopedExportedState exported;
    apptest::RecordingMessages messages;
    ProcessorBinding binding{messages};
    SessionPaths paths;
    apptest::QuietFrame frame;
    CVARNODoc doc{paths, binding, exported.Database(), frame};
    TraceLog trace{"/dev/null"};
    Host host;
    Sink sink;
    Analyser analyser{doc, trace, host, sink};
    DataSource source;
    bool running = false;
    std::unique_ptr<AnalyserWindow> window;
};

TEST_F(AnalyserWindowTest, RuntimeAtTheClockAndClockField)
{
    EXPECT_EQ(window->ClockField()->text(), "16");
    EXPECT_EQ(Label("id1041")->text(), "0");
    setCounter(160);
    window->Refresh();
    EXPECT_EQ(Label("id1041")->text(), "10.00us");
    EXPECT_TRUE(window->findChild<QPushButton*>("id1043")->isEnabled());
    setCounter(16000);
    window->Refresh();
    EXPECT_EQ(Label("id1041")->text(), "1.000ms");
    TypeClock("8");
    EXPECT_EQ(Label("id1041")->text(), "2.000ms");
    // A clock that does not parse leaves the clock as it was.
    TypeClock("fast");
    window->Refresh();
    EXPECT_EQ(Label("id1041")->text(), "2.000ms");
    EXPECT_EQ(analyser.Clock(), 8.0f);
    // Restored from the workspace.
    window->SetClockText("16");
    EXPECT_EQ(Label("id1041")->text(), "1.000ms");
    // During a run the counter is not read.
    running = true;
    setCounter(160);
    window->Refresh();
    EXPECT_EQ(Label("id1041")->text(), "1.000ms");
    running = false;
    window->findChild<QPushButton*>("id1043")->click();
    EXPECT_EQ(Label("id1041")->text(), "0");
    EXPECT_FALSE(window->findChild<QPushButton*>("id1043")->isEnabled());
}

TEST_F(AnalyserWindowTest, MeasurePointOnDisablesAutostartAndTraceNeedsATracepoint)
{
    Box("id1039")->click();
    EXPECT_TRUE(Box("id1039")->isChecked());
    Box("id1102")->click();
    EXPECT_FALSE(Box("id1039")->isChecked());
    EXPECT_FALSE(Box("id1039")->isEnabled());
    window->Refresh();  // the time display refreshes the measure text
    EXPECT_EQ(Label("id1103")->text(), "There is no measure point defined ! (F3 in code window)");
    Box("id1102")->click();
    EXPECT_TRUE(Box("id1039")->isEnabled());
    EXPECT_EQ(Label("id1103")->text(), "");

    auto* asmTrace = window->findChild<QRadioButton*>("id1094");
    auto* watchTrace = window->findChild<QRadioButton*>("id1095");
    EXPECT_TRUE(asmTrace->isChecked());
    EXPECT_FALSE(asmTrace->isEnabled());
    Box("id1044")->click();
    EXPECT_TRUE(asmTrace->isEnabled());
    EXPECT_TRUE(analyser.TraceEnabled());
    watchTrace->click();  // no tracepoint: the warning
    ASSERT_EQ(host.messages.shown.size(), 1u);
    EXPECT_EQ(host.messages.shown[0].text, "It's no tracepoint defined.(F4 in code window)!");
    EXPECT_EQ(host.messages.shown[0].caption, "TRACE-Enabled");
    Box("id1044")->click();
    EXPECT_FALSE(analyser.TraceEnabled());
    EXPECT_FALSE(asmTrace->isEnabled());
}

TEST_F(AnalyserWindowTest, DockAndHideMenu)
{
    QMainWindow main;
    auto* dock = new QDockWidget(QStringLiteral("Analyser"), &main);
    window->setParent(nullptr);
    dock->setWidget(window.release());
    main.addDockWidget(Qt::LeftDockWidgetArea, dock);
    main.show();
    auto* content = static_cast<AnalyserWindow*>(dock->widget());
    std::unique_ptr<QMenu> menu(content->BuildContextMenu());
    QAction* dockItem = menu->findChild<QAction*>("id61551");
    ASSERT_NE(dockItem, nullptr);
    EXPECT_TRUE(dockItem->isChecked());
    dockItem->trigger();
    EXPECT_FALSE(analyser.DockingEnabled());
    EXPECT_TRUE(dock->isFloating());
    EXPECT_EQ(dock->allowedAreas(), Qt::NoDockWidgetArea);
    menu->findChild<QAction*>("id61553")->trigger();
    EXPECT_TRUE(dock->isHidden());
    EXPECT_FALSE(analyser.Visible());
}

}  // namespace

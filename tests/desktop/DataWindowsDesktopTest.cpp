// The data windows in the debugger window on the bundled example: made by
// the window commands, refreshed after runs, and given back by the
// workspace where they were left.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

#include "app/ProfileFile.h"
#include "app/Session.h"
#include "debuginfo/DebugDatabase.h"
#include "expr/WatchList.h"
#include "framework/CommandIds.h"
#include "framework/DesktopSession.h"
#include "framework/MainFrame.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "views/MemoryModel.h"
#include "views/MemoryWindow.h"
#include "views/WatchWindow.h"

namespace {

class DataWindowsDesktopTest : public DesktopFixture {
protected:
    bool Open() { return DesktopFixture::Open("blink.omf"); }
    void Command(const std::string& text) { session->TheSession().InterpretCommand(text, nullptr); }
    QDockWidget* Dock(int id) { return frame->findChild<QDockWidget*>(QStringLiteral("id%1").arg(id)); }

    struct Place {
        Qt::DockWidgetArea area;
        bool floating;
        QRect geometry;
    };
    std::map<int, Place> Layout(std::initializer_list<int> ids)
    {
        std::map<int, Place> places;
        for (int id : ids) {
            QDockWidget* d = Dock(id);
            if (d != nullptr && !d->isHidden())
                places[id] = {frame->dockWidgetArea(d), d->isFloating(), d->isFloating() ? d->geometry() : QRect()};
        }
        return places;
    }
};

TEST_F(DataWindowsDesktopTest, WorkspaceGivesBackThreeDockedAndTwoFloatingWindows)
{
    ASSERT_TRUE(Open());
    Command("w.w");
    Command("w.r");
    Command("w.l");
    Command("w.m.s 0x30 /d ");
    Command("w.m.b 0x0 ");
    for (int id : {175, 171, 191, 193, 194})
        ASSERT_NE(Dock(id), nullptr) << id;
    frame->addDockWidget(Qt::LeftDockWidgetArea, Dock(175));
    Dock(175)->setFloating(false);
    frame->addDockWidget(Qt::RightDockWidgetArea, Dock(171));
    Dock(171)->setFloating(false);
    frame->addDockWidget(Qt::BottomDockWidgetArea, Dock(193));
    Dock(193)->setFloating(false);
    Dock(191)->setFloating(true);
    Dock(191)->setGeometry(100, 120, 300, 220);
    Dock(194)->setFloating(true);
    Dock(194)->setGeometry(350, 260, 360, 200);
    QApplication::processEvents();
    auto before = Layout({175, 171, 191, 193, 194});
    ASSERT_EQ(before.size(), 5u);

    session.reset();  // stores the workspace beside the program
    session = std::make_unique<DesktopSession>(*frame);
    ASSERT_TRUE(Open());
    QApplication::processEvents();
    auto after = Layout({175, 171, 191, 193, 194});
    ASSERT_EQ(after.size(), 5u);
    for (const auto& [id, place] : before) {
        EXPECT_EQ(after[id].area, place.area) << id;
        EXPECT_EQ(after[id].floating, place.floating) << id;
        EXPECT_EQ(after[id].geometry, place.geometry) << id;
    }
    auto* memory = qobject_cast<MemoryWindow*>(Dock(193)->widget());
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->Model().Format(), MWF_SHORT);
    EXPECT_EQ(memory->AddressText(), "0x30 /d");
}

TEST_F(DataWindowsDesktopTest, BrokenWindowSectionsOpenWithDefaultPlaces)
{
    ASSERT_TRUE(Open());
    Command("w.r");
    session.reset();
    // Damage the stored layout: a frame state that is none, bar sizes that
    // make no sense.
    const std::string wsp = dir.filePath("blink.wsp").toStdString();
    ProfileFile file(wsp);
    ProfileDocument doc = file.Load();
    doc.Set("CtrlBars-Summary", "FrameState", "garbage!!");
    doc.Set("Controlbar0", "FloatSizeX", "-99999");
    doc.Set("CtrlBars-Bar0", "MRUFloatXPos", "99999999");
    ASSERT_TRUE(file.Save(doc));
    session = std::make_unique<DesktopSession>(*frame);
    ASSERT_TRUE(Open());
    QApplication::processEvents();
    QDockWidget* registers = Dock(171);
    ASSERT_NE(registers, nullptr);
    EXPECT_TRUE(registers->isVisible());
    if (registers->isFloating()) {
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().intersects(registers->frameGeometry()));
    }
}

TEST_F(DataWindowsDesktopTest, TheStopRefreshesTheDataWindows)
{
    ASSERT_TRUE(Open());
    Command("w.w");
    Command("w.m.b 0x0 /d ");
    auto* watch = qobject_cast<WatchWindow*>(Dock(175)->widget());
    ASSERT_NE(watch, nullptr);
    WatchList& list = watch->View()->List();
    int ticks = list.AddWatchRow(*session->TheSession().Runs().WhenStopped(), "ticks", false, nullptr, nullptr, WF_HEX);
    std::string before = list.Row(ticks)->valueText;
    // A breakpoint just after the timer interrupt counted.
    DebugDatabase& db = session->TheSession().Document().Database();
    uint32_t address = 0;
    ASSERT_TRUE(db.LineToAddress(22, db.ModuleIndexByName("blink"), address));
    Cpu()->SetCodePoint(address, CPF_BREAK, MS_CODE);
    session->HandleCommand(CMD_RUN);
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(Cpu()->GetPC(), address);
    EXPECT_NE(list.Row(ticks)->valueText, before);
    EXPECT_TRUE(list.Row(ticks)->changed);
    EXPECT_TRUE(watch->View()->isEnabled());
    EXPECT_FALSE(watch->RefreshPending());
    auto* memory = qobject_cast<MemoryWindow*>(Dock(193)->widget());
    ASSERT_NE(memory, nullptr);
    EXPECT_FALSE(memory->RefreshPending());
}

}  // namespace

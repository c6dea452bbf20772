// The timer window: bars and numbers follow the registers, typed numbers are
// stored, and the pin buttons, the outside signal on T0 and T1, give one
// count per press in counter mode.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "tests/plugin_gui/WindowHost.h"

namespace {

using namespace periph;
using gui::WindowHost;

constexpr int kEditTl0 = 2100, kEditTh1 = 2103, kBarTl0 = 2108, kBarTh1 = 2112, kPinT0 = 2110;

QLineEdit* EditOf(QWidget* w, int id)
{
    return WindowHost::Find<QLineEdit>(w, id);
}

TEST(TimerWindow, Typing300IntoTl0Shows255AndStoresFfh)
{
    WindowHost host;
    CProcessor* p = testhost::FreshProcessor();
    QWidget* w = host.Open(226);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget()->windowTitle(), "Timer");
    QLineEdit* tl0 = EditOf(w, kEditTl0);
    tl0->selectAll();
    QTest::keyClicks(tl0, "300");
    EXPECT_EQ(tl0->text(), "255");
    EXPECT_EQ(Get(p, kTl0), 0xFF);
    EXPECT_EQ(WindowHost::Find<QProgressBar>(w, kBarTl0)->value(), 255);

    QLineEdit* th1 = EditOf(w, kEditTh1);
    th1->selectAll();
    QTest::keyClicks(th1, "7");
    EXPECT_EQ(Get(p, kTh1), 7);
    QTest::keyClicks(th1, "x-");
    EXPECT_EQ(th1->text(), "7") << "only digits";
}

TEST(TimerWindow, ACounterModePulseCountsOnce)
{
    WindowHost host;
    CProcessor* p = testhost::FreshProcessor();
    Load(p, 0, {0x80, 0xFE});  // SJMP $
    Set(p, kTmod, 0x05);       // timer 0: counter, mode 1
    Set(p, kTcon, 0x10);       // TR0
    QWidget* w = host.Open(226);
    auto* pin = WindowHost::Find<QPushButton>(w, kPinT0);
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->text(), "ext-Timer0");

    QTest::mouseClick(pin, Qt::LeftButton);
    EXPECT_TRUE(pin->isChecked());
    EXPECT_EQ(Get(p, kP3) & 0x10, 0x10) << "T0 pulled low from outside; P3 shows the latch";
    p->Execute();
    p->Execute();
    EXPECT_EQ(Get(p, kTl0), 1);
    WindowHost::Send(w, WMSG_REFRESH);
    EXPECT_TRUE(pin->isChecked()) << "the button shows the outside signal";
    QTest::mouseClick(pin, Qt::LeftButton);  // released
    p->Execute();
    EXPECT_EQ(Get(p, kTl0), 1);
    QTest::mouseClick(pin, Qt::LeftButton);
    p->Execute();
    EXPECT_EQ(Get(p, kTl0), 2);
}

TEST(TimerWindow, TheRunRefreshesTheWindowOnTheGuiThread)
{
    WindowHost host;
    CProcessor* p = testhost::FreshProcessor();
    Load(p, 0, {0x80, 0xFE});
    Set(p, kTmod, 0x10);  // timer 1 mode 1
    Set(p, kTcon, 0x40);
    QWidget* w = host.Open(226);
    auto* bar = WindowHost::Find<QProgressBar>(w, kBarTh1);
    ASSERT_EQ(bar->value(), 0);
    {
        gui::Run run(p, 0xFFFF, 20000);  // 40000 machine cycles: TH1 reaches 9CH
        ASSERT_TRUE(run.Finish());
    }
    // The last request may still be on its way.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() != 0; }));
    WindowHost::Send(w, WMSG_REFRESH);
    EXPECT_EQ(bar->value(), Get(p, kTh1));
    EXPECT_EQ(EditOf(w, kEditTh1)->text().toInt(), Get(p, kTh1));
}

TEST(TimerWindow, StoppedTimersDoNotMoveTheBars)
{
    WindowHost host;
    CProcessor* p = testhost::FreshProcessor();
    Load(p, 0, {0x80, 0xFE});
    Set(p, kTl0, 0x42);
    QWidget* w = host.Open(226);
    auto* bar = WindowHost::Find<QProgressBar>(w, kBarTl0);
    EXPECT_EQ(bar->value(), 0x42);
    Set(p, kTl0, 0x10);
    for (int i = 0; i < 100; ++i)
        p->Execute();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0x42) << "no refresh from execution";
    WindowHost::Send(w, WMSG_REFRESH);
    EXPECT_EQ(bar->value(), 0x10);
}

}  // namespace

namespace {

// Timer 2's registers follow in the window, and "ext-T2EX" is the falling
// edge on T2EX: with EXEN2 and CP/RL2 it captures TL2/TH2.
TEST(TimerWindow, Timer2RegistersAndItsTriggerPin)
{
    WindowHost host;
    CProcessor* p = testhost::FreshProcessor();
    Load(p, 0, {0x80, 0xFE});
    Set(p, 0xCC, 0x34);  // TL2
    Set(p, 0xCD, 0x12);  // TH2
    Set(p, 0xC8, 0x09);  // EXEN2, CP/RL2; TR2 below
    QWidget* w = host.Open(226);
    EXPECT_EQ(EditOf(w, 2116)->text(), "52");
    EXPECT_EQ(WindowHost::Find<QProgressBar>(w, 2115)->value(), 0x12);
    Set(p, 0xC8, 0x0D);  // TR2
    auto* t2ex = WindowHost::Find<QPushButton>(w, 2119);
    ASSERT_NE(t2ex, nullptr);
    EXPECT_EQ(t2ex->text(), "ext-T2EX");
    QTest::mouseClick(t2ex, Qt::LeftButton);
    p->Execute();  // sampled at its start, then two cycles counted
    EXPECT_EQ(Get(p, 0xCA), 0x34) << "RCAP2L";
    EXPECT_EQ(Get(p, 0xCB), 0x12) << "RCAP2H";
    EXPECT_EQ(Get(p, 0xCC), 0x36);
    EXPECT_EQ(Get(p, 0xC8), 0x4D) << "EXF2";
}

}  // namespace

// The interrupt window: its boxes edit IE and IP, its buttons raise requests
// that the program then takes, and the buttons follow the simulation.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "tests/plugin_gui/WindowHost.h"

namespace {

using namespace periph;
using gui::WindowHost;

constexpr int kExtInt0 = 2011, kTimer0Int = 2012, kTxInt = 2015, kRxInt = 2016;
constexpr int kGlobalEnable = 2005, kPriorityTimer0 = 2001, kEnableExt0 = 2010;

// LJMP 0030H; at 0003H and 000BH SJMP $; at 0030H SJMP $.
CProcessor* WaitingProgram()
{
    CProcessor* p = testhost::FreshProcessor();
    Load(p, 0x0000, {0x02, 0x00, 0x30, 0x80, 0xFE});
    Load(p, 0x000B, {0x80, 0xFE});
    Load(p, 0x0030, {0x80, 0xFE});
    p->Execute();
    return p;
}

QPushButton* Button(QWidget* w, int id)
{
    return WindowHost::Find<QPushButton>(w, id);
}

TEST(InterruptWindow, PressingExtInt0EntersTheRoutineAndTheButtonFollows)
{
    WindowHost host;
    CProcessor* p = WaitingProgram();
    Set(p, kIe, 0x81);    // EA, EX0
    Set(p, kTcon, 0x01);  // IT0: the entry clears IE0
    QWidget* w = host.Open(222);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), "id222");
    EXPECT_EQ(gui::UpdateState(222), 3);

    QPushButton* ext0 = Button(w, kExtInt0);
    ASSERT_NE(ext0, nullptr);
    EXPECT_EQ(ext0->text(), "ExtInt0");
    QTest::mouseClick(ext0, Qt::LeftButton);
    EXPECT_TRUE(ext0->isChecked());
    EXPECT_EQ(Get(p, kTcon) & 0x02, 0x02) << "IE0 set";
    EXPECT_FALSE(testhost::recorder().calls.empty()) << "UpdateAllWatches after the change";

    p->Execute();
    EXPECT_EQ(p->GetPC(), 0x0003u);
    EXPECT_EQ(Get(p, kTcon) & 0x02, 0) << "IE0 cleared on entry";
    WindowHost::Send(w, WMSG_REFRESH);
    EXPECT_FALSE(ext0->isChecked()) << "the request was taken";
}

TEST(InterruptWindow, ALevelTriggeredRequestKeepsTheButtonDown)
{
    WindowHost host;
    CProcessor* p = WaitingProgram();
    Set(p, kIe, 0x81);  // EA, EX0; IT0 = 0
    QWidget* w = host.Open(222);
    QTest::mouseClick(Button(w, kExtInt0), Qt::LeftButton);
    p->Execute();
    EXPECT_EQ(p->GetPC(), 0x0003u);
    EXPECT_EQ(Get(p, kTcon) & 0x02, 0x02) << "IE0 stays";
    gui::UpdateState(222);
    EXPECT_TRUE(Button(w, kExtInt0)->isChecked());
    QTest::mouseClick(Button(w, kExtInt0), Qt::LeftButton);  // released: the pin goes high
    EXPECT_EQ(Get(p, kTcon) & 0x02, 0);
}

TEST(InterruptWindow, ATimerOverflowShowsTheButtonPressedUntilTheRoutineIsEntered)
{
    WindowHost host;
    CProcessor* p = WaitingProgram();
    QWidget* w = host.Open(222);
    // TMOD = 01H, TH0:TL0 = FFFFH, TR0; the overflow comes with EA = 0.
    Set(p, kTmod, 0x01);
    Set(p, kTh0, 0xFF);
    Set(p, kTl0, 0xFF);
    Set(p, kTcon, 0x10);
    p->Execute();
    EXPECT_EQ(gui::UpdateState(222), 3);  // the host's command-state update
    EXPECT_TRUE(Button(w, kTimer0Int)->isChecked());
    Set(p, kIe, 0x82);
    p->Execute();
    EXPECT_EQ(p->GetPC(), 0x000Bu);
    gui::UpdateState(222);
    EXPECT_FALSE(Button(w, kTimer0Int)->isChecked());
}

TEST(InterruptWindow, BoxesEditOnlyTheirBitAndRefreshFollowsTheRegisters)
{
    WindowHost host;
    CProcessor* p = WaitingProgram();
    Set(p, kIe, 0x05);
    Set(p, kIp, 0x10);
    QWidget* w = host.Open(222);
    auto* global = WindowHost::Find<QCheckBox>(w, kGlobalEnable);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->text(), "  Interrupt Enable");
    EXPECT_TRUE(WindowHost::Find<QCheckBox>(w, kEnableExt0)->isChecked());
    EXPECT_TRUE(WindowHost::Find<QCheckBox>(w, 2004)->isChecked()) << "PS";

    global->click();
    EXPECT_EQ(Get(p, kIe), 0x85);
    global->click();
    EXPECT_EQ(Get(p, kIe), 0x05);
    WindowHost::Find<QCheckBox>(w, kPriorityTimer0)->click();
    EXPECT_EQ(Get(p, kIp), 0x12);

    Set(p, kIe, 0x88);
    Set(p, kIp, 0x00);
    WindowHost::Send(w, WMSG_REFRESH);
    EXPECT_TRUE(global->isChecked());
    EXPECT_TRUE(WindowHost::Find<QCheckBox>(w, 2007)->isChecked()) << "ET1";
    EXPECT_FALSE(WindowHost::Find<QCheckBox>(w, kEnableExt0)->isChecked());
    EXPECT_FALSE(WindowHost::Find<QCheckBox>(w, kPriorityTimer0)->isChecked());
}

TEST(InterruptWindow, HighPriorityBoxRaisesTheHighRequestAndReleasingWithdrawsIt)
{
    WindowHost host;
    CProcessor* p = WaitingProgram();
    QWidget* w = host.Open(222);
    WindowHost::Find<QCheckBox>(w, kPriorityTimer0)->click();  // PT0
    Button(w, kTimer0Int)->click();
    EXPECT_EQ(Get(p, kTcon) & 0x20, 0x20) << "TF0";
    EXPECT_EQ(TakenVectors(p), std::vector<uint32_t>{0x000B});

    gui::UpdateState(222);
    EXPECT_FALSE(Button(w, kTimer0Int)->isChecked()) << "taken";
    Button(w, kTimer0Int)->click();
    Button(w, kTimer0Int)->click();
    EXPECT_FALSE(Button(w, kTimer0Int)->isChecked());
    EXPECT_EQ(Get(p, kTcon) & 0x20, 0);
    EXPECT_TRUE(TakenVectors(p).empty()) << "released withdraws the request";
}

TEST(InterruptWindow, ReceiveNeedsRenAndSerialButtonsNeedTheirFlag)
{
    WindowHost host;
    CProcessor* p = WaitingProgram();
    QWidget* w = host.Open(222);
    QPushButton* rx = Button(w, kRxInt);
    rx->click();
    EXPECT_FALSE(rx->isChecked());
    EXPECT_EQ(Get(p, kScon), 0x00) << "REN = 0: nothing changes";

    Set(p, kScon, 0x10);
    rx->click();
    EXPECT_TRUE(rx->isChecked());
    EXPECT_EQ(Get(p, kScon), 0x11);
    // The program clears RI (CLR RI): the button follows the flag.
    Load(p, 0x0040, {0xC2, 0x98, 0x80, 0xFE});
    p->SetPC(0x0040);
    p->Execute();
    EXPECT_EQ(Get(p, kScon), 0x10);
    gui::UpdateState(222);
    EXPECT_FALSE(rx->isChecked());
    EXPECT_FALSE(Button(w, kTxInt)->isChecked());
}

TEST(InterruptWindow, TextsTipsAndPromptsInBothLanguages)
{
    WindowHost host;
    testhost::FreshProcessor();
    QWidget* w = host.Open(222);
    EXPECT_EQ(w->parentWidget()->windowTitle(), "Interrupts");
    EXPECT_EQ(Button(w, kExtInt0)->toolTip(), "Simulate external interrupt 0");
    const char* prompt = reinterpret_cast<const char*>(WindowHost::Send(w, WMSG_STATUS_PROMPT, kExtInt0));
    ASSERT_NE(prompt, nullptr);
    EXPECT_STREQ(prompt, "Requests external interrupt 0 and sets IE0");
    EXPECT_EQ(WindowHost::Send(w, WMSG_STATUS_PROMPT, 12345), 0);

    CProcessor* p = testhost::Processor();
    p->Init(1, 1);
    auto handle = reinterpret_cast<int (*)(const char*)>(testhost::PluginSymbol("HandleCommandLine"));
    ASSERT_EQ(handle("w.i"), 223);
    QWidget* german = host.Open(223);
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german->objectName(), "id223");
    EXPECT_EQ(german->findChild<QGroupBox*>()->title(), QString::fromUtf8("Priorit\xC3\xA4t-High    Enabled"));
    const QList<QLabel*> labels = german->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "Setze:"; }));
    EXPECT_EQ(Button(german, 2060)->text(), "ExtInt0");
    EXPECT_EQ(Button(german, 2073)->text(), "Serial-Rx-Int");
    EXPECT_EQ(Button(german, 2060)->toolTip(), "Externen Interrupt 0 simulieren");
    EXPECT_EQ(Button(german, kExtInt0), nullptr);
    testhost::FreshProcessor();
}

TEST(InterruptWindow, StateBeforeOpeningAndWhileHidden)
{
    WindowHost host;
    testhost::FreshProcessor();
    EXPECT_EQ(gui::UpdateState(226), 2);
    QWidget* w = host.Open(222);
    EXPECT_EQ(gui::UpdateState(222), 3);
    w->parentWidget()->parentWidget()->hide();  // the docking bar
    EXPECT_EQ(gui::UpdateState(222), 2);
}

TEST(PluginPictures, ToolbarPicturesOfTheMenuEntriesAreInTheLibrary)
{
    testhost::PluginHandle();  // loading the library registers its pictures
    for (unsigned bitmap : {223u, 229u, 239u}) {
        QPixmap picture(PluginBitmapPath(bitmap));
        EXPECT_FALSE(picture.isNull()) << bitmap;
        EXPECT_EQ(picture.size(), QSize(16, 16)) << bitmap;
    }
}

}  // namespace

namespace {

// Timer 2's row: PT2 and ET2 are IP.5 and IE.5; "Timer2-Int" sets TF2, the
// request of 002BH, which the routine (not the entry) clears.
TEST(InterruptWindow, Timer2HasItsRow)
{
    WindowHost host;
    CProcessor* p = WaitingProgram();
    Load(p, 0x002B, {0x80, 0xFE});
    QWidget* w = host.Open(222);
    auto* priority = WindowHost::Find<QCheckBox>(w, 2022);
    auto* enable = WindowHost::Find<QCheckBox>(w, 2023);
    QPushButton* simulate = Button(w, 2024);
    ASSERT_TRUE(priority && enable && simulate);
    EXPECT_EQ(simulate->text(), "Timer2-Int");
    QTest::mouseClick(priority, Qt::LeftButton);
    EXPECT_EQ(Get(p, kIp), 0x20);
    QTest::mouseClick(enable, Qt::LeftButton);
    QTest::mouseClick(WindowHost::Find<QCheckBox>(w, kGlobalEnable), Qt::LeftButton);
    EXPECT_EQ(Get(p, kIe), 0xA0);
    QTest::mouseClick(simulate, Qt::LeftButton);
    gui::UpdateState(222);
    EXPECT_TRUE(simulate->isChecked()) << "pending";
    p->Execute();
    EXPECT_EQ(p->GetPC(), 0x002Bu);
    EXPECT_EQ(Get(p, 0xC8), 0x80) << "TF2 stays through the entry";
    gui::UpdateState(222);
    EXPECT_TRUE(simulate->isChecked());
    QTest::mouseClick(simulate, Qt::LeftButton);  // released: TF2 cleared
    p->Execute();
    EXPECT_EQ(Get(p, 0xC8), 0x00);
    gui::UpdateState(222);
    EXPECT_FALSE(simulate->isChecked());
}

}  // namespace

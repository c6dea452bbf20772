// The terminal window: what the program sends appears in the text area,
// what the user types arrives in SBUF with RI, and the terminal listens to
// the line while it exists, shown or hidden.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "tests/plugin_gui/WindowHost.h"

namespace {

using namespace periph;
using gui::WindowHost;

constexpr int kEdit = 2021, kEcho = 2017, kHex = 2018, kClear = 2020;
constexpr uint32_t kDone = 0x0011;

// Sends the zero-terminated string at 0020H, waiting for TI after each byte:
//   MOV DPTR,#0020H / loop: CLR A / MOVC A,@A+DPTR / JZ done / MOV SBUF,A /
//   JNB TI,$ / CLR TI / INC DPTR / SJMP loop / done: SJMP $
CProcessor* Printer(const std::vector<uint8_t>& text)
{
    CProcessor* p = testhost::FreshProcessor();
    Load(p, 0x0000,
         {0x90, 0x00, 0x20, 0xE4, 0x93, 0x60, 0x0A, 0xF5, 0x99, 0x30, 0x99, 0xFD, 0xC2, 0x99, 0xA3, 0x80, 0xF2, 0x80,
          0xFE});
    std::vector<uint8_t> z = text;
    z.push_back(0);
    Load(p, 0x0020, z);
    return p;
}

QPlainTextEdit* Edit(QWidget* w)
{
    return WindowHost::Find<QPlainTextEdit>(w, kEdit);
}

bool Shows(QWidget* w, const QString& text)
{
    return QTest::qWaitFor([&] { return Edit(w)->toPlainText() == text; }, 5000);
}

TEST(TerminalWindow, AProgramThatPrintsHelloShowsItInTheTerminal)
{
    WindowHost host;
    CProcessor* p = Printer({'H', 'e', 'l', 'l', 'o'});
    QWidget* w = host.Open(220);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(gui::UpdateState(220), 3);
    gui::Run run(p, kDone);
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(p->GetPC(), kDone) << "every byte was completed with TI";
    EXPECT_TRUE(Shows(w, "Hello")) << Edit(w)->toPlainText().toStdString();
}

TEST(TerminalWindow, HexadecimalModeShowsEachByteAsTwoDigitsAndABlank)
{
    WindowHost host;
    CProcessor* p = Printer({0x0A, 0x41, 0xFF});
    QWidget* w = host.Open(220);
    WindowHost::Find<QCheckBox>(w, kHex)->click();
    gui::Run run(p, kDone);
    ASSERT_TRUE(run.Finish());
    EXPECT_TRUE(Shows(w, "0A 41 FF ")) << Edit(w)->toPlainText().toStdString();
}

TEST(TerminalWindow, LineEndsAndBackspaceShowAsOnATerminal)
{
    WindowHost host;
    CProcessor* p = Printer({'a', 'b', '\b', 'c', '\r', '\n', 'd', '\n', 'e', '\r', 'f', 0x07});
    QWidget* w = host.Open(220);
    gui::Run run(p, kDone);
    ASSERT_TRUE(run.Finish());
    EXPECT_TRUE(Shows(w, "ac\nd\ne\nf")) << Edit(w)->toPlainText().toStdString();
    WindowHost::Find<QPushButton>(w, kClear)->click();
    EXPECT_TRUE(Edit(w)->toPlainText().isEmpty());
}

// Keeps what it receives, from 40H on:
//   MOV SCON,#10H / MOV R0,#40H / loop: JNB RI,$ / MOV A,SBUF / MOV @R0,A /
//   INC R0 / CLR RI / SJMP loop
CProcessor* Receiver()
{
    CProcessor* p = testhost::FreshProcessor();
    Load(p, 0x0000, {0x75, 0x98, 0x10, 0x78, 0x40, 0x30, 0x98, 0xFD, 0xE5, 0x99, 0xF6, 0x08, 0xC2, 0x98, 0x80, 0xF5});
    p->Execute();
    p->Execute();
    return p;
}

// The bytes the program has received so far.
std::vector<uint8_t> Received(CProcessor* p)
{
    for (int i = 0; i < 200; ++i)
        p->Execute();
    std::vector<uint8_t> bytes;
    for (uint32_t a = 0x40; a < Get(p, 0x00); ++a)  // R0
        bytes.push_back(Get(p, a));
    return bytes;
}

TEST(TerminalWindow, TypedCharactersReachTheProgramWithRiAndAreEchoed)
{
    WindowHost host;
    CProcessor* p = Receiver();
    QWidget* w = host.Open(220);
    QTest::keyClicks(Edit(w), "A");
    EXPECT_EQ(Edit(w)->toPlainText(), "A");
    for (int i = 0; i < 6; ++i)
        p->Execute();  // JNB RI,$ until the frame is in: nine machine cycles in mode 0
    EXPECT_EQ(Get(p, kSbuf), 0x41);
    EXPECT_EQ(Get(p, kScon) & 0x01, 0x01) << "RI";

    WindowHost::Find<QCheckBox>(w, kEcho)->click();  // echo off
    QTest::keyClicks(Edit(w), "z\r");
    EXPECT_EQ(Edit(w)->toPlainText(), "A") << "no echo";
    EXPECT_EQ(Received(p), (std::vector<uint8_t>{'A', 'z', '\r'}));
}

TEST(TerminalWindow, HexadecimalInputSendsOneByteForTwoDigits)
{
    WindowHost host;
    CProcessor* p = Receiver();
    QWidget* w = host.Open(220);
    WindowHost::Find<QCheckBox>(w, kHex)->click();
    QTest::keyClicks(Edit(w), "3");
    QTest::keyClick(Edit(w), Qt::Key_Backspace);
    QTest::keyClicks(Edit(w), "4x");
    EXPECT_TRUE(Received(p).empty()) << "half a byte sends nothing; x is ignored";
    QTest::keyClicks(Edit(w), "1");
    EXPECT_EQ(Edit(w)->toPlainText(), "41") << "the cancelled digit is taken back";
    QTest::keyClicks(Edit(w), "fe");
    EXPECT_EQ(Received(p), (std::vector<uint8_t>{0x41, 0xFE}));
    EXPECT_EQ(Edit(w)->toPlainText(), "41FE") << "digits shown in upper case";
}

// The port's time does not wait for the terminal: hidden, it still takes
// the line and shows it when it is shown again.
TEST(TerminalWindow, HiddenWindowTakesTheLineAndShowsItWhenShownAgain)
{
    WindowHost host;
    CProcessor* p = Printer({'Q', 'R'});
    QWidget* w = host.Open(220);
    QWidget* bar = w->parentWidget()->parentWidget();
    bar->hide();
    EXPECT_EQ(gui::UpdateState(220), 2);
    gui::Run run(p, kDone);
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(p->GetPC(), kDone) << "every byte was completed with TI";
    bar->show();
    EXPECT_TRUE(Shows(w, "QR")) << Edit(w)->toPlainText().toStdString();
}

// The program's time does not depend on the terminal: the same program
// ends at the same cycle count twice over, with the terminal shown, hidden
// and not there at all.
TEST(TerminalWindow, TheRunTakesTheSameCyclesShownHiddenOrWithoutTerminal)
{
    const std::vector<uint8_t> text(200, 'x');
    auto cyclesAtTheEnd = [&](int terminal) {  // 0 none, 1 shown, 2 hidden
        WindowHost host;
        CProcessor* p = Printer(text);
        p->GetCycles(1);
        if (terminal != 0) {
            QWidget* w = host.Open(220);
            if (terminal == 2)
                w->parentWidget()->parentWidget()->hide();
        }
        gui::Run run(p, kDone);
        EXPECT_TRUE(run.Finish());
        EXPECT_EQ(p->GetPC(), kDone);
        return p->GetCycles(0);
    };
    const uint32_t alone = cyclesAtTheEnd(0);
    EXPECT_EQ(cyclesAtTheEnd(0), alone);
    EXPECT_EQ(cyclesAtTheEnd(1), alone);
    EXPECT_EQ(cyclesAtTheEnd(1), alone);
    EXPECT_EQ(cyclesAtTheEnd(2), alone);
    EXPECT_GE(alone, 200u * 10 * 12) << "a byte takes ten machine cycles in mode 0 at least";
}

TEST(TerminalWindow, ANewTerminalStartsWithAnEmptyLine)
{
    {
        WindowHost host;
        CProcessor* p = Printer({'Q'});
        QWidget* w = host.Open(220);
        w->parentWidget()->parentWidget()->hide();
        for (int i = 0; i < 5; ++i)
            p->Execute();  // Q is left waiting; the session ends
    }
    WindowHost host;
    CProcessor* p = Printer({'R'});
    QWidget* w = host.Open(220);
    gui::Run run(p, kDone);
    ASSERT_TRUE(run.Finish());
    EXPECT_TRUE(Shows(w, "R")) << Edit(w)->toPlainText().toStdString();
}

TEST(TerminalWindow, TheLabelShowsWhileDockedAndTheGermanTexts)
{
    WindowHost host;
    testhost::FreshProcessor();
    QWidget* w = host.Open(220);
    auto* label = WindowHost::Find<QLabel>(w, 3);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible()) << "docked";
    auto* bar = qobject_cast<QDockWidget*>(w->parentWidget()->parentWidget());
    bar->setFloating(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !label->isVisible(); }));
    EXPECT_EQ(bar->windowTitle(), "Terminal Simulation");
    QPalette colours = Edit(w)->palette();
    EXPECT_EQ(colours.color(QPalette::Base), QColor(0, 128, 128));
    EXPECT_EQ(colours.color(QPalette::Text), QColor(Qt::white));

    testhost::Processor()->Init(1, 1);
    QWidget* german = host.Open(221);
    EXPECT_EQ(WindowHost::Find<QCheckBox>(german, 2088)->text(), "lokales Echo");
    EXPECT_EQ(WindowHost::Find<QCheckBox>(german, 2097)->text(), QString::fromUtf8("Bin\xC3\xA4r String"));
    EXPECT_EQ(WindowHost::Find<QPushButton>(german, 40962)->text(), QString::fromUtf8("L\xC3\xB6schen"));
    EXPECT_NE(WindowHost::Find<QPlainTextEdit>(german, 40961), nullptr);
    EXPECT_EQ(WindowHost::Find<QLabel>(german, 3)->text(), "Terminal Simulation");
    testhost::FreshProcessor();
}

}  // namespace

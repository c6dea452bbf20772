// The memory-access breakpoint question: asked on the run thread, shown on
// the GUI thread while the run waits, and answered with "stop" when the run
// is ended for closing.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "tests/plugin_gui/WindowHost.h"

namespace {

using namespace periph;
using gui::WindowHost;

// MOV DPTR,#0010H; MOVX @DPTR,A; SJMP $ with a write breakpoint on XDATA 0010H.
CProcessor* WriteBreakpointProgram(int32_t language = 0)
{
    CProcessor* p = testhost::FreshProcessor();
    if (language != 0)
        p->Init(1, language);  // before loading: Init fills the memory
    Load(p, 0, {0x90, 0x00, 0x10, 0xF0, 0x80, 0xFE});
    Set(p, kAcc, 0x5A);
    p->SetCodePoint(0x10, CPF_WRITE, 'X');
    EXPECT_EQ(p->Execute(), 0);
    return p;
}

struct Answer {
    const char* button;
    int result;
    uint32_t pcAfter;
};

class AccessBreakDialogTest : public ::testing::TestWithParam<Answer> {
protected:
    void SetUp() override { testhost::UsePluginDialogs(true); }
    void TearDown() override
    {
        testhost::UsePluginDialogs(false);
        testhost::Processor()->ClearCodePoint(0x10, 'X');
    }
};

// What the dialog showed when it came up.
struct Shown {
    bool onGuiThread = false;
    QString name, caption, kind, address, programCounter, button;
};

Shown Inspect(QDialog* dialog)
{
    Shown s;
    s.onGuiThread = dialog->thread() == QApplication::instance()->thread();
    s.name = dialog->objectName();
    s.caption = dialog->windowTitle();
    s.kind = WindowHost::Find<QLabel>(dialog, 2105)->text();
    s.address = WindowHost::Find<QLabel>(dialog, 2106)->text();
    s.programCounter = WindowHost::Find<QLabel>(dialog, 2107)->text();
    return s;
}

TEST_P(AccessBreakDialogTest, ShowsTheThreeTextsOnTheGuiThreadAndEndsTheRunAsAnswered)
{
    WindowHost host;
    CProcessor* p = WriteBreakpointProgram();
    Shown shown;
    std::atomic<bool> waitedForAnswer{false};
    const int button = GetParam().result == 0 ? 1 : 2;
    gui::Run run(p, 0xFFFF, 1);
    gui::WhenDialogShown(&host.Main(), [&](QDialog* dialog) {
        shown = Inspect(dialog);
        waitedForAnswer = !run.Done();
        auto* b = WindowHost::Find<QPushButton>(dialog, button);
        shown.button = b->text();
        b->click();
    });
    ASSERT_TRUE(run.Finish());

    EXPECT_TRUE(shown.onGuiThread);
    EXPECT_TRUE(waitedForAnswer);
    EXPECT_EQ(shown.name, "id224");
    EXPECT_EQ(shown.caption, "Breakpoint on memory access");
    EXPECT_EQ(shown.kind, "XDATA-memory-write");
    EXPECT_EQ(shown.address, "0x0010");
    EXPECT_EQ(shown.programCounter, "0x0003");
    EXPECT_EQ(shown.button, GetParam().button);
    EXPECT_EQ(run.Result(), GetParam().result);
    // The write is done either way: the question comes after the instruction.
    EXPECT_EQ(p->GetPC(), GetParam().pcAfter);
    EXPECT_EQ(Get(p, 0x10, MS_XDATA), 0x5A);
}

INSTANTIATE_TEST_SUITE_P(Answers, AccessBreakDialogTest,
                         ::testing::Values(Answer{"Debug &Continue", 0, 0x0004}, Answer{"Debug &Stop", -1, 0x0004}));

TEST_F(AccessBreakDialogTest, EscapeStopsAndEnterContinues)
{
    WindowHost host;
    for (auto [key, expected] : {std::pair{Qt::Key_Escape, -1}, std::pair{Qt::Key_Return, 0}}) {
        CProcessor* p = WriteBreakpointProgram();
        gui::Run run(p, 0xFFFF, 1);
        gui::WhenDialogShown(&host.Main(), [key = key](QDialog* dialog) { QTest::keyClick(dialog, key); });
        ASSERT_TRUE(run.Finish());
        EXPECT_EQ(run.Result(), expected) << "key " << key;
    }
}

TEST_F(AccessBreakDialogTest, EndingTheRunForClosingAnswersAnOpenDialogWithStop)
{
    WindowHost host;
    auto answerWithStop =
        reinterpret_cast<AnswerQuestionsWithStopFn>(testhost::PluginSymbol(kAnswerQuestionsWithStopExport));
    ASSERT_NE(answerWithStop, nullptr);
    CProcessor* p = WriteBreakpointProgram();
    gui::Run run(p, 0xFFFF, 1);
    bool shown = false;
    // The host ends the run from inside the dialog's event loop.
    gui::WhenDialogShown(&host.Main(), [&](QDialog*) {
        shown = true;
        answerWithStop();
    });
    ASSERT_TRUE(run.Finish());
    EXPECT_TRUE(shown);
    EXPECT_EQ(run.Result(), -1);
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
}

// The GUI thread is busy ending the run (it waits for the run thread and
// serves no events): the question asked meanwhile is answered with stop and
// its dialog never appears.
TEST_F(AccessBreakDialogTest, EndingTheRunBeforeTheDialogIsShownStopsWithoutShowingIt)
{
    gui::WindowHost host;
    auto answerWithStop =
        reinterpret_cast<AnswerQuestionsWithStopFn>(testhost::PluginSymbol(kAnswerQuestionsWithStopExport));
    CProcessor* p = WriteBreakpointProgram();
    {
        gui::Run run(p, 0xFFFF, 1);
        while (!run.Done()) {
            answerWithStop();
            std::this_thread::yield();
        }
        EXPECT_EQ(run.Result(), -1);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A message of the run thread (here the stack overflow) is a box on the GUI
// thread too, and the run goes on only when it is closed.
TEST_F(AccessBreakDialogTest, MessagesOfTheRunThreadAreShownOnTheGuiThread)
{
    WindowHost host;
    CProcessor* p = testhost::FreshProcessor();
    Load(p, 0, {0xC0, 0xE0, 0x80, 0xFE});  // PUSH ACC; SJMP $
    Set(p, kSp, 0xFF);
    QString text;
    bool onGuiThread = false, waited = false;
    gui::Run run(p, 0xFFFF, 1);
    gui::WhenDialogShown(&host.Main(), [&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        text = box ? box->text() : QString();
        onGuiThread = dialog->thread() == QApplication::instance()->thread();
        waited = !run.Done();
        dialog->accept();
    });
    ASSERT_TRUE(run.Finish());
    EXPECT_TRUE(onGuiThread);
    EXPECT_TRUE(waited);
    EXPECT_TRUE(text.contains(QStringLiteral("tack"))) << text.toStdString();
    EXPECT_EQ(run.Result(), -1);
}

TEST_F(AccessBreakDialogTest, GermanTexts)
{
    WindowHost host;
    CProcessor* p = WriteBreakpointProgram(1);
    Shown shown;
    QString continueText;
    bool germanLabel = false;
    gui::Run run(p, 0xFFFF, 1);
    gui::WhenDialogShown(&host.Main(), [&](QDialog* dialog) {
        shown = Inspect(dialog);
        continueText = WindowHost::Find<QPushButton>(dialog, 1)->text();
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        germanLabel = std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
            return l->text() == QString::fromUtf8("bei Programmz\xC3\xA4hlerstand: ");
        });
        dialog->reject();
    });
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(shown.name, "id225");
    EXPECT_EQ(shown.caption, "Breakpunkt auf Speicherzugriff");
    EXPECT_EQ(shown.kind, "XDATA-Speicher-Schreib");
    EXPECT_EQ(continueText, "Debug &Fortsetzen");
    EXPECT_TRUE(germanLabel);
    EXPECT_EQ(run.Result(), -1);
    testhost::FreshProcessor();
}

}  // namespace

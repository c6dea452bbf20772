// With a Qt application and its main window, the plug-in's questions are
// asked in a box on the GUI thread, also when the run thread asks them; the
// run thread waits for the answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <thread>

#include "TestHost.h"

namespace {

using MessageHook = int (*)(const char*, const char*, int);

struct Answer {
    const char* button;
    int32_t result;
};

class PluginMessageGui : public ::testing::TestWithParam<Answer> {};

TEST_P(PluginMessageGui, QuestionFromTheRunThreadIsAnsweredOnTheGuiThread)
{
    int argc = 1;
    char name[] = "plugin_gui_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QMainWindow window;
    window.show();

    CProcessor* p = testhost::FreshProcessor();
    // No hook: the plug-in must find the application itself.
    reinterpret_cast<void (*)(MessageHook)>(testhost::PluginSymbol("CtrlCoreSetMessageHook"))(nullptr);

    // MOV DPTR,#0010H; MOVX @DPTR,A with a write breakpoint on XDATA 0010H.
    const uint8_t program[] = {0x90, 0x00, 0x10, 0xF0};
    ASSERT_EQ(p->LoadCode(0, program, sizeof program, 'C'), 1);
    p->SetCodePoint(0x10, CPF_WRITE, 'X');
    ASSERT_EQ(p->Execute(), 0);

    std::atomic<int32_t> result{99};
    std::atomic<bool> done{false};
    std::thread run([&] {
        result = p->Execute();
        done = true;
    });

    QString shownText;
    bool onGuiThread = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (done) {
            app.quit();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        onGuiThread = box->thread() == app.thread();
        shownText = box->windowTitle() + "|" + box->text();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == GetParam().button)
                b->click();
    });
    answer.start(10);
    QTimer::singleShot(10000, &app, &QApplication::quit);  // never hang the suite
    app.exec();
    run.join();

    EXPECT_TRUE(onGuiThread);
    EXPECT_TRUE(shownText.startsWith("XDATA-memory-write|0x0010")) << shownText.toStdString();
    EXPECT_EQ(result.load(), GetParam().result);
    p->ClearCodePoint(0x10, 'X');
}

INSTANTIATE_TEST_SUITE_P(Answers, PluginMessageGui,
                         ::testing::Values(Answer{"Debug &Continue", 0}, Answer{"Debug &Stop", -1}));

}  // namespace

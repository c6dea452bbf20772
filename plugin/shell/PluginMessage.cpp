// The plug-in's ways to tell the user something or ask: a modal box or the
// memory-access dialog when a Qt application with a main window runs,
// otherwise a line on stderr. Tests and other embedders may install a hook
// that answers instead.
//
// The run thread asks most of the questions. Dialogs belong to the GUI
// thread: the question is shown there while the run thread waits for the
// answer, and whoever ends the run (closing the session or the program)
// answers the waiting questions with "stop", so no run is left waiting for a
// GUI thread that will not come back.
#include <cstdio>
#include <string>

#include "shell/PluginCore.h"

#if defined(CTRLCORE_WITH_QT)
#include "common/PluginWindows.h"
#include "shell/AccessBreakDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#endif

using MessageHook = int (*)(const char* caption, const char* text, int kind);

namespace {

std::atomic<MessageHook> gHook{nullptr};

#if defined(CTRLCORE_WITH_QT)
constexpr int kNoWindow = -2;
constexpr int kStop = -1;

QWidget* MainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QMainWindow") && w->isVisible())
            return w;
    return nullptr;
}

// A question the run thread waits for.
struct WaitingQuestion {
    std::mutex mutex;
    std::condition_variable answeredSignal;
    bool answered = false;
    int answer = kStop;
    QPointer<QDialog> dialog;  // GUI thread only: the dialog while it is shown

    bool Answered()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return answered;
    }
    // The first answer counts.
    void Answer(int value)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (answered)
                return;
            answered = true;
            answer = value;
        }
        answeredSignal.notify_all();
    }
    int Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        answeredSignal.wait(lock, [this] { return answered; });
        return answer;
    }
};

std::mutex gWaitingMutex;
std::vector<std::shared_ptr<WaitingQuestion>> gWaiting;

// Makes the dialog; returns the answer for the dialog's exec() result.
using DialogMaker = std::function<QDialog*(QWidget* parent)>;
using AnswerOf = int (*)(int execResult);

int ShowDialog(const DialogMaker& make, AnswerOf answerOf, WaitingQuestion* waiting)
{
    QWidget* parent = MainWindow();
    if (!parent)
        return kNoWindow;
    QPointer<QDialog> dialog = make(parent);
    if (waiting)
        waiting->dialog = dialog;
    const int result = dialog->exec();
    // The dialog may have gone with its parent while it was shown.
    delete dialog.data();
    return answerOf(result);
}

void AnswerAllWithStop()
{
    std::vector<std::shared_ptr<WaitingQuestion>> waiting;
    {
        std::lock_guard<std::mutex> lock(gWaitingMutex);
        waiting = gWaiting;
    }
    for (const auto& q : waiting) {
        q->Answer(kStop);
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            if (q->dialog)
                q->dialog->reject();
        } else {
            QMetaObject::invokeMethod(
                qApp,
                [q] {
                    if (q->dialog)
                        q->dialog->reject();
                },
                Qt::QueuedConnection);
        }
    }
}

// Shows the dialog on the GUI thread, also when another thread asks, and
// gives the answer; kNoWindow when there is no main window to show it over.
int AskOnGuiThread(DialogMaker make, AnswerOf answerOf)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return kNoWindow;
    if (QThread::currentThread() == app->thread())
        return ShowDialog(make, answerOf, nullptr);

    static std::once_flag quitHook;
    std::call_once(quitHook, [app] { QObject::connect(app, &QCoreApplication::aboutToQuit, app, &AnswerAllWithStop); });

    auto waiting = std::make_shared<WaitingQuestion>();
    {
        std::lock_guard<std::mutex> lock(gWaitingMutex);
        gWaiting.push_back(waiting);
    }
    QMetaObject::invokeMethod(
        app,
        [waiting, make = std::move(make), answerOf] {
            // Answered already when the run was ended before the GUI got here.
            if (!waiting->Answered())
                waiting->Answer(ShowDialog(make, answerOf, waiting.get()));
        },
        Qt::QueuedConnection);
    const int answer = waiting->Wait();
    {
        std::lock_guard<std::mutex> lock(gWaitingMutex);
        std::erase(gWaiting, waiting);
    }
    return answer;
}

int AnswerOfMessageBox(int)
{
    return 0;
}
#endif

}  // namespace

extern "C" __attribute__((visibility("default"))) void CtrlCoreSetMessageHook(MessageHook hook)
{
    gHook.store(hook);
}

extern "C" __attribute__((visibility("default"))) void CtrlCoreAnswerQuestionsWithStop()
{
#if defined(CTRLCORE_WITH_QT)
    AnswerAllWithStop();
#endif
}

int PluginMessage(const char* caption, const char* text, int kind)
{
    if (MessageHook hook = gHook.load())
        return hook(caption, text, kind);
#if defined(CTRLCORE_WITH_QT)
    const QString title = QString::fromUtf8(caption ? caption : "");
    const QString body = QString::fromUtf8(text ? text : "");
    const int answer = AskOnGuiThread(
        [title, body, kind](QWidget* parent) -> QDialog* {
            auto* box = new QMessageBox(kind == 1 ? QMessageBox::Critical : QMessageBox::Information, title, body,
                                        QMessageBox::Ok, parent);
            return box;
        },
        &AnswerOfMessageBox);
    if (answer != kNoWindow)
        return answer;
#endif
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return 0;
}

int PluginAccessQuestion(const char* label, const char* address, const char* programCounter)
{
    if (MessageHook hook = gHook.load()) {
        const std::string text = std::string(address) + "\n" + programCounter;
        return hook(label, text.c_str(), 2);
    }
#if defined(CTRLCORE_WITH_QT)
    const QString kind = QString::fromUtf8(label), where = QString::fromUtf8(address),
                  pc = QString::fromUtf8(programCounter);
    const int32_t language = gCore.language;
    const int answer = AskOnGuiThread(
        [=](QWidget* parent) -> QDialog* { return new AccessBreakDialog(language, kind, where, pc, parent); },
        &AccessBreakDialog::AnswerOf);
    if (answer != kNoWindow)
        return answer;
#endif
    std::fprintf(stderr, "%s: %s at %s\n", label, address, programCounter);
    // Without anyone to ask, the run stops.
    return -1;
}

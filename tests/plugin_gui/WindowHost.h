// Opens the plug-in's windows the way the host does: a main window, a
// docking bar with an empty container, and HandleExtraWndCmd to fill it.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "common/PluginWindows.h"
#include "tests/plugin/PeripheralSupport.h"

namespace gui {

using HandleExtraWndCmdFn = void* (*)(int, void*, void*);
using HandleExtraWndUpdateCmdFn = int (*)(int);

inline int UpdateState(int identifier)
{
    return reinterpret_cast<HandleExtraWndUpdateCmdFn>(testhost::PluginSymbol("HandleExtraWndUpdateCmd"))(identifier);
}

class WindowHost {
public:
    WindowHost()
    {
        main_.resize(900, 600);
        main_.show();
    }
    // A refresh the plug-in queued for these windows is delivered while they
    // are there, never to the windows of the next test.
    ~WindowHost() { QCoreApplication::sendPostedEvents(); }

    // The window of `identifier` in a new docking bar, shown.
    QWidget* Open(int identifier)
    {
        auto* dock = new QDockWidget(&main_);
        auto* container = new QWidget(dock);
        dock->setWidget(container);
        main_.addDockWidget(Qt::RightDockWidgetArea, dock);
        auto open = reinterpret_cast<HandleExtraWndCmdFn>(testhost::PluginSymbol("HandleExtraWndCmd"));
        auto* window = static_cast<QWidget*>(open(identifier, nullptr, container));
        dock->show();
        docks_.push_back(dock);
        return window;
    }

    QMainWindow& Main() { return main_; }

    template <typename W = QWidget> static W* Find(QWidget* window, int identifier)
    {
        return window->findChild<W*>(QStringLiteral("id%1").arg(identifier));
    }

    static intptr_t Send(QWidget* window, int number, intptr_t wParam = 0)
    {
        WindowMessageEvent message(number, wParam);
        QCoreApplication::sendEvent(window, &message);
        return message.result;
    }

private:
    QMainWindow main_;
    std::vector<QDockWidget*> docks_;
};

// Runs Execute on a thread of its own, as the host's run does, until the
// program counter reaches `until`, `limit` steps were taken or the test
// gives up waiting.
class Run {
public:
    Run(CProcessor* p, uint32_t until, int64_t limit = INT64_MAX)
        : thread_([this, p, until, limit] {
              for (int64_t i = 0; i < limit && p->GetPC() != until && !stop_; ++i) {
                  result_ = p->Execute();
                  if (result_ == -1)
                      break;
              }
              done_ = true;
          })
    {
    }
    // A test that failed early must not hang on a question left open.
    ~Run()
    {
        auto answerWithStop =
            reinterpret_cast<AnswerQuestionsWithStopFn>(testhost::PluginSymbol(kAnswerQuestionsWithStopExport));
        stop_ = true;
        while (!done_) {
            answerWithStop();
            std::this_thread::yield();
        }
        thread_.join();
    }
    bool Done() const { return done_; }
    int Result() const { return result_; }
    // Keeps the GUI thread serving until the run has ended.
    bool Finish(int timeoutMs = 20000)
    {
        const bool ended = QTest::qWaitFor([this] { return done_.load(); }, timeoutMs);
        stop_ = true;
        return ended;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::atomic<int> result_{0};
    std::thread thread_;
};

// Acts on the plug-in's modal dialog once it is shown. The dialog runs its
// own event loop, so the test reaches it from a timer inside that loop; the
// timer ends with `owner` at the latest.
template <typename Act> void WhenDialogShown(QObject* owner, Act act)
{
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start(5);
}

}  // namespace gui

#include "shell/WindowSet.h"

#include <QApplication>
#include <QPointer>

#include "shell/InterruptWindow.h"
#include "shell/ShellTexts.h"
#include "shell/TerminalWindow.h"
#include "shell/TimerWindow.h"

namespace {

struct WindowSet {
    QPointer<InterruptWindow> interrupts;
    QPointer<TimerWindow> timer;
    QPointer<TerminalWindow> terminal;

    // Unloading the library ends the windows that are still there: their
    // code goes with it, and the terminal's thread must not outlive it.
    ~WindowSet()
    {
        if (terminal)
            terminal->StopDisplayThread();
        if (!QCoreApplication::instance())
            return;
        delete interrupts.data();
        delete timer.data();
        delete terminal.data();
    }
};

WindowSet& Set()
{
    static WindowSet set;
    return set;
}

template <typename W> W* Replace(QPointer<W>& slot, int identifier, QWidget* container)
{
    delete slot.data();
    slot = new W(identifier, container);
    // Shown with its container, also when the host has shown that already.
    slot->show();
    return slot.data();
}

}  // namespace

namespace windows {

QWidget* Open(int identifier, QWidget* container)
{
    if (!container || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    WindowSet& set = Set();
    switch (identifier) {
    case wnd::kInterruptsEnglish:
    case wnd::kInterruptsGerman: return Replace(set.interrupts, identifier, container);
    case wnd::kTerminalEnglish:
    case wnd::kTerminalGerman: return Replace(set.terminal, identifier, container);
    case wnd::kTimer: return Replace(set.timer, identifier, container);
    default: return nullptr;
    }
}

int UpdateState(int identifier)
{
    WindowSet& set = Set();
    switch (identifier) {
    case wnd::kInterruptsEnglish:
    case wnd::kInterruptsGerman:
        if (!set.interrupts || !set.interrupts->isVisible())
            return 2;
        set.interrupts->UpdateButtons();
        return 3;
    case wnd::kTerminalEnglish:
    case wnd::kTerminalGerman:
        if (!set.terminal)
            return 2;
        return set.terminal->isVisible() ? 3 : 2;
    case wnd::kTimer: return set.timer && set.timer->isVisible() ? 3 : 2;
    default: return 2;
    }
}

InterruptWindow* Interrupts()
{
    return Set().interrupts.data();
}

TimerWindow* Timer()
{
    return Set().timer.data();
}

TerminalWindow* Terminal()
{
    return Set().terminal.data();
}

}  // namespace windows

// How the host's Qt main window and a processor plug-in's own windows meet.
// Only the Qt halves of the two deliverables include this header; the
// processor interface itself stays free of Qt.
//
// Windows. The host creates an empty container widget for each plug-in
// window (the content of a docking bar) and hands it to
// HandleExtraWndCmd(identifier, nullptr, container). The plug-in fills the
// container with its window (a child widget that fills it) and returns that
// window as a QWidget*, or null for an identifier it has no window for. The
// container owns the window from then on: destroying the container destroys
// the window. The plug-in gives the container its title.
//
// Messages. The host talks to a returned window by sending it a
// WindowMessageEvent on the GUI thread (QCoreApplication::sendEvent) and
// reading `result` afterwards. The event carries any message number, so the host's
// own windows may use it for theirs.
//
// Pictures. The toolbar pictures named by InsertProcMenuItem are Qt
// resources inside the plug-in, at PluginBitmapPath(bitmap).
#pragma once

#include <QEvent>
#include <QString>

#include <cstdint>

enum WindowMessageNumber : int {
    WMSG_REFRESH = 0x430,        // main window -> each plug-in window: 0, 0; result 0
    WMSG_STATUS_PROMPT = 0x431,  // main window -> plug-in window: command id, 0;
                                 // result a const char* (UTF-8) or 0, valid until the
                                 // next message to that window
    WMSG_SERIAL_SHOWN = 0x432,   // terminal -> interrupt window: 0, 0; result 0
};

// One event type for the window messages of both deliverables, with a fixed
// number: a type registered at run time would differ between the host and a
// plug-in with its own copy of the registration.
class WindowMessageEvent : public QEvent {
public:
    static QEvent::Type EventType() { return QEvent::Type(QEvent::User + 0x51); }

    explicit WindowMessageEvent(int message, intptr_t wParam = 0, intptr_t lParam = 0)
        : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam)
    {
    }

    const int message;
    const intptr_t wParam;
    const intptr_t lParam;
    intptr_t result = 0;
};

inline QString PluginBitmapPath(unsigned bitmap)
{
    return QStringLiteral(":/plugin/bitmaps/%1").arg(bitmap);
}

// Optional plug-in export, looked up by name: answers every question the run
// thread is waiting for (memory-access breakpoint, message box) with "stop"
// and closes its dialog. The host calls it while it ends a run for closing,
// on the GUI thread, as often as it likes.
inline constexpr const char* kAnswerQuestionsWithStopExport = "CtrlCoreAnswerQuestionsWithStop";
using AnswerQuestionsWithStopFn = void (*)();

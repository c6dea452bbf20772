// The plug-in's one way to tell the user something: a modal box when a Qt
// application with a main window runs, otherwise a line on stderr. Tests and
// other embedders may install a hook that answers instead.
#include <cstdio>

#include "core/ControllerCore.h"

#if defined(CTRLCORE_WITH_QT)
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <QWidget>
#endif

using MessageHook = int (*)(const char* caption, const char* text, int kind);

namespace {

std::atomic<MessageHook> gHook{nullptr};

#if defined(CTRLCORE_WITH_QT)
QWidget* MainWindow()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QMainWindow") && w->isVisible())
            return w;
    return nullptr;
}

int ShowBox(QWidget* parent, const char* caption, const char* text, int kind)
{
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromUtf8(caption));
    box.setText(QString::fromUtf8(text));
    if (kind == 2) {
        box.setIcon(QMessageBox::Question);
        QPushButton* cont = box.addButton(QObject::tr("Debug &Continue"), QMessageBox::AcceptRole);
        box.addButton(QObject::tr("Debug &Stop"), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == cont ? 0 : -1;
    }
    box.setIcon(kind == 1 ? QMessageBox::Critical : QMessageBox::Information);
    box.exec();
    return 0;
}
#endif

}  // namespace

extern "C" __attribute__((visibility("default"))) void CtrlCoreSetMessageHook(MessageHook hook)
{
    gHook.store(hook);
}

int PluginMessage(const char* caption, const char* text, int kind)
{
    if (MessageHook hook = gHook.load())
        return hook(caption, text, kind);
#if defined(CTRLCORE_WITH_QT)
    // Boxes belong to the GUI thread: from any other thread the box is shown
    // there while the caller waits for the answer.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        constexpr int kNoWindow = -2;
        int answer = kNoWindow;
        auto show = [&] {
            if (QWidget* parent = MainWindow())
                answer = ShowBox(parent, caption, text, kind);
        };
        if (QThread::currentThread() == app->thread())
            show();
        else
            QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
        if (answer != kNoWindow)
            return answer;
    }
#endif
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    // Without anyone to ask, a question is answered with "stop".
    return kind == 2 ? -1 : 0;
}

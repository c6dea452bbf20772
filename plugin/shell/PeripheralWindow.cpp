#include "shell/PeripheralWindow.h"

#include <QDockWidget>
#include <QVBoxLayout>

#include "common/PluginWindows.h"
#include "shell/PluginCore.h"
#include "shell/ShellTexts.h"

PeripheralWindow::PeripheralWindow(int identifier, QWidget* container, const QString& title)
    : QWidget(container), language_(gCore.language), identifier_(identifier), container_(container)
{
    setObjectName(QStringLiteral("id%1").arg(identifier));
    if (auto* dock = qobject_cast<QDockWidget*>(container)) {
        dock->setWidget(this);
    } else {
        QLayout* layout = container->layout();
        if (!layout) {
            layout = new QVBoxLayout(container);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(this);
    }
    container->setWindowTitle(title);
    // The host may hand over the content widget of its docking bar: the bar
    // shows the title.
    for (QWidget* w = container->parentWidget(); w; w = w->parentWidget()) {
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            dock->setWindowTitle(title);
            break;
        }
    }
}

void PeripheralWindow::NameControl(QWidget* widget, int identifier)
{
    widget->setObjectName(QStringLiteral("id%1").arg(identifier));
    if (const char* text = ControlString(identifier, language_)) {
        const QString both = QString::fromUtf8(text);
        const qsizetype split = both.indexOf(QLatin1Char('\n'));
        widget->setStatusTip(split < 0 ? both : both.left(split));
        if (split >= 0)
            widget->setToolTip(both.mid(split + 1));
    }
}

bool PeripheralWindow::event(QEvent* e)
{
    if (e->type() != WindowMessageEvent::EventType())
        return QWidget::event(e);
    auto& message = static_cast<WindowMessageEvent&>(*e);
    message.result = 0;
    switch (message.message) {
    case WMSG_REFRESH:
        if (isVisible())
            UpdateDisplay();
        break;
    case WMSG_STATUS_PROMPT:
        if (const char* text = ControlString(int(message.wParam), language_)) {
            const char* end = text;
            while (*end && *end != '\n')
                ++end;
            prompt_ = QByteArray(text, end - text);
            message.result = reinterpret_cast<intptr_t>(prompt_.constData());
        }
        break;
    default: HandleMessage(message); break;
    }
    return true;
}

void PeripheralWindow::HandleMessage(WindowMessageEvent&) {}

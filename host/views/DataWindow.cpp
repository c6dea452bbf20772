#include "views/DataWindow.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>

#include "views/DockLayout.h"
#include "views/ViewIds.h"

QFont DebugWindowFont()
{
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(10);
    return font;
}

DataWindow::DataWindow(const DataSource& source, QWidget* parent) : QWidget(parent), source_(source) {}

void DataWindow::Refresh()
{
    if (!isVisible() || source_.RunInProgress()) {
        pending_ = true;
        if (source_.RunInProgress())
            Content()->setEnabled(false);
        return;
    }
    pending_ = false;
    Content()->setEnabled(true);
    if (const std::optional<StoppedProcessor> processor = source_.WhenStopped())
        DoRefresh(*processor);
}

void DataWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (pending_)
        Refresh();
}

QDockWidget* DockOf(QWidget* widget)
{
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w))
            return dock;
    return nullptr;
}

void FloatWindowOf(QWidget* widget)
{
    QDockWidget* dock = DockOf(widget);
    if (dock == nullptr)
        return;
    if (auto* main = qobject_cast<QMainWindow*>(dock->parentWidget()))
        FloatAtCascade(*main, *dock);
    else
        dock->setFloating(true);
    dock->show();
}

void DockWindowOf(QWidget* widget)
{
    QDockWidget* dock = DockOf(widget);
    if (dock == nullptr)
        return;
    if (auto* main = qobject_cast<QMainWindow*>(dock->parentWidget())) {
        dock->setFloating(false);
        main->addDockWidget(Qt::LeftDockWidgetArea, dock);
    } else {
        dock->setFloating(false);
    }
    dock->show();
}

void AddDockItems(QMenu* menu, QWidget* owner)
{
    QAction* f = menu->addAction(QString::fromLatin1(kFloatWindowText));
    f->setObjectName(IdName(ID_FLOAT_WINDOW));
    QObject::connect(f, &QAction::triggered, owner, [owner] { FloatWindowOf(owner); });
    QAction* d = menu->addAction(QString::fromLatin1(kDockWindowText));
    d->setObjectName(IdName(ID_DOCK_WINDOW));
    QObject::connect(d, &QAction::triggered, owner, [owner] { DockWindowOf(owner); });
}

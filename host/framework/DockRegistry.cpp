#include "framework/DockRegistry.h"

#include <QMainWindow>

#include "framework/CommandIds.h"
#include "views/DataWindow.h"
#include "views/DockLayout.h"

QDockWidget* DockRegistry::Add(int id, const QString& title, QWidget* content, Qt::DockWidgetAreas allowed,
                               Qt::DockWidgetArea area)
{
    QDockWidget* dock = Find(id);
    if (!dock) {
        dock = new QDockWidget(title, &frame_);
        dock->setObjectName(QStringLiteral("id%1").arg(id));
        dock->setAllowedAreas(allowed);
        docks_[id] = dock;
        if (area == Qt::NoDockWidgetArea) {
            frame_.addDockWidget(Qt::LeftDockWidgetArea, dock);
            FloatWindow(dock);
        } else {
            frame_.addDockWidget(area, dock);
        }
    } else {
        dock->setWindowTitle(title);
    }
    if (QWidget* old = dock->widget(); old && old != content)
        old->deleteLater();
    dock->setWidget(content);
    return dock;
}

QDockWidget* DockRegistry::Find(int id) const
{
    const auto found = docks_.find(id);
    return found == docks_.end() ? nullptr : found->second.data();
}

void DockRegistry::Remove(int id)
{
    const auto found = docks_.find(id);
    if (found == docks_.end())
        return;
    if (QDockWidget* dock = found->second.data()) {
        frame_.removeDockWidget(dock);
        delete dock;
    }
    docks_.erase(found);
}

bool DockRegistry::Toggle(int id)
{
    QDockWidget* dock = Find(id);
    if (!dock)
        return false;
    dock->setVisible(!dock->isVisible());
    if (dock->isVisible())
        dock->raise();
    return true;
}

bool DockRegistry::IsVisible(int id) const
{
    QDockWidget* dock = Find(id);
    return dock && dock->isVisible();
}

std::vector<int> DockRegistry::Ids() const
{
    std::vector<int> ids;
    for (const auto& [id, dock] : docks_)
        if (dock)
            ids.push_back(id);
    return ids;
}

void DockRegistry::FloatWindow(QDockWidget* dock)
{
    if (!dock)
        return;
    QSize size = dock->size();
    if (size.width() < 120 || size.height() < 80)
        size = dock->sizeHint().expandedTo(QSize(260, 180));
    dock->resize(size);
    FloatAtCascade(frame_, *dock);
    dock->show();
}

void DockRegistry::DockWindow(QDockWidget* dock)
{
    if (!dock)
        return;
    Qt::DockWidgetArea area = Qt::LeftDockWidgetArea;
    for (Qt::DockWidgetArea a :
         {Qt::LeftDockWidgetArea, Qt::RightDockWidgetArea, Qt::BottomDockWidgetArea, Qt::TopDockWidgetArea})
        if (dock->isAreaAllowed(a)) {
            area = a;
            break;
        }
    dock->setFloating(false);
    frame_.addDockWidget(area, dock);
    dock->show();
}

void DockRegistry::AddFloatDockActions(QMenu& menu, QDockWidget* dock)
{
    QAction* floatAction = menu.addAction(QStringLiteral("Float Window"));
    floatAction->setObjectName(QStringLiteral("id%1").arg(CMD_FLOAT_WINDOW));
    floatAction->setEnabled(dock && !dock->isFloating());
    QAction* dockAction = menu.addAction(QStringLiteral("Dock Window"));
    dockAction->setObjectName(QStringLiteral("id%1").arg(CMD_DOCK_WINDOW));
    dockAction->setEnabled(dock && dock->isFloating());
    QPointer<QDockWidget> target(dock);
    QObject::connect(floatAction, &QAction::triggered, [this, target] { FloatWindow(target); });
    QObject::connect(dockAction, &QAction::triggered, [this, target] { DockWindow(target); });
}

QDockWidget* DockRegistry::DockOf(QWidget* widget) const
{
    return ::DockOf(widget);
}

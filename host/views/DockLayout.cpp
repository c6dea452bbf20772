#include "views/DockLayout.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kLayoutVersion = 1;

// Sizes a bar had when last docked on a side or floating, kept on the dock
// so that the workspace gets them also while it is elsewhere.
const char* const kFloatSize = "zemoFloatSize";
const char* const kHorzSize = "zemoHorzDockSize";
const char* const kVertSize = "zemoVertDockSize";

bool Horizontal(Qt::DockWidgetArea area) { return area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea; }

int SideId(Qt::DockWidgetArea area)
{
    switch (area) {
    case Qt::TopDockWidgetArea:
        return DOCK_SIDE_TOP;
    case Qt::RightDockWidgetArea:
        return DOCK_SIDE_RIGHT;
    case Qt::BottomDockWidgetArea:
        return DOCK_SIDE_BOTTOM;
    default:
        return DOCK_SIDE_LEFT;
    }
}

void Remember(const QMainWindow& main, QDockWidget& dock)
{
    if (dock.isHidden())
        return;
    if (dock.isFloating())
        dock.setProperty(kFloatSize, dock.size());
    else
        dock.setProperty(Horizontal(main.dockWidgetArea(&dock)) ? kHorzSize : kVertSize, dock.size());
}

QSize Kept(const QDockWidget& dock, const char* name)
{
    QVariant v = dock.property(name);
    return v.isValid() ? v.toSize() : QSize(-1, -1);
}

QPoint DefaultFloatPosition(const QMainWindow& main)
{
    return main.frameGeometry().center() - QPoint(50, 50);
}

}  // namespace

int BarIdOf(const QDockWidget& dock)
{
    QString name = dock.objectName();
    if (!name.startsWith(QLatin1String("id")))
        return 0;
    bool ok = false;
    int id = name.mid(2).toInt(&ok);
    return ok ? id : 0;
}

QDockWidget* MakeBar(QMainWindow& main, QWidget* content, int barId, Qt::DockWidgetAreas areas)
{
    auto* dock = new QDockWidget(content->windowTitle(), &main);
    dock->setObjectName(QStringLiteral("id%1").arg(barId));
    dock->setAllowedAreas(areas);
    dock->setWidget(content);
    dock->hide();
    return dock;
}

BarSizes BarSizesOf(const QMainWindow& main, const QDockWidget& dock)
{
    Remember(main, const_cast<QDockWidget&>(dock));
    BarSizes sizes;
    sizes.barId = BarIdOf(dock);
    QSize f = Kept(dock, kFloatSize), h = Kept(dock, kHorzSize), v = Kept(dock, kVertSize);
    sizes.floatSizeX = f.width();
    sizes.floatSizeY = f.height();
    sizes.horzDockSizeX = h.width();
    sizes.horzDockSizeY = h.height();
    sizes.vertDockSizeX = v.width();
    sizes.vertDockSizeY = v.height();
    sizes.dockHorizontal = !dock.isFloating() && Horizontal(main.dockWidgetArea(const_cast<QDockWidget*>(&dock)));
    return sizes;
}

DockState SaveDockLayout(const QMainWindow& main)
{
    DockState state;
    const QList<QDockWidget*> docks = main.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly);
    std::vector<std::pair<Qt::DockWidgetArea, DockBarState>> sides = {
        {Qt::TopDockWidgetArea, {}}, {Qt::LeftDockWidgetArea, {}}, {Qt::RightDockWidgetArea, {}},
        {Qt::BottomDockWidgetArea, {}}};
    for (auto& [area, side] : sides) {
        side.barId = SideId(area);
        side.dockSide = true;
        side.horizontal = Horizontal(area);
    }
    for (QDockWidget* dock : docks) {
        int id = BarIdOf(*dock);
        if (id == 0)
            continue;
        Remember(main, *dock);
        Qt::DockWidgetArea area = main.dockWidgetArea(dock);
        DockBarState bar;
        bar.barId = id;
        bar.visible = !dock->isHidden();
        bar.floating = dock->isFloating();
        bar.horizontal = Horizontal(area);
        bar.mruDockId = SideId(area);
        QRect g = dock->geometry();
        if (bar.floating) {
            bar.mruFloatX = g.x();
            bar.mruFloatY = g.y();
        } else {
            bar.mruDockLeft = g.left();
            bar.mruDockTop = g.top();
            bar.mruDockRight = g.right();
            bar.mruDockBottom = g.bottom();
        }
        bar.xPos = g.x();
        bar.yPos = g.y();
        state.bars.push_back(bar);
        if (!bar.floating)
            for (auto& [a, side] : sides)
                if (a == area)
                    side.bars.push_back(bar.visible ? id : id + kHiddenBarPlaceholder);
    }
    for (auto& [area, side] : sides)
        state.bars.push_back(std::move(side));
    state.frameState = main.saveState(kLayoutVersion).toBase64().toStdString();
    return state;
}

bool ApplyDockLayout(QMainWindow& main, const DockState& state)
{
    bool applied = false;
    if (!state.frameState.empty()) {
        QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(state.frameState),
                                                  QByteArray::AbortOnBase64DecodingErrors);
        applied = !bytes.isEmpty() && main.restoreState(bytes, kLayoutVersion);
    }
    for (QDockWidget* dock : main.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        KeepOnScreen(main, *dock);
    return applied;
}

void PlaceBar(QMainWindow& main, QDockWidget& dock, const WindowPlacement* placement)
{
    if (placement == nullptr) {
        if (main.dockWidgetArea(&dock) == Qt::NoDockWidgetArea)
            main.addDockWidget(Qt::LeftDockWidgetArea, &dock);
        dock.setFloating(true);
        dock.move(DefaultFloatPosition(main));
        dock.show();
        return;
    }
    if (placement->floatSizeX > 0 && placement->floatSizeY > 0)
        dock.setProperty(kFloatSize, QSize(placement->floatSizeX, placement->floatSizeY));
    if (placement->horzDockSizeX > 0 && placement->horzDockSizeY > 0)
        dock.setProperty(kHorzSize, QSize(placement->horzDockSizeX, placement->horzDockSizeY));
    if (placement->vertDockSizeX > 0 && placement->vertDockSizeY > 0)
        dock.setProperty(kVertSize, QSize(placement->vertDockSizeX, placement->vertDockSizeY));
    bool horizontal = placement->dockHorizontal != 0;
    Qt::DockWidgetArea area = horizontal ? Qt::BottomDockWidgetArea : Qt::LeftDockWidgetArea;
    if (!(dock.allowedAreas() & area))
        area = horizontal ? Qt::TopDockWidgetArea : Qt::RightDockWidgetArea;
    dock.setFloating(false);
    main.addDockWidget(area, &dock);
    dock.show();
    QSize size = Kept(dock, horizontal ? kHorzSize : kVertSize);
    if (size.isValid()) {
        if (horizontal)
            main.resizeDocks({&dock}, {size.height()}, Qt::Vertical);
        else
            main.resizeDocks({&dock}, {size.width()}, Qt::Horizontal);
    }
}

void KeepOnScreen(QMainWindow& main, QDockWidget& dock)
{
    if (!dock.isFloating())
        return;
    QRect g = dock.frameGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(g.adjusted(20, 20, -20, -20)))
            return;
    dock.move(DefaultFloatPosition(main));
}

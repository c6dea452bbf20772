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

bool Horizontal(Qt::DockWidgetArea area)
{
    return area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
}

int SideId(Qt::DockWidgetArea area)
{
    switch (area) {
    case Qt::TopDockWidgetArea: return DOCK_SIDE_TOP;
    case Qt::RightDockWidgetArea: return DOCK_SIDE_RIGHT;
    case Qt::BottomDockWidgetArea: return DOCK_SIDE_BOTTOM;
    default: return DOCK_SIDE_LEFT;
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

// One cascade step: a title bar's height, so every earlier title stays
// visible to click.
constexpr int kCascadeStep = 28;
constexpr int kCascadeSteps = 10;

QRect AvailableAreaFor(const QWidget& widget, const QRect& near)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(near))
            return screen->availableGeometry();
    if (QScreen* screen = widget.screen())
        return screen->availableGeometry();
    return QRect();
}

}  // namespace

QRect FitIntoArea(const QRect& wanted, const QRect& area)
{
    if (!area.isValid())
        return wanted;
    QRect fitted(wanted.topLeft(), wanted.size().boundedTo(area.size()));
    if (fitted.right() > area.right())
        fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom())
        fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left())
        fitted.moveLeft(area.left());
    if (fitted.top() < area.top())
        fitted.moveTop(area.top());
    return fitted;
}

// Where the cascade put a window; it holds that point while it stays there,
// even when the screen's edge moved it a little.
constexpr const char* kCascadePoint = "zemoCascadePoint";
constexpr const char* kCascadePlaced = "zemoCascadePlaced";

QPoint CascadeFloatPosition(const QMainWindow& main, const QDockWidget* dock)
{
    const QPoint start = main.frameGeometry().center() - QPoint(50, 50);
    std::vector<QPoint> taken;
    for (const QDockWidget* other : main.findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == dock || !other->isFloating() || !other->isVisible())
            continue;
        taken.push_back(other->pos());
        if (other->property(kCascadePlaced).toPoint() == other->pos() && other->property(kCascadePoint).isValid())
            taken.push_back(other->property(kCascadePoint).toPoint());
    }
    const QRect area = AvailableAreaFor(main, main.frameGeometry());
    for (int k = 0; k < kCascadeSteps * 4; ++k) {
        // After ten steps the next column starts a little to the right.
        const QPoint candidate =
            start + QPoint((k % kCascadeSteps + k / kCascadeSteps) * kCascadeStep, (k % kCascadeSteps) * kCascadeStep);
        if (area.isValid() && !area.contains(candidate + QPoint(100, 60)))
            continue;
        const bool free = std::none_of(taken.begin(), taken.end(), [&](const QPoint& p) {
            return (p - candidate).manhattanLength() < kCascadeStep / 2;
        });
        if (free)
            return candidate;
    }
    return start;
}

void FloatAtCascade(QMainWindow& main, QDockWidget& dock)
{
    const QPoint at = CascadeFloatPosition(main, &dock);
    dock.setFloating(true);
    // Shown before it is moved: a window's first show may place it anew.
    dock.show();
    dock.move(at);
    KeepOnScreen(main, dock);
    dock.setProperty(kCascadePoint, at);
    dock.setProperty(kCascadePlaced, dock.pos());
}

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
    std::vector<std::pair<Qt::DockWidgetArea, DockBarState>> sides = {{Qt::TopDockWidgetArea, {}},
                                                                      {Qt::LeftDockWidgetArea, {}},
                                                                      {Qt::RightDockWidgetArea, {}},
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
        FloatAtCascade(main, dock);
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
    const QRect g = dock.frameGeometry();
    bool shown = false;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(g.adjusted(20, 20, -20, -20)))
            shown = true;
    if (!shown)
        dock.move(CascadeFloatPosition(main, &dock));
    // Shrunk to the screen, never grown; moved in so its title can be reached.
    const QRect now = dock.frameGeometry();
    const QRect fitted = FitIntoArea(now, AvailableAreaFor(main, now));
    if (fitted.size() != now.size())
        dock.resize(dock.size() - (now.size() - fitted.size()));
    if (fitted.topLeft() != now.topLeft())
        dock.move(fitted.topLeft());
}

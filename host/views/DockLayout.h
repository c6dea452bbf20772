// The docking of the debug windows as the workspace keeps it: each bar's
// sizes, the frame's dock state, and a saved layout applied back so that a
// reopened workspace looks as it was left. A bar is a QDockWidget named
// "id" + its control id.
#pragma once

#include <QDockWidget>
#include <QMainWindow>

#include "app/CommandInterpreter.h"  // WindowPlacement
#include "app/Workspace.h"           // BarSizes, DockState

// Ids of the four dock sides in the saved dock state.
enum DockSideId : int {
    DOCK_SIDE_TOP = 0xE81B,
    DOCK_SIDE_LEFT = 0xE81C,
    DOCK_SIDE_RIGHT = 0xE81D,
    DOCK_SIDE_BOTTOM = 0xE81E
};

// The control id of a bar from its name ("id171"); 0 when it has none.
int BarIdOf(const QDockWidget& dock);

// A dock for a window: named after the window's control id, titled with its
// title, allowed on the given sides, not yet placed.
QDockWidget* MakeBar(QMainWindow& main, QWidget* content, int barId, Qt::DockWidgetAreas areas);

// The sizes of the Controlbar section.
BarSizes BarSizesOf(const QMainWindow& main, const QDockWidget& dock);

// The frame's dock state: one record per bar and per dock side, and the
// frame's own layout record.
DockState SaveDockLayout(const QMainWindow& main);
// Applies a saved state. A state that does not fit (damaged, from other
// bars) leaves the layout as it is and answers false. Either way no
// floating bar is left outside the screens.
bool ApplyDockLayout(QMainWindow& main, const DockState& state);

// Where a window command puts its bar: without a placement it floats in a
// cascade from the main window's centre less 50 pixels; with one it docks on the saved
// side with the saved size (the dock state applied afterwards finishes the
// layout).
void PlaceBar(QMainWindow& main, QDockWidget& dock, const WindowPlacement* placement);

// A floating bar outside every screen comes back to the cascade; one larger
// than its screen's free area is shrunk and moved into it.
void KeepOnScreen(QMainWindow& main, QDockWidget& dock);

// wanted shrunk to area's size (never grown) and moved inside it; wanted
// itself when area is empty.
QRect FitIntoArea(const QRect& wanted, const QRect& area);

// Where the next floating window opens: the main window's centre less 50
// pixels, or a title bar's height further down and right for every floating
// window already at that point (dock itself not counted).
QPoint CascadeFloatPosition(const QMainWindow& main, const QDockWidget* dock);

// Floats and shows dock at the next cascade position, fitted into the screen.
void FloatAtCascade(QMainWindow& main, QDockWidget& dock);

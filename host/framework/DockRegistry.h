// The docking debug windows of the main frame, found by their numbers.
//
// A window is added once with Add(id, title, content, ...): the registry puts
// the content into a QDockWidget named "id<N>", gives the content's context
// menu "Float Window" and "Dock Window" when asked, and keeps
// the dock until Remove. The main frame's View commands toggle a registered
// window; the frame's refresh (UpdateAll) and its run and session notices are
// the signals of CMainFrame (refreshAll, runStateChanged, sessionOpened,
// sessionClosed).
#pragma once

#include <QDockWidget>
#include <QMenu>
#include <QPointer>

#include <map>
#include <vector>

class QMainWindow;

class DockRegistry {
public:
    explicit DockRegistry(QMainWindow& frame) : frame_(frame) {}

    // Puts content into a new dock bar with this number, docked at area
    // (floating when area is Qt::NoDockWidgetArea). A window that exists
    // already keeps its dock; the new content replaces the old one.
    QDockWidget* Add(int id, const QString& title, QWidget* content, Qt::DockWidgetAreas allowed,
                     Qt::DockWidgetArea area);
    // Registers a dock made elsewhere (named and placed by its maker).
    void Adopt(int id, QDockWidget* dock) { docks_[id] = dock; }
    QDockWidget* Find(int id) const;
    // Destroys the dock and its content.
    void Remove(int id);
    // Shows a hidden window and hides a visible one; false when none exists.
    bool Toggle(int id);
    bool IsVisible(int id) const;
    std::vector<int> Ids() const;

    // Float Window: floats the dock in the middle of the main window less 50
    // pixels. Dock Window: docks it at the left edge (or the first edge it
    // may dock at).
    void FloatWindow(QDockWidget* dock);
    void DockWindow(QDockWidget* dock);
    // Adds the two entries to a context menu of the window's content.
    void AddFloatDockActions(QMenu& menu, QDockWidget* dock);
    // The dock whose content holds widget (null when none).
    QDockWidget* DockOf(QWidget* widget) const;

private:
    QMainWindow& frame_;
    std::map<int, QPointer<QDockWidget>> docks_;
};

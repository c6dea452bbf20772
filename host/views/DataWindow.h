// What every data window shares: the session's processor and database, the
// rule that nothing reads the processor while a run is in progress, and one
// refresh after the stop (or when a window hidden at the stop is shown).
#pragma once

#include <QFont>
#include <QWidget>

#include "DataSource.h"

class QDockWidget;

// The font of the debug windows: Courier, or the fixed-pitch font the
// platform has in its place.
QFont DebugWindowFont();

class DataWindow : public QWidget {
    Q_OBJECT

public:
    DataWindow(const DataSource& source, QWidget* parent);

    // The refresh of UpdateAll. Skipped while hidden (done when shown) and
    // while a run is in progress (the last values stay, greyed, and editing
    // is off until the refresh after the stop).
    void Refresh();
    bool RefreshPending() const { return pending_; }
    const DataSource& Source() const { return source_; }

signals:
    // Memory or registers were written: the frame runs UpdateAll.
    void updateAllRequested();

protected:
    // Only with the processor stopped.
    virtual void DoRefresh(const StoppedProcessor& processor) = 0;
    // The content widget greyed while its values are not current.
    virtual QWidget* Content() { return this; }
    void showEvent(QShowEvent* event) override;

private:
    const DataSource& source_;
    bool pending_ = false;
};

// The dock that holds widget (or is it); null when it is in none.
QDockWidget* DockOf(QWidget* widget);

// Float Window: floats the dock that holds widget in the middle of
// its main window less 50 pixels. Dock Window: docks it at the left.
void FloatWindowOf(QWidget* widget);
void DockWindowOf(QWidget* widget);
// The two items at the end of a data window's context menu, acting on the
// dock that holds owner.
void AddDockItems(class QMenu* menu, QWidget* owner);

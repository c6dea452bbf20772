// The watch list drawn as a tree (connector and box images, values of
// changed rows in red), with the in-place editor over one cell and the two
// context menus; and the docking Watch window around it. The Locals window
// and the Quick Watch dialog use the same list view.
#pragma once

#include <QTreeView>

#include "DataWindow.h"
#include "InPlaceEdit.h"

class QMenu;
class WatchList;
class WatchListModel;

class WatchListView : public QTreeView, public InPlaceEditing {
    Q_OBJECT

public:
    WatchListView(WatchList& list, const DataSource& source, QWidget* parent);

    WatchList& List() { return list_; }
    WatchListModel* Model() { return model_; }

    // Opens the editor over a cell when the cell may be edited.
    bool BeginEdit(int row, int column);

    // The context menu for a cell, as it would be shown (null: none). The
    // actions carry out their commands when triggered.
    QMenu* ContextMenuFor(int row, int column);

    // The rectangle of a row's box image, where a click expands or collapses.
    QRect BoxRect(int row) const;

    // A watch value was written or a symbol changed (UpdateAllWatches).
signals:
    void updateAllRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QRect EditorRect(int row, int column) const override;
    void Commit() override;
    void ViewDataAs(int row);

    WatchList& list_;
    WatchListModel* model_;
    const DataSource& source_;
};

// The docking Watch window (bar 175).
class WatchWindow : public DataWindow {
    Q_OBJECT

public:
    WatchWindow(WatchList& list, const DataSource& source, QWidget* parent = nullptr);

    WatchListView* View() { return view_; }
    // The width of the "Watch Variable" column, kept in the workspace.
    int FirstColumnWidth() const;
    void SetFirstColumnWidth(int width);

protected:
    void DoRefresh(const StoppedProcessor& processor) override;
    QWidget* Content() override;

private:
    WatchListView* view_;
};

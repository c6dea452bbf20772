// The watch list drawn as a tree (connector and box images, values of
// changed rows in red), with the in-place editor over one cell and the two
// context menus; and the docking Watch window around it. The Locals window
// and the Quick Watch dialog use the same list view.
#pragma once

#include <QTreeView>

#include "DataWindow.h"

class CInPlaceEdit;
class QMenu;
class WatchList;
class WatchListModel;

class WatchListView : public QTreeView {
    Q_OBJECT

public:
    WatchListView(WatchList& list, const DataSource& source, QWidget* parent);

    WatchList& List() { return list_; }
    WatchListModel* Model() { return model_; }
    CInPlaceEdit* Editor() { return editor_; }

    // Opens the editor over a cell when the cell may be edited.
    bool BeginEdit(int row, int column);
    // The cell under the editor; row -1 while it is hidden.
    int EditRow() const { return editRow_; }
    int EditColumn() const { return editColumn_; }
    void HideEditor();

    // The context menu for a cell, as it would be shown (null: none). The
    // actions carry out their commands when triggered.
    QMenu* ContextMenuFor(int row, int column);

    // The rectangle of a row's box image, where a click expands or collapses.
    QRect BoxRect(int row) const;

    // A watch value was written or a symbol changed (UpdateAllWatches).
signals:
    void updateAllRequested();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Commit();
    void PlaceEditor();
    void ViewDataAs(int row);

    WatchList& list_;
    WatchListModel* model_;
    const DataSource& source_;
    CInPlaceEdit* editor_;
    int editRow_ = -1;
    int editColumn_ = 0;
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
    void DoRefresh() override;
    QWidget* Content() override;

private:
    WatchListView* view_;
};

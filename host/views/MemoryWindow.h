// A memory window (bar 193 + its number): the address field over the grid
// of one memory block, with the in-place editor, paste, access breakpoints
// on bytes and tool tips; and the list of the up to ten memory windows.
#pragma once

#include <QTableView>

#include <functional>
#include <string>
#include <vector>

#include "views/DataWindow.h"
#include "views/InPlaceEdit.h"

class AppMessages;
class MemoryModel;
class QLineEdit;
class QMenu;

class MemoryListView : public QTableView, public InPlaceEditing {
    Q_OBJECT

public:
    MemoryListView(MemoryModel& model, const DataSource& source, QWidget* parent);

    // Puts the editor over a value cell; false for the address column.
    bool BeginEdit(int row, int column);
    // Column widths for the model's shape, and the shape for the view's size.
    void ApplyColumnWidths();
    int FittingColumns(int format, uint32_t limit) const;
    int FittingRows() const;

    // Menu 174 as it would be shown.
    QMenu* BuildContextMenu();
    // "&Paste", Ctrl+V and Shift+Insert on the list: from the start address.
    void PasteAtStart();

signals:
    void updateAllRequested();
    // Another window's marks must be redrawn (an access break changed).
    void accessBreaksChanged();
    void formatChosen(int format);
    void resized();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QRect EditorRect(int row, int column) const override;
    void Commit() override;
    // The arrows move the editor a cell on, scrolling and adding rows.
    void Arrow(Qt::Key key) override;
    // Ctrl+R and Ctrl+W toggle the edited byte's access breaks.
    void ControlKey(Qt::Key key) override;
    void ToggleBreak(int32_t bit);
    bool HasBreak(int32_t bit) const;
    bool PasteIntoEditedCell();
    bool ScrollDownOneRow();

    MemoryModel& model_;
    const DataSource& source_;
};

class MemoryWindow : public DataWindow {
    Q_OBJECT

public:
    // number: the control id (193 upwards).
    MemoryWindow(int number, int format, const DataSource& source, QWidget* parent = nullptr);
    ~MemoryWindow() override;

    int Number() const { return number_; }
    MemoryModel& Model() { return *model_; }
    MemoryListView* List() { return list_; }
    QLineEdit* AddressField() { return field_; }

    // The address field's text as the workspace keeps it.
    std::string AddressText() const;
    // Applies an address text as Enter in the field does.
    bool ApplyAddressText(const std::string& text);
    // Builds the rows in another format at the same start and space.
    void SetFormat(int format);
    // Rebuilds the rows for the window's size.
    void Rebuild();
    // Only the access-break marks again (RefreshMemoryWindows, repaint only).
    void RepaintMarks();

signals:
    void accessBreaksChanged(MemoryWindow* source);

protected:
    void DoRefresh(const StoppedProcessor& processor) override;
    QWidget* Content() override;

private:
    void ShowSpaceInTitle();
    void AddressEntered();
    // Columns and rows for the list's size; true when they changed.
    bool UpdateShape(int format);

    int number_;
    std::unique_ptr<MemoryModel> model_;
    QLineEdit* field_;
    MemoryListView* list_;
};

// The main frame's memory windows: at most ten, numbered from 193 upwards
// with the lowest free number, destroyed once hidden.
class MemoryWindows {
public:
    // make places a new window (in a dock of the main frame); hidden tells
    // whether the user closed a window's dock.
    MemoryWindows(const DataSource& source, AppMessages& messages, std::function<void(MemoryWindow*)> place,
                  std::function<bool(MemoryWindow*)> hidden);
    ~MemoryWindows();

    const std::vector<MemoryWindow*>& List() const { return windows_; }
    std::vector<int> Ids() const;
    // id -1: the lowest free number. Null (with the message) when ten exist.
    MemoryWindow* Create(int id, int format, const std::string& addressText);
    // The View command "&Memory": address 0 of code memory, floated.
    MemoryWindow* CreateFromMenu();
    // Destroys the windows that were closed; refreshes or only repaints the
    // others (but skip). Returns how many are left.
    int RefreshMemoryWindows(MemoryWindow* skip, bool repaintOnly);
    // Closing the session: every window goes.
    void DestroyAll();

private:
    void DestroyHidden();

    const DataSource& source_;
    AppMessages& messages_;
    std::function<void(MemoryWindow*)> place_;
    std::function<bool(MemoryWindow*)> hidden_;
    std::vector<MemoryWindow*> windows_;
};

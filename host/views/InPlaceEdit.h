// CInPlaceEdit: the one-line editor a list lays over one of its cells. It
// decides nothing itself: Enter, Tab, the arrows and Ctrl keys are signals
// to the owning list, which says what they mean; a paste and the check marks
// of the owner's menu items are asked of the owner as they happen.
//
// InPlaceEditing: what the lists that edit their cells with it (watch,
// locals, register and memory lists) have in common: the editor over the
// viewport, the cell under it, its place as the list scrolls, and the end of
// the edit when the focus leaves the list.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QAbstractItemView;
class QMenu;

class CInPlaceEdit : public QLineEdit {
    Q_OBJECT

public:
    // owner: the list whose focus does not end the edit; the editor is a
    // hidden child of parent.
    CInPlaceEdit(QObject* owner, QWidget* parent);

    // Remembers the text shown so far as the previous text.
    void SetText(const QString& text);
    const QString& PreviousText() const { return previousText_; }

    // Items of the owner's own appended to the standard edit items of the
    // context menu: command id, text and whether it shows checked now.
    // Without any (and with the id 0) the editor has no context menu.
    struct MenuItem {
        int id;
        QString text;
        std::function<bool()> checked;
    };
    void SetContextMenu(int menuId, QList<MenuItem> items)
    {
        menuId_ = menuId;
        menuItems_ = std::move(items);
    }
    int ContextMenuId() const { return menuId_; }
    // Builds the context menu as it is shown (tests look at it).
    QMenu* BuildContextMenu();

    // Asked before every paste: true when the owner took the clipboard
    // itself, and the editor pastes nothing.
    void SetPasteTaker(std::function<bool()> taker) { pasteTaker_ = std::move(taker); }
    void PasteClipboard();
    // Hides the editor and redraws what it covered; nothing is committed.
    void Dismiss();

signals:
    // Enter: the text is to be taken.
    void committed();
    // The focus went to a widget other than the owner and the editor's
    // parent: the edit ends without its text.
    void cancelled();
    // An arrow key (Qt::Key_Left, Key_Up, Key_Right, Key_Down); the key still
    // moves the cursor in the text after the owner has seen it.
    void arrowPressed(Qt::Key key);
    // Tab and Shift+Tab.
    void nextCellRequested();
    void previousCellRequested();
    // Another key with Ctrl held (Qt::Key_R, Key_W, Key_C ...); the key still
    // does what it does in a line edit.
    void controlKeyPressed(Qt::Key key);
    // A command of the owner's items was chosen.
    void commandChosen(int id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    QPointer<QObject> owner_;
    QString previousText_;
    int menuId_ = 0;
    QList<MenuItem> menuItems_;
    std::function<bool()> pasteTaker_;
};

// The base of a list view that edits a cell at a time in place. The list
// says where a cell's editor goes and what Enter and the keys mean; the base
// keeps the cell, places the editor and ends the edit.
class InPlaceEditing {
public:
    CInPlaceEdit* Editor() const { return editor_; }
    // The cell under the editor; row -1 while none is edited.
    int EditRow() const { return editRow_; }
    int EditColumn() const { return editColumn_; }
    // Ends the edit without taking its text.
    virtual void HideEditor();

protected:
    explicit InPlaceEditing(QAbstractItemView* view);
    InPlaceEditing(const InPlaceEditing&) = delete;
    InPlaceEditing& operator=(const InPlaceEditing&) = delete;
    virtual ~InPlaceEditing();

    // Puts the editor over the cell with this text and gives it the focus.
    void OpenEditor(int row, int column, const QString& text);
    // Moves the editor with its cell; hides it while the cell is out of sight.
    void PlaceEditor();

    // Where the editor covers the cell; empty while it is out of sight.
    virtual QRect EditorRect(int row, int column) const = 0;
    // Enter.
    virtual void Commit() = 0;
    virtual void Arrow(Qt::Key) {}
    virtual void ControlKey(Qt::Key) {}

private:
    CInPlaceEdit* editor_;
    // The receiver of the editor's signals: it goes with this part of the
    // list, before the view's widget deletes the editor.
    std::unique_ptr<QObject> receiver_;
    int editRow_ = -1;
    int editColumn_ = 0;
};

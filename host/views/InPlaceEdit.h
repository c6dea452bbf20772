// CInPlaceEdit: the one-line editor a list lays over one of its cells. It
// decides nothing itself: Enter, Tab, the arrows, Ctrl keys and pastes are
// reported to the owning list (WindowMessageEvent), which says what they mean.
#pragma once

#include <QLineEdit>
#include <QPointer>

class CInPlaceEdit : public QLineEdit {
    Q_OBJECT

public:
    // owner receives the messages; the editor is a hidden child of parent.
    CInPlaceEdit(QObject* owner, QWidget* parent);

    // Remembers the text shown so far as the previous text.
    void SetText(const QString& text);
    const QString& PreviousText() const { return previousText_; }

    // Items of the owner's own appended to the standard edit items of the
    // context menu: command id and text. Without any (and with the id 0) the
    // editor has no context menu.
    struct MenuItem {
        int id;
        QString text;
    };
    void SetContextMenu(int menuId, QList<MenuItem> items)
    {
        menuId_ = menuId;
        menuItems_ = std::move(items);
    }
    int ContextMenuId() const { return menuId_; }
    // Builds the context menu as it is shown (tests look at it).
    class QMenu* BuildContextMenu();

    // The clipboard, through the owner's 0x424 first.
    void PasteClipboard();
    // Hides the editor and redraws what it covered; nothing is committed.
    void Dismiss();

signals:
    // A command of the owner's items was chosen.
    void commandChosen(int id);
    // The focus went to a widget other than the owner and the editor's
    // parent: clicks into the list move the editor, anything else ends it.
    void focusLeftOwner();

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
};

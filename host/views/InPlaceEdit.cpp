#include "views/InPlaceEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "views/ViewIds.h"

CInPlaceEdit::CInPlaceEdit(QObject* owner, QWidget* parent) : QLineEdit(parent), owner_(owner)
{
    setFrame(true);
    if (parent != nullptr)
        setFont(parent->font());
    hide();
}

void CInPlaceEdit::SetText(const QString& text)
{
    previousText_ = this->text();
    setText(text);
}

void CInPlaceEdit::PasteClipboard()
{
    if (pasteTaker_ && pasteTaker_())
        return;
    paste();
}

bool CInPlaceEdit::event(QEvent* event)
{
    // Tab would move the focus before keyPressEvent sees it.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            if (key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier))
                emit previousCellRequested();
            else
                emit nextCellRequested();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste) ||
        (event->key() == Qt::Key_Insert && (event->modifiers() & Qt::ShiftModifier))) {
        PasteClipboard();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: emit committed(); return;
    case Qt::Key_Escape: return;  // swallowed: neither closes the editor nor changes its text
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: emit arrowPressed(Qt::Key(event->key())); break;
    default:
        if ((event->modifiers() & Qt::ControlModifier) && event->key() != Qt::Key_Control)
            emit controlKeyPressed(Qt::Key(event->key()));
        break;
    }
    // The owner may have hidden or moved the editor; the key still goes to
    // the edit control as usual.
    QLineEdit::keyPressEvent(event);
}

QMenu* CInPlaceEdit::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    auto add = [&](int id, const char* text, bool enabled) {
        QAction* a = menu->addAction(QString::fromLatin1(text));
        a->setObjectName(IdName(id));
        a->setEnabled(enabled);
        return a;
    };
    bool selection = hasSelectedText();
    connect(add(ID_EDIT_UNDO, "&Undo the last action", isUndoAvailable()), &QAction::triggered, this, &QLineEdit::undo);
    menu->addSeparator();
    connect(add(ID_EDIT_CUT, "&Cut the selection and put it on the Clipboard", selection), &QAction::triggered, this,
            &QLineEdit::cut);
    connect(add(ID_EDIT_COPY, "&Copy the selection and put it on the Clipboard", selection), &QAction::triggered, this,
            &QLineEdit::copy);
    connect(add(ID_EDIT_PASTE, "&Insert Clipboard contents", true), &QAction::triggered, this,
            &CInPlaceEdit::PasteClipboard);
    connect(add(ID_EDIT_CLEAR, "&Erase the selection", selection), &QAction::triggered, this, [this] { del(); });
    menu->addSeparator();
    connect(add(ID_EDIT_SELECT_ALL, "&Select the entire document", !text().isEmpty()), &QAction::triggered, this,
            &QLineEdit::selectAll);
    menu->addSeparator();
    for (const MenuItem& item : menuItems_) {
        QAction* a = menu->addAction(item.text);
        a->setObjectName(IdName(item.id));
        a->setCheckable(true);
        a->setChecked(item.checked && item.checked());
        int id = item.id;
        connect(a, &QAction::triggered, this, [this, id] { emit commandChosen(id); });
    }
    return menu;
}

void CInPlaceEdit::contextMenuEvent(QContextMenuEvent* event)
{
    if (menuId_ == 0) {
        QLineEdit::contextMenuEvent(event);
        return;
    }
    QMenu* menu = BuildContextMenu();
    menu->exec(event->globalPos());
    delete menu;
}

void CInPlaceEdit::Dismiss()
{
    if (!isVisible())
        return;
    hide();
    if (QWidget* under = parentWidget())
        under->update();
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    const QWidget* to = QApplication::focusWidget();
    if (to != owner_.data() && to != parentWidget() && to != this)
        emit cancelled();
}

InPlaceEditing::InPlaceEditing(QAbstractItemView* view)
    : editor_(new CInPlaceEdit(view, view->viewport())), receiver_(std::make_unique<QObject>())
{
    QObject* r = receiver_.get();
    QObject::connect(editor_, &CInPlaceEdit::committed, r, [this] { Commit(); });
    QObject::connect(editor_, &CInPlaceEdit::cancelled, r, [this] { HideEditor(); });
    QObject::connect(editor_, &CInPlaceEdit::arrowPressed, r, [this](Qt::Key key) { Arrow(key); });
    QObject::connect(editor_, &CInPlaceEdit::controlKeyPressed, r, [this](Qt::Key key) { ControlKey(key); });
}

InPlaceEditing::~InPlaceEditing() = default;

void InPlaceEditing::OpenEditor(int row, int column, const QString& text)
{
    editRow_ = row;
    editColumn_ = column;
    editor_->SetText(text);
    PlaceEditor();
    editor_->setFocus();
}

void InPlaceEditing::PlaceEditor()
{
    if (editRow_ < 0)
        return;
    const QRect area = EditorRect(editRow_, editColumn_);
    if (area.isEmpty()) {
        editor_->hide();
        return;
    }
    editor_->setGeometry(area);
    if (!editor_->isVisible())
        editor_->show();
}

void InPlaceEditing::HideEditor()
{
    editRow_ = -1;
    editor_->Dismiss();
}

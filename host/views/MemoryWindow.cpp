/*
 * Shows memory grids and turns mouse, keyboard, clipboard and menu input into calls on
 * MemoryModel. MemoryListView draws the cells through its delegate and edits them in place; after
 * a write it emits updateAllRequested, which MemoryWindow passes on. MemoryWindow joins the list
 * to the address field and fits the grid to its size, storing the shape with UpdateShape before
 * rows are built. MemoryWindows keeps the open windows, refreshes them together and deletes hidden
 * ones at the next creation or refresh, so a window pointer must not be kept past that point once
 * its window is hidden.
 */
#include "views/MemoryWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "app/AppMessages.h"
#include "app/CommandInterpreter.h"
#include "common/MemorySpaces.h"
#include "common/Processor.h"
#include "views/MemoryModel.h"
#include "views/ViewIds.h"

namespace {

// The rows drawn by the list itself: the address in grey, changed values
// in red, bytes with an access break on orange; the cell under the editor
// is left to the editor.
class MemoryCellDelegate : public QStyledItemDelegate {
public:
    MemoryCellDelegate(MemoryListView& view, MemoryModel& model)
        : QStyledItemDelegate(&view), view_(view), model_(model)
    {
    }

    // Does not call the base class, so no selection or focus frame appears. The address and
    // character columns are handled first because they have no cell of the model behind them.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        int row = index.row(), column = index.column();
        if (column == 0 || (model_.HasCharacterColumn() && column == model_.CharacterColumn())) {
            p->setPen(QColor(0x80, 0x80, 0x80));
            p->drawText(option.rect.adjusted(column == 0 ? 2 : 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                        index.data().toString());
            return;
        }
        if (row == view_.EditRow() && column == view_.EditColumn() && view_.Editor()->isVisible())
            return;
        bool changed = model_.CellChanged(row, column);
        if (!changed && model_.CellAccessBreak(row, column))
            p->fillRect(option.rect, QColor(255, 192, 0));
        p->setPen(changed ? QColor(255, 0, 0) : option.palette.color(QPalette::Text));
        p->drawText(option.rect, Qt::AlignVCenter | Qt::AlignLeft,
                    QString::fromStdString(model_.EditText(row, column)));
    }

private:
    MemoryListView& view_;
    MemoryModel& model_;
};

}  // namespace

MemoryListView::MemoryListView(MemoryModel& model, const DataSource& source, QWidget* parent)
    : QTableView(parent), InPlaceEditing(this), model_(model), source_(source)
{
    setObjectName(IdName(ID_MEMORY_LIST));
    setModel(&model_);
    setItemDelegate(new MemoryCellDelegate(*this, model_));
    setFont(DebugWindowFont());
    setShowGrid(false);
    setWordWrap(false);
    horizontalHeader()->hide();
    // Cells are as wide as their characters; the style's minimum would
    // push the last column out of sight.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Editor()->SetContextMenu(
        212, {{ID_TOGGLE_READ_BREAK, QStringLiteral("Toggle &Read Breakpoint"), [this] { return HasBreak(CPF_READ); }},
              {ID_TOGGLE_WRITE_BREAK, QStringLiteral("Toggle &Write Break"), [this] { return HasBreak(CPF_WRITE); }}});
    connect(Editor(), &CInPlaceEdit::commandChosen, this,
            [this](int id) { ToggleBreak(id == ID_TOGGLE_READ_BREAK ? CPF_READ : CPF_WRITE); });
    Editor()->SetPasteTaker([this] { return PasteIntoEditedCell(); });
    // A reset replaces the cells under the editor and can change the limit, format or column
    // count, on which the widths depend.
    connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
        HideEditor();
        ApplyColumnWidths();
    });
}

// Counts the width in digits of the list's font. A viewport of 500 pixels with 7-pixel digits is
// 71 characters; at limit 0xFFFF that leaves 63 for Byte cells, too few for the 65 that 16 bytes
// need, so 8 columns result.
int MemoryListView::FittingColumns(int format, uint32_t limit) const
{
    // The viewport is the client area without the vertical scroll bar.
    int cw = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0')));
    return MemoryModel::ColumnsForWidth(format, limit, viewport()->width() / cw);
}

int MemoryListView::FittingRows() const
{
    return std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
}

// These widths have to add up to what MemoryModel::ColumnsForWidth reckoned with, or the last
// column would lie out of reach, as the horizontal scroll bar is off.
void MemoryListView::ApplyColumnWidths()
{
    int cw = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0')));
    setColumnWidth(0, MemoryModel::AddressWidthChars(model_.Limit()) * cw);
    for (int c = 1; c <= model_.Columns(); ++c)
        setColumnWidth(c, MemoryModel::CellWidthChars(model_.Format()) * cw);
    if (model_.HasCharacterColumn())
        setColumnWidth(model_.CharacterColumn(), (model_.Columns() * model_.BytesPerCell() + 1) * cw);
}

// Opens the editor on a value cell. The address and character columns, a place outside the grid or
// the lack of a stopped processor close it instead and give false.
bool MemoryListView::BeginEdit(int row, int column)
{
    if (row < 0 || row >= model_.RowCount() || column < 1 || column > model_.Columns() || !source_.WhenStopped()) {
        HideEditor();
        return false;
    }
    int previous = EditRow();
    OpenEditor(row, column, QString::fromStdString(model_.EditText(row, column)));
    // Cleared after the text is set, so that Commit can tell typed text from the text the editor
    // opened with.
    Editor()->setModified(false);
    if (previous >= 0)
        viewport()->update(
            visualRect(model_.index(previous, 0)).united(visualRect(model_.index(previous, model_.Columns()))));
    return true;
}

// An empty rectangle means the cell is scrolled out of view. ASCII cells are one character wide,
// so the editor gets room for a second.
QRect MemoryListView::EditorRect(int row, int column) const
{
    QRect cell = visualRect(model_.index(row, column));
    if (model_.Format() == MWF_ASCII)
        cell.setWidth(cell.width() + fontMetrics().horizontalAdvance(QLatin1Char('0')));
    if (cell.bottom() < 0 || cell.top() > viewport()->height())
        return {};
    return cell.adjusted(-2, -1, 4, 1);
}

// Ends the edit and writes only text the user has changed. CommitEdit is also false for a value
// equal to memory, so updateAllRequested goes out only after a write; otherwise a repaint is
// enough.
void MemoryListView::Commit()
{
    if (EditRow() < 0)
        return;
    int row = EditRow(), column = EditColumn();
    bool modified = Editor()->isModified();
    std::string text = Editor()->text().toStdString();
    HideEditor();
    setFocus();
    if (modified && model_.CommitEdit(row, column, text))
        emit updateAllRequested();
    else
        viewport()->update();
}

// Scrolls within the rows that exist and adds one only at the bottom. False when AppendRow
// refuses, at the end of the space for one.
bool MemoryListView::ScrollDownOneRow()
{
    QScrollBar* bar = verticalScrollBar();
    if (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + 1);
        return true;
    }
    if (!model_.AppendRow())
        return false;
    bar->setValue(bar->maximum());
    return true;
}

// Moves the editor in reading order: Right from the last column of row 2 goes to column 1 of row
// 3, and Left from column 1 goes to the end of the row above. In the very first cell Left stays
// put.
void MemoryListView::Arrow(Qt::Key key)
{
    if (EditRow() < 0)
        return;
    int row = EditRow(), column = EditColumn();
    switch (key) {
    case Qt::Key_Left:
        if (column > 1) {
            --column;
        } else if (row > 0) {
            --row;
            column = model_.Columns();
        }
        break;
    case Qt::Key_Right:
        if (column < model_.Columns()) {
            ++column;
        } else {
            ++row;
            column = 1;
        }
        break;
    case Qt::Key_Up:
        if (row > 0)
            --row;
        break;
    case Qt::Key_Down: ++row; break;
    default: return;
    }
    // The row is at most one below the last, so one AppendRow is enough, and it has to exist
    // before index() can name it. If it cannot be added, the editor stays where it is.
    if (row >= model_.RowCount() && !model_.AppendRow())
        return;
    scrollTo(model_.index(row, column));
    BeginEdit(row, column);
}

void MemoryListView::ControlKey(Qt::Key key)
{
    if (key == Qt::Key_R)
        ToggleBreak(CPF_READ);
    else if (key == Qt::Key_W)
        ToggleBreak(CPF_WRITE);
}

bool MemoryListView::HasBreak(int32_t bit) const
{
    return EditRow() >= 0 && model_.HasAccessFlag(EditRow(), EditColumn(), bit);
}

// The position is read first, as HideEditor ends the edit. The model reports the change of this
// row itself; the signal is for whoever else shows the same byte.
void MemoryListView::ToggleBreak(int32_t bit)
{
    if (EditRow() < 0)
        return;
    int row = EditRow(), column = EditColumn();
    HideEditor();
    model_.ToggleAccessBreak(row, column, bit);
    emit accessBreaksChanged();
}

// False means the paste was not taken here, which includes texts under three characters, such as
// the single value "41". Otherwise the whole text is written from the edited cell on.
bool MemoryListView::PasteIntoEditedCell()
{
    QString text = QApplication::clipboard()->text();
    if (EditRow() < 0 || (model_.Format() != MWF_BYTE && model_.Format() != MWF_ASCII) || text.size() < 3)
        return false;
    uint32_t address = model_.CellAddress(EditRow(), EditColumn());
    HideEditor();
    model_.PasteText(address, text.toStdString());
    emit updateAllRequested();
    return true;
}

void MemoryListView::PasteAtStart()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (mime == nullptr || !mime->hasText())
        return;
    model_.PasteText(model_.Start(), QApplication::clipboard()->text().toStdString());
    emit updateAllRequested();
}

// A click on the address or beside the cells closes the editor; one on the character column does
// so too, through the column check in BeginEdit.
void MemoryListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index.column() == 0) {
        HideEditor();
        return;
    }
    BeginEdit(index.row(), index.column());
}

void MemoryListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (EditRow() >= 0 && Editor()->isVisible()) {
        Editor()->setFocus();
        Editor()->selectAll();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// Paste keys are consumed even without a stopped processor. Down scrolls by a row and can add one,
// since the list has no selection to move.
void MemoryListView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste) ||
        (event->key() == Qt::Key_Insert && (event->modifiers() & Qt::ShiftModifier))) {
        if (source_.WhenStopped())
            PasteAtStart();
        return;
    }
    if (event->key() == Qt::Key_Down && source_.WhenStopped()) {
        ScrollDownOneRow();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Turning down at the last row adds one row for each wheel event, so the grid can be followed to
// the end of its space; other turns scroll as usual.
void MemoryListView::wheelEvent(QWheelEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    if (event->angleDelta().y() < 0 && bar->value() == bar->maximum() && source_.WhenStopped()) {
        ScrollDownOneRow();
        event->accept();
        return;
    }
    QTableView::wheelEvent(event);
}

void MemoryListView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    emit resized();
}

void MemoryListView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    PlaceEditor();
}

// Built afresh for each request, so the check marks and the Paste state match the moment; the
// caller deletes the menu. Paste is enabled only in the two formats PasteText accepts.
QMenu* MemoryListView::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    struct Format {
        int id;
        const char* text;
        int format;
    };
    static const Format kFormats[] = {{ID_MEMORY_BYTE, "Byte", MWF_BYTE},
                                      {ID_MEMORY_SHORT, "Short", MWF_SHORT},
                                      {ID_MEMORY_LONG, "Long", MWF_LONG},
                                      {ID_MEMORY_ASCII, "ASCII", MWF_ASCII}};
    for (const Format& f : kFormats) {
        QAction* a = menu->addAction(QString::fromLatin1(f.text));
        a->setObjectName(IdName(f.id));
        a->setCheckable(true);
        a->setChecked(model_.Format() == f.format);
        int format = f.format;
        connect(a, &QAction::triggered, this, [this, format] { emit formatChosen(format); });
    }
    menu->addSeparator();
    QAction* paste = menu->addAction(QStringLiteral("&Paste"));
    paste->setObjectName(IdName(ID_MEMORY_PASTE));
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    paste->setEnabled(mime != nullptr && mime->hasText() && source_.WhenStopped() &&
                      (model_.Format() == MWF_BYTE || model_.Format() == MWF_ASCII));
    connect(paste, &QAction::triggered, this, &MemoryListView::PasteAtStart);
    menu->addSeparator();
    AddDockItems(menu, this);
    return menu;
}

void MemoryListView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = BuildContextMenu();
    menu->exec(event->globalPos());
    delete menu;
}

// The model is made before the list, which holds a reference to it. modelReset is connected before
// the first FillRows, so that fill already sets the column widths and the title.
MemoryWindow::MemoryWindow(int number, int format, const DataSource& source, QWidget* parent)
    : DataWindow(source, parent), number_(number), model_(std::make_unique<MemoryModel>(source))
{
    setObjectName(IdName(number));
    setWindowTitle(QStringLiteral("Memory"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Address:"), this));
    field_ = new QLineEdit(this);
    field_->setObjectName(IdName(ID_MEMORY_ADDRESS));
    field_->setFont(DebugWindowFont());
    top->addWidget(field_, 1);
    layout->addLayout(top);
    list_ = new MemoryListView(*model_, source, this);
    layout->addWidget(list_, 1);
    resize(460, 220);
    connect(field_, &QLineEdit::returnPressed, this, &MemoryWindow::AddressEntered);
    connect(list_, &MemoryListView::updateAllRequested, this, &DataWindow::updateAllRequested);
    connect(list_, &MemoryListView::accessBreaksChanged, this, [this] { emit accessBreaksChanged(this); });
    connect(list_, &MemoryListView::formatChosen, this, &MemoryWindow::SetFormat);
    // The columns follow the width, so the rows are built again.
    connect(list_, &MemoryListView::resized, this, [this] {
        if (UpdateShape(model_->Format()))
            Rebuild();
    });
    // The space an address shows is not always in the field (an expression
    // names none), so the title says it.
    connect(model_.get(), &QAbstractItemModel::modelReset, this, &MemoryWindow::ShowSpaceInTitle);
    UpdateShape(format);
    model_->FillRows(format, 0, 0);
}

// The dock has a title of its own, so both are set. A space without a name here leaves plain
// "Memory".
void MemoryWindow::ShowSpaceInTitle()
{
    const char* name = "";
    switch (SpaceLetter(model_->Space())) {
    case 'C': name = "CODE"; break;
    case 'X': name = "XDATA"; break;
    case 'D': name = "DATA"; break;
    case 'I': name = "IDATA"; break;
    case 'B': name = "BIT"; break;
    case 'P': name = "PDATA"; break;
    default: break;
    }
    const QString title = *name ? QStringLiteral("Memory [%1]").arg(QLatin1String(name)) : QStringLiteral("Memory");
    setWindowTitle(title);
    if (QDockWidget* dock = DockOf(this))
        dock->setWindowTitle(title);
}

MemoryWindow::~MemoryWindow() = default;

std::string MemoryWindow::AddressText() const
{
    return field_->text().toStdString();
}

// Stores the fitting shape and tells whether the rows must be built again. With 11 rows fitting,
// FillRows builds 12, so 12 or more rows are enough and rows added by scrolling do not count as a
// change.
bool MemoryWindow::UpdateShape(int format)
{
    int columns = list_->FittingColumns(format, model_->Limit());
    int rows = list_->FittingRows();
    bool changed = columns != model_->Columns() || rows + 1 > model_->RowCount();
    model_->SetShape(columns, rows);
    return changed;
}

// The shape is measured first, as the model builds its rows with it. A refused text stays in the
// field as typed; an accepted one is replaced by the model's form, with a blank before the slash
// for instance.
bool MemoryWindow::ApplyAddressText(const std::string& text)
{
    UpdateShape(model_->Format());
    field_->setText(QString::fromStdString(text));
    if (!model_->ApplyAddressText(text))
        return false;
    field_->setText(QString::fromStdString(model_->AddressFieldText()));
    return true;
}

void MemoryWindow::AddressEntered()
{
    std::string text = field_->text().toStdString();
    if (text != model_->LastAppliedText())
        ApplyAddressText(text);
}

// Without a stopped processor FillRows would leave the grid empty, so the old format stays. The
// start address is kept: the same place is shown in other units.
void MemoryWindow::SetFormat(int format)
{
    if (!Source().WhenStopped())
        return;
    list_->HideEditor();
    UpdateShape(format);
    model_->FillRows(format, model_->Space(), model_->Start());
}

void MemoryWindow::Rebuild()
{
    if (!Source().WhenStopped())
        return;  // the next refresh after the stop fits the rows to the size
    UpdateShape(model_->Format());
    model_->FillRows(-1, model_->Space(), model_->Start());
}

void MemoryWindow::RepaintMarks()
{
    model_->RefreshMarks();
}

void MemoryWindow::DoRefresh(const StoppedProcessor&)
{
    // RefreshValues leaves a grid without rows as it is, such as one made while no processor was
    // stopped; the RowCount() test below has it built.
    model_->Refresh();
    // A size change during the run is caught up here, with the marks of the
    // refresh kept.
    if (UpdateShape(model_->Format()) || model_->RowCount() == 0)
        model_->Reshape();
}

QWidget* MemoryWindow::Content()
{
    return list_;
}

// A memory window goes together with the dock made for it.
static void DeleteWithItsDock(MemoryWindow* w)
{
    // Deleting the dock deletes the window inside it, so only one of the two may be deleted. A
    // dock that holds another widget is left alone.
    QDockWidget* dock = DockOf(w);
    if (dock != nullptr && dock->widget() == w)
        delete dock;
    else
        delete w;
}

MemoryWindows::MemoryWindows(const DataSource& source, AppMessages& messages, std::function<void(MemoryWindow*)> place,
                             std::function<bool(MemoryWindow*)> hidden)
    : source_(source), messages_(messages), place_(std::move(place)), hidden_(std::move(hidden))
{
    if (!hidden_) {
        hidden_ = [](MemoryWindow* w) {
            QDockWidget* dock = DockOf(w);
            return dock != nullptr ? dock->isHidden() : w->isHidden();
        };
    }
}

MemoryWindows::~MemoryWindows()
{
    DestroyAll();
}

std::vector<int> MemoryWindows::Ids() const
{
    std::vector<int> ids;
    for (MemoryWindow* w : windows_)
        ids.push_back(w->Number());
    return ids;
}

// Hidden windows go first, so they neither count toward the limit nor hold an id. Gives null,
// after a message, when the limit is reached. The window is placed before its address is applied,
// so the shape is measured after placing. An address that is refused still leaves a usable window.
MemoryWindow* MemoryWindows::Create(int id, int format, const std::string& addressText)
{
    DestroyHidden();
    if (int(windows_.size()) >= kMaxMemoryWindows) {
        messages_.ShowMessage(kTooManyMemoryWindowsText, "", BoxIcon::Exclamation);
        return nullptr;
    }
    std::vector<int> used = Ids();
    // A negative or used id is replaced by the lowest free one: with the first and third ids in
    // use, the second is given.
    if (id < 0 || std::find(used.begin(), used.end(), id) != used.end()) {
        id = kFirstMemoryWindowId;
        while (std::find(used.begin(), used.end(), id) != used.end())
            ++id;
    }
    auto* window = new MemoryWindow(id, format, source_);
    windows_.push_back(window);
    if (place_)
        place_(window);
    window->ApplyAddressText(addressText);
    return window;
}

MemoryWindow* MemoryWindows::CreateFromMenu()
{
    // The field reads the address it shows: code memory from 0.
    MemoryWindow* window = Create(-1, MWF_BYTE, "0x0000");
    if (window != nullptr) {
        FloatWindowOf(window);
        window->show();
    }
    return window;
}

void MemoryWindows::DestroyHidden()
{
    for (auto it = windows_.begin(); it != windows_.end();) {
        MemoryWindow* w = *it;
        if (!hidden_(w)) {
            ++it;
            continue;
        }
        // Erased before the deletion, so the list does not hold a deleted window; erase() gives
        // the next position, hence no ++it on this path.
        it = windows_.erase(it);
        DeleteWithItsDock(w);
    }
}

// Null for skip leaves out no window. The count returned includes the skipped window, but not the
// hidden ones just deleted.
int MemoryWindows::RefreshMemoryWindows(MemoryWindow* skip, bool repaintOnly)
{
    DestroyHidden();
    for (MemoryWindow* w : windows_) {
        if (w == skip)
            continue;
        if (repaintOnly)
            w->RepaintMarks();
        else
            w->Refresh();
    }
    return int(windows_.size());
}

void MemoryWindows::DestroyAll()
{
    for (MemoryWindow* w : windows_)
        DeleteWithItsDock(w);
    windows_.clear();
}

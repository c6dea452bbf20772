#include "views/WatchWindow.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "expr/WatchList.h"
#include "views/ViewDataAsDialog.h"
#include "views/ViewIds.h"
#include "views/WatchListModel.h"

namespace {

constexpr int kImageSize = 16;

// The images of bitmap 176, drawn: connectors in grey, boxes with a sign.
void DrawImage(QPainter& p, const QRect& r, int image)
{
    const QColor line(0x80, 0x80, 0x80);
    const int cx = r.left() + r.width() / 2;
    const int cy = r.top() + r.height() / 2;
    p.setPen(QPen(line, 1));
    auto box = [&](const QString& sign) {
        QRect b(cx - 5, cy - 5, 10, 10);
        p.setPen(QPen(line, 1));
        p.setBrush(Qt::white);
        p.drawRect(b);
        p.setPen(QPen(Qt::black, 1));
        if (sign == QLatin1String("-") || sign == QLatin1String("+"))
            p.drawLine(b.left() + 2, cy, b.right() - 2, cy);
        if (sign == QLatin1String("+"))
            p.drawLine(cx, b.top() + 2, cx, b.bottom() - 2);
        if (sign == QLatin1String("?")) {
            QFont f = p.font();
            f.setPixelSize(9);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Qt::red);
            p.drawText(b, Qt::AlignCenter, sign);
        }
    };
    switch (image) {
    case WI_LEAF: p.drawLine(cx, cy, r.right(), cy); break;
    case WI_VERTICAL: p.drawLine(cx, r.top(), cx, r.bottom()); break;
    case WI_TEE:
        p.drawLine(cx, r.top(), cx, r.bottom());
        p.drawLine(cx, cy, r.right(), cy);
        break;
    case WI_CORNER:
        p.drawLine(cx, r.top(), cx, cy);
        p.drawLine(cx, cy, r.right(), cy);
        break;
    case WS_EXPANDED_CHILD:
    case WS_EXPANDED: box(QStringLiteral("-")); break;
    case WS_COLLAPSED_CHILD:
    case WS_COLLAPSED: box(QStringLiteral("+")); break;
    case WS_ILLEGAL: box(QStringLiteral("?")); break;
    default: break;
    }
}

class WatchDelegate : public QStyledItemDelegate {
public:
    explicit WatchDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        if (option.state & QStyle::State_Selected)
            p->fillRect(option.rect, option.palette.highlight().color().lighter(170));
        QRect text = option.rect.adjusted(3, 0, -2, 0);
        if (index.column() == WatchList::ColumnExpression) {
            QList<int> images = index.data(WatchListModel::ImagesRole).value<QList<int>>();
            int x = option.rect.left();
            for (int image : images) {
                DrawImage(*p,
                          QRect(x, option.rect.top() + (option.rect.height() - kImageSize) / 2, kImageSize, kImageSize),
                          image);
                x += kImageSize;
            }
            text.setLeft(x + 2);
        }
        QVariant fg = index.data(Qt::ForegroundRole);
        p->setPen(fg.isValid() ? fg.value<QBrush>().color() : option.palette.text().color());
        p->setFont(option.font);
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        // The divider at the column border and the dotted row separator.
        p->setPen(QPen(QColor(0xC0, 0xC0, 0xC0), 1, Qt::DotLine));
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        if (index.column() == WatchList::ColumnExpression) {
            p->setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
            p->drawLine(option.rect.topRight(), option.rect.bottomRight());
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        return QSize(s.width(), std::max(s.height(), kImageSize + 2));
    }
};

}  // namespace

WatchListView::WatchListView(WatchList& list, const DataSource& source, QWidget* parent)
    : QTreeView(parent), InPlaceEditing(this), list_(list), model_(new WatchListModel(list, this)), source_(source)
{
    setModel(model_);
    setFont(DebugWindowFont());
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new WatchDelegate(this));
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
    setColumnWidth(WatchList::ColumnExpression, 130);
    connect(model_, &WatchListModel::valueWritten, this, &WatchListView::updateAllRequested);
    list_.SetStoppedSource([&source] { return source.WhenStopped(); });
    // Rows come and go under the editor: it stays with its cell or goes.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { HideEditor(); });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { HideEditor(); });
    connect(header(), &QHeaderView::sectionResized, this, [this] { PlaceEditor(); });
}

QRect WatchListView::BoxRect(int row) const
{
    QModelIndex index = model_->index(row, WatchList::ColumnExpression);
    QRect cell = visualRect(index);
    int images = int(list_.RowImages(row).size());
    if (images == 0)
        return QRect();
    return QRect(cell.left() + (images - 1) * kImageSize, cell.top(), kImageSize, cell.height());
}

bool WatchListView::BeginEdit(int row, int column)
{
    // A new expression is evaluated as it is committed, so neither column
    // is edited while a run owns the processor.
    if (!list_.CanEdit(row, column) || !source_.WhenStopped())
        return false;
    OpenEditor(row, column, QString::fromLatin1(list_.EditText(row, column)));
    return true;
}

QRect WatchListView::EditorRect(int row, int column) const
{
    QRect cell = visualRect(model_->index(row, column));
    if (column == WatchList::ColumnExpression)
        cell.setLeft(cell.left() + int(list_.RowImages(row).size()) * kImageSize);
    return cell.isEmpty() ? QRect() : cell.adjusted(0, -1, 0, 1);
}

void WatchListView::Commit()
{
    if (EditRow() < 0)
        return;
    // Opened before a run began: the text waits in the editor for the stop.
    const std::optional<StoppedProcessor> processor = source_.WhenStopped();
    if (!processor)
        return;
    int row = EditRow();
    int column = EditColumn();
    std::string text = Editor()->text().toStdString();
    HideEditor();
    if (column == WatchList::ColumnExpression) {
        const bool wasLast = row == list_.RowCount() - 1;
        const bool committed = list_.CommitExpression(*processor, row, text);
        // A new watch went in: the editor moves on to the new empty row, so
        // that the next expression typed has a place.
        const int empty = list_.RowCount() - 1;
        if (wasLast && committed && empty != row && BeginEdit(empty, WatchList::ColumnExpression))
            return;
    } else {
        list_.CommitValue(*processor, row, text);
    }
    setFocus();
}

void WatchListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeView::mousePressEvent(event);
        return;
    }
    QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        HideEditor();
        return;
    }
    int row = index.row();
    const WatchRow* r = list_.Row(row);
    if (index.column() == WatchList::ColumnExpression && BoxRect(row).contains(event->position().toPoint()) &&
        r != nullptr &&
        (r->state == WS_EXPANDED || r->state == WS_COLLAPSED || r->state == WS_EXPANDED_CHILD ||
         r->state == WS_COLLAPSED_CHILD)) {
        HideEditor();
        if (const std::optional<StoppedProcessor> processor = source_.WhenStopped())
            list_.ToggleRow(*processor, row);
        return;
    }
    if (!BeginEdit(row, index.column()))
        HideEditor();
}

void WatchListView::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    PlaceEditor();
}

QMenu* WatchListView::ContextMenuFor(int row, int column)
{
    const WatchRow* r = list_.Row(row);
    if (r == nullptr)
        return nullptr;
    auto* menu = new QMenu(this);
    if (column == WatchList::ColumnValue) {
        WatchList::ValueMenu state = list_.ValueMenuFor(row);
        auto format = [&](const char* text, int code, bool enabled) {
            QAction* a = menu->addAction(QString::fromLatin1(text));
            a->setEnabled(enabled);
            a->setCheckable(true);
            a->setChecked(r->format == code);
            connect(a, &QAction::triggered, this, [this, row, code] {
                if (const std::optional<StoppedProcessor> processor = source_.WhenStopped())
                    list_.SetRowFormat(*processor, row, code);
            });
        };
        format("Decimal", WF_DECIMAL, state.formatsEnabled);
        format("Hexadecimal", WF_HEX, state.formatsEnabled);
        format("Binary", WF_BINARY, state.formatsEnabled && state.binaryEnabled);
        menu->addSeparator();
        AddDockItems(menu, this);
        return menu;
    }
    WatchList::ExpressionMenu state = list_.ExpressionMenuFor(row);
    if (state.kind == WatchList::ExpressionMenu::WatchMenu) {
        QAction* del = menu->addAction(QStringLiteral("Delete Watch"));
        del->setEnabled(state.deleteEnabled);
        connect(del, &QAction::triggered, this, [this, row] {
            HideEditor();
            if (const std::optional<StoppedProcessor> processor = source_.WhenStopped())
                list_.DeleteWatch(*processor, row);
        });
        QAction* change = menu->addAction(QString::fromLatin1(state.changeText));
        change->setEnabled(state.changeEnabled);
        connect(change, &QAction::triggered, this, [this, row] {
            if (source_.WhenStopped() && list_.ChangeSpace(row))
                emit updateAllRequested();
        });
        return menu;
    }
    delete menu;
    return nullptr;
}

void WatchListView::ViewDataAs(int row)
{
    ViewDataAsDialog dialog(list_.ViewDataAsCurrent(row), this);
    int answer = dialog.exec();
    // The dialog may have waited while a run began.
    const std::optional<StoppedProcessor> processor = source_.WhenStopped();
    if (!processor)
        return;
    if (answer == ViewDataAsDialog::Deleted) {
        HideEditor();
        list_.DeleteWatch(*processor, row);
    } else if (answer == QDialog::Accepted) {
        list_.ApplyViewDataAs(*processor, row, dialog.Choice());
    }
}

void WatchListView::contextMenuEvent(QContextMenuEvent* event)
{
    QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    if (index.column() == WatchList::ColumnExpression &&
        list_.ExpressionMenuFor(index.row()).kind == WatchList::ExpressionMenu::ViewDataAs) {
        ViewDataAs(index.row());
        return;
    }
    QMenu* menu = ContextMenuFor(index.row(), index.column());
    if (menu == nullptr)
        return;
    menu->exec(event->globalPos());
    delete menu;
}

WatchWindow::WatchWindow(WatchList& list, const DataSource& source, QWidget* parent)
    : DataWindow(source, parent), view_(new WatchListView(list, source, this))
{
    setObjectName(IdName(ID_WATCH_BAR));
    setWindowTitle(QStringLiteral("Watch"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    connect(view_, &WatchListView::updateAllRequested, this, &DataWindow::updateAllRequested);
}

int WatchWindow::FirstColumnWidth() const
{
    return view_->columnWidth(WatchList::ColumnExpression);
}

void WatchWindow::SetFirstColumnWidth(int width)
{
    if (width > 0)
        view_->setColumnWidth(WatchList::ColumnExpression, width);
}

void WatchWindow::DoRefresh(const StoppedProcessor& processor)
{
    view_->List().RefreshAll(processor, true);
}

QWidget* WatchWindow::Content()
{
    return view_;
}

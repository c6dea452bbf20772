/*
 * Adapts a WatchList to Qt's item views as a flat table. Views read rows through data() and
 * flags(), and edits go through setData() to the list's commit functions, which need a stopped
 * processor. In the other direction the model is the list's listener and turns its notices into
 * model signals. list_ becomes null when the list is destroyed first, so the methods that read the
 * list test it.
 */
#include "views/WatchListModel.h"

#include <QBrush>
#include <QColor>
#include <QList>

WatchListModel::WatchListModel(WatchList& list, QObject* parent) : QAbstractItemModel(parent), list_(&list)
{
    list.SetListener(this);
}

WatchListModel::~WatchListModel()
{
    // The list must not keep a pointer to a model that is gone. After ListDestroyed there is
    // nothing left to unregister from.
    if (list_ != nullptr)
        list_->SetListener(nullptr);
}

void WatchListModel::RowsChanged(int first, int last)
{
    // One signal covers the full width of the changed rows, as a change can affect the text, the
    // images and the colour together.
    emit dataChanged(index(first, 0), index(last, WatchList::ColumnCount - 1));
}

void WatchListModel::ListDestroyed()
{
    // The pointer is cleared inside the reset, so views drop their old indexes and then read a row
    // count of 0.
    beginResetModel();
    list_ = nullptr;
    endResetModel();
}

QModelIndex WatchListModel::index(int row, int column, const QModelIndex& parent) const
{
    if (list_ == nullptr || parent.isValid() || row < 0 || row >= list_->RowCount() || column < 0 ||
        column >= WatchList::ColumnCount)
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex WatchListModel::parent(const QModelIndex&) const
{
    // The tree is drawn from levels; the model itself is a flat list.
    return QModelIndex();
}

int WatchListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows have no children here, even those drawn as expanded.
    return parent.isValid() || list_ == nullptr ? 0 : list_->RowCount();
}

int WatchListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : WatchList::ColumnCount;
}

QVariant WatchListModel::data(const QModelIndex& index, int role) const
{
    // Row() can answer null, which gives an empty value for every role.
    const WatchRow* row = index.isValid() && list_ != nullptr ? list_->Row(index.row()) : nullptr;
    if (row == nullptr)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromLatin1(index.column() == WatchList::ColumnExpression ? row->label : row->valueText);
    case Qt::EditRole: return QString::fromLatin1(list_->EditText(index.row(), index.column()));
    case Qt::ToolTipRole:
        // Why the value could not be shown or written.
        if (index.column() == WatchList::ColumnValue && !row->reason.empty())
            return QString::fromLatin1(row->reason);
        return QVariant();
    case Qt::ForegroundRole:
        if (index.column() == WatchList::ColumnValue && row->changed)
            return QBrush(QColor(Qt::red));
        return QVariant();
    case LevelRole: return row->level;
    case StateRole: return row->state;
    case ChangedRole: return row->changed;
    case LastChildRole: return row->lastChild;
    case ImagesRole: {
        QList<int> images;
        for (int image : list_->RowImages(index.row()))
            images.append(image);
        // Stored as QList<int>, the exact type that WatchDelegate::paint takes out again.
        return QVariant::fromValue(images);
    }
    default: return QVariant();
    }
}

QVariant WatchListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    // The list supplies this title itself; it is empty once the list is gone.
    if (section == WatchList::ColumnExpression)
        return list_ != nullptr ? QString::fromStdString(list_->ExpressionTitle()) : QString();
    if (section == WatchList::ColumnValue)
        return QStringLiteral("Value");
    return QVariant();
}

Qt::ItemFlags WatchListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (list_ != nullptr && list_->CanEdit(index.row(), index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool WatchListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // No dataChanged is emitted here: it comes from RowsChanged when the list reports the change.
    // A false result can mean that a run is in progress or that the list refused the text.
    if (!index.isValid() || role != Qt::EditRole || list_ == nullptr)
        return false;
    const std::optional<StoppedProcessor> processor = list_->WhenStopped();
    if (!processor)
        return false;
    std::string text = value.toString().toStdString();
    if (index.column() == WatchList::ColumnExpression)
        return list_->CommitExpression(*processor, index.row(), text);
    return list_->CommitValue(*processor, index.row(), text);
}

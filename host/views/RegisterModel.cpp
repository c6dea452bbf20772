#include "views/RegisterModel.h"

#include <QBrush>
#include <QColor>

#include "common/Processor.h"

bool ParseRegisterLiteral(const std::string& text, uint64_t& value)
{
    const std::optional<TypedNumber> n = ReadTypedNumber(text, kRegisterForms);
    if (n)
        value = n->magnitude;
    return n.has_value();
}

RegisterModel::RegisterModel(const DataSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source)
{
}

void RegisterModel::Fill()
{
    beginResetModel();
    rows_.clear();
    table_ = RegisterTable();
    if (const std::optional<StoppedProcessor> cpu = source_.WhenStopped()) {
        table_ = RegisterTable(**cpu);
        for (int r = 0; r < table_.Count(); ++r)
            rows_.push_back({table_.Text(**cpu, r), false});
    }
    endResetModel();
}

void RegisterModel::Refresh()
{
    const std::optional<StoppedProcessor> cpu = source_.WhenStopped();
    if (!cpu)
        return;
    for (int r = RowCount() - 1; r >= 0; --r) {
        Row& row = rows_[size_t(r)];
        std::string text = table_.Text(**cpu, r);
        bool changed = text != row.text;
        if (changed || row.changed) {
            row.changed = changed;
            row.text = std::move(text);
            emit dataChanged(index(r, 0), index(r, ColumnValue));
        }
    }
}

std::string RegisterModel::Name(int row) const { return row >= 0 && row < RowCount() ? table_.Name(row) : std::string(); }

std::string RegisterModel::ValueText(int row) const
{
    return row >= 0 && row < RowCount() ? rows_[size_t(row)].text : std::string();
}

bool RegisterModel::Changed(int row) const { return row >= 0 && row < RowCount() && rows_[size_t(row)].changed; }

bool RegisterModel::Commit(int row, const std::string& text)
{
    const std::optional<StoppedProcessor> cpu = source_.WhenStopped();
    return cpu && row >= 0 && row < RowCount() && table_.Write(**cpu, row, text);
}

int RegisterModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }

int RegisterModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant RegisterModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= RowCount())
        return QVariant();
    const Row& row = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(index.column() == ColumnName ? Name(index.row()) : row.text);
    case Qt::ForegroundRole:
        if (index.column() == ColumnValue && row.changed)
            return QBrush(QColor(255, 0, 0));
        return QVariant();
    case ChangedRole:
        return row.changed;
    default:
        return QVariant();
    }
}

QVariant RegisterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == ColumnName ? QStringLiteral("Register") : QStringLiteral("Wert");
}

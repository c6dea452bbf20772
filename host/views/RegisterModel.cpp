#include "RegisterModel.h"

#include <QBrush>
#include <QColor>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "RegisterTable.h"
#include "common/Processor.h"

bool ParseRegisterLiteral(const std::string& text, uint64_t& value)
{
    if (text.empty())
        return false;
    auto all = [&](size_t from, size_t to, int (*test)(int)) {
        if (from >= to)
            return false;
        for (size_t i = from; i < to; ++i)
            if (!test(static_cast<unsigned char>(text[i])))
                return false;
        return true;
    };
    auto isBinary = [](int c) { return c == '0' || c == '1' ? 1 : 0; };
    // Values wider than 32 bits are refused by the width check, so the
    // digits are read into 64 bits and clipped at a bound that is too big.
    auto read = [&](size_t from, size_t to, int base) {
        uint64_t v = 0;
        for (size_t i = from; i < to; ++i) {
            int c = std::toupper(static_cast<unsigned char>(text[i]));
            v = v * uint64_t(base) + uint64_t(std::isdigit(c) ? c - '0' : c - 'A' + 10);
            if (v > 0xFFFFFFFFFull)
                v = 0xFFFFFFFFFull;
        }
        return v;
    };
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (!all(2, text.size(), std::isxdigit))
            return false;
        value = read(2, text.size(), 16);
        return true;
    }
    char last = char(std::toupper(static_cast<unsigned char>(text.back())));
    if (last == 'B' && all(0, text.size() - 1, isBinary)) {
        value = read(0, text.size() - 1, 2);
        return true;
    }
    if (all(0, text.size(), std::isdigit)) {
        value = read(0, text.size(), 10);
        return true;
    }
    return false;
}

RegisterModel::RegisterModel(const DataSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source)
{
}

int32_t RegisterModel::BankOffset(CProcessor& cpu, const RegisterEntry& entry)
{
    return (entry.bankRelative & REG_BANK_RELATIVE) != 0 ? cpu.GetRegisterBankOffset(0) : 0;
}

std::string RegisterModel::ValueOf(CProcessor& cpu, const RegisterEntry& entry)
{
    return FormatRegisterValue(FormatOfRegisterKind(entry.kind), entry.value + BankOffset(cpu, entry));
}

void RegisterModel::Fill()
{
    beginResetModel();
    rows_.clear();
    if (const std::optional<StoppedProcessor> cpu = source_.WhenStopped()) {
        for (RegisterEntry* e = (*cpu)->GetRegister(0); e != nullptr; e = (*cpu)->GetRegister(-1))
            rows_.push_back({e, ValueOf(**cpu, *e), false});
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
        std::string text = ValueOf(**cpu, *row.entry);
        bool changed = text != row.text;
        if (changed || row.changed) {
            row.changed = changed;
            row.text = std::move(text);
            emit dataChanged(index(r, 0), index(r, ColumnValue));
        }
    }
}

std::string RegisterModel::Name(int row) const
{
    if (row < 0 || row >= RowCount())
        return {};
    return std::string(rows_[size_t(row)].entry->name, strnlen(rows_[size_t(row)].entry->name, 11));
}

std::string RegisterModel::ValueText(int row) const
{
    return row >= 0 && row < RowCount() ? rows_[size_t(row)].text : std::string();
}

bool RegisterModel::Changed(int row) const { return row >= 0 && row < RowCount() && rows_[size_t(row)].changed; }

bool RegisterModel::Commit(int row, const std::string& text)
{
    const std::optional<StoppedProcessor> cpu = source_.WhenStopped();
    if (!cpu || row < 0 || row >= RowCount())
        return false;
    RegisterEntry& e = *rows_[size_t(row)].entry;
    RegisterFormat format = FormatOfRegisterKind(e.kind);
    int bytes = RegisterFormatSize(format);
    uint64_t value = 0;
    if (bytes == 0 || !ParseRegisterLiteral(text, value))
        return false;
    if (bytes < 4 && value >= (uint64_t(1) << (8 * bytes)))
        return false;
    if (value > 0xFFFFFFFFull)
        return false;
    uint8_t* p = e.value + BankOffset(**cpu, e);
    uint32_t v = uint32_t(value);
    if (format == RegisterFormat::WordLowFirst || format == RegisterFormat::LongLowFirst) {
        for (int i = 0; i < bytes; ++i)
            p[i] = uint8_t(v >> (8 * i));
    } else if (bytes == 1) {
        p[0] = uint8_t(v);
    } else if (bytes == 2) {
        uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    } else {
        std::memcpy(p, &v, 4);
    }
    return true;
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

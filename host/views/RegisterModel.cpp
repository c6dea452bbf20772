#include "RegisterModel.h"

#include <QBrush>
#include <QColor>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/Processor.h"

namespace {

enum : int32_t {
    KIND_8 = 1,
    KIND_16 = 2,
    KIND_32 = 4,
    KIND_16_LOW_FIRST = 8,
    KIND_32_LOW_FIRST = 0x10,
    KIND_BITS_8 = 0x100,
    KIND_BITS_16 = 0x200,
    KIND_BITS_32 = 0x400,
};

std::string Binary(uint32_t value, int bits)
{
    std::string text;
    for (int i = bits - 1; i >= 0; --i)
        text += (value >> i) & 1 ? '1' : '0';
    return text + "B";
}

// Width in bytes the kind is written with; 0 for an unknown kind.
int KindBytes(int32_t kind)
{
    if (kind & (KIND_8 | KIND_BITS_8))
        return 1;
    if (kind & (KIND_16 | KIND_16_LOW_FIRST | KIND_BITS_16))
        return 2;
    if (kind & (KIND_32 | KIND_32_LOW_FIRST | KIND_BITS_32))
        return 4;
    return 0;
}

}  // namespace

std::string RegisterValueText(const RegisterEntry& entry, int32_t bankOffset)
{
    const uint8_t* p = entry.value + bankOffset;
    char text[48];
    int32_t kind = entry.kind;
    if (kind & KIND_8) {
        std::snprintf(text, sizeof text, "0x%2.2X", p[0]);
    } else if (kind & KIND_16) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        std::snprintf(text, sizeof text, "0x%4.4X", v);
    } else if (kind & KIND_32) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        std::snprintf(text, sizeof text, "0x%8.8X", v);
    } else if (kind & KIND_16_LOW_FIRST) {
        std::snprintf(text, sizeof text, "0x%2.2X%2.2X", p[1], p[0]);
    } else if (kind & KIND_32_LOW_FIRST) {
        std::snprintf(text, sizeof text, "0x%2.2X%2.2X%2.2X%2.2X", p[3], p[2], p[1], p[0]);
    } else if (kind & KIND_BITS_8) {
        return Binary(p[0], 8);
    } else if (kind & KIND_BITS_16) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return Binary(v, 16);
    } else if (kind & KIND_BITS_32) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return Binary(v, 32);
    } else {
        return "xxxERROR";
    }
    return text;
}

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

int32_t RegisterModel::BankOffset(const RegisterEntry& entry) const
{
    return (entry.bankRelative & REG_BANK_RELATIVE) != 0 ? source_.processor->GetRegisterBankOffset(0) : 0;
}

void RegisterModel::Fill()
{
    beginResetModel();
    rows_.clear();
    if (source_.Available()) {
        for (RegisterEntry* e = source_.processor->GetRegister(0); e != nullptr;
             e = source_.processor->GetRegister(-1))
            rows_.push_back({e, RegisterValueText(*e, BankOffset(*e)), false});
    }
    endResetModel();
}

void RegisterModel::Refresh()
{
    if (!source_.Available())
        return;
    for (int r = RowCount() - 1; r >= 0; --r) {
        Row& row = rows_[size_t(r)];
        std::string text = RegisterValueText(*row.entry, BankOffset(*row.entry));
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
    if (!source_.Available() || row < 0 || row >= RowCount())
        return false;
    RegisterEntry& e = *rows_[size_t(row)].entry;
    int bytes = KindBytes(e.kind);
    uint64_t value = 0;
    if (bytes == 0 || !ParseRegisterLiteral(text, value))
        return false;
    if (bytes < 4 && value >= (uint64_t(1) << (8 * bytes)))
        return false;
    if (value > 0xFFFFFFFFull)
        return false;
    uint8_t* p = e.value + BankOffset(e);
    uint32_t v = uint32_t(value);
    if (e.kind & (KIND_16_LOW_FIRST | KIND_32_LOW_FIRST)) {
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

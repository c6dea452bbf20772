/*
 * Presents the processor's registers to a Qt view as one flat list: the table's rows, the PSW bits
 * below PSW, and an SFR group that opens and closes. Fill rebuilds the rows inside a model reset,
 * while Refresh keeps the rows and only rereads their texts and marks. Commit writes to the
 * processor but does not touch the row's text, so a Refresh has to follow for the new value to
 * show. What Row::index means depends on the row's kind, which is why ReadText and Commit both
 * switch on it.
 */
#include "views/RegisterModel.h"

#include <QBrush>
#include <QColor>

#include <cstdio>

#include "common/Processor.h"

// On failure value keeps what the caller put there, so the result must be tested before value is
// used.
bool ParseRegisterLiteral(const std::string& text, uint64_t& value)
{
    const std::optional<TypedNumber> n = ReadTypedNumber(text, kRegisterForms);
    if (n)
        value = n->magnitude;
    return n.has_value();
}

RegisterModel::RegisterModel(const DataSource& source, QObject* parent) : QAbstractTableModel(parent), source_(source)
{
}

namespace {

// The PSW flags from bit 7 down; bit 1 is free for the user and unnamed.
struct FlagName {
    const char* name;
    // Becomes Row::index of the flag's row and so the shift count in ReadText and Commit.
    int bit;
};
constexpr FlagName kPswFlags[] = {{"CY", 7}, {"AC", 6}, {"F0", 5}, {"RS1", 4}, {"RS0", 3}, {"OV", 2}, {"P", 0}};

// The 8051's special function registers by direct address, as every
// derivative has them.
struct SfrName {
    const char* name;
    int address;
};
constexpr SfrName kSfrs[] = {{"P0", 0x80},   {"SP", 0x81},   {"DPL", 0x82},  {"DPH", 0x83},  {"PCON", 0x87},
                             {"TCON", 0x88}, {"TMOD", 0x89}, {"TL0", 0x8A},  {"TL1", 0x8B},  {"TH0", 0x8C},
                             {"TH1", 0x8D},  {"P1", 0x90},   {"SCON", 0x98}, {"SBUF", 0x99}, {"P2", 0xA0},
                             {"IE", 0xA8},   {"P3", 0xB0},   {"IP", 0xB8}};

constexpr const char* kFlagIndent = "  ";

// Keeps the low byte only and pads to two digits: 5 gives "0x05". Commit hands this text to the
// table's Write, so it has to stay a valid register literal.
std::string ByteText(uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(value & 0xFF));
    return text;
}

}  // namespace

// Works in two passes, because the place for the flag rows is known only after the whole table has
// been searched. Call it only between beginResetModel and endResetModel, since it replaces rows_.
void RegisterModel::Build(CProcessor& cpu)
{
    rows_.clear();
    pswRow_ = -1;
    table_ = RegisterTable(cpu);
    int flagsAfter = -1;
    for (int r = 0; r < table_.Count(); ++r) {
        const std::string name = table_.Name(r);
        // pswRow_ is the first one-byte entry named exactly "PSW", the one the flags are read
        // from. Later entries that are "PSW" only after trimming move the flags further down: with
        // "PSW" in row 4 and " PSW" in row 5, pswRow_ is 4 and the flags follow row 5. Without a
        // match flagsAfter stays -1 and no flag rows appear.
        if (pswRow_ < 0 && name == "PSW" && RegisterFormatSize(table_.Format(r)) == 1)
            pswRow_ = r;
        if (pswRow_ >= 0 && (r == pswRow_ || Trim(name) == "PSW"))
            flagsAfter = r;
    }
    for (int r = 0; r < table_.Count(); ++r) {
        // The table row is stored because model rows and table rows drift apart: if the flags
        // follow table row 4, their seven rows push table row 5 to model row 12.
        rows_.push_back({Kind::Table, r, table_.Name(r), {}, false});
        if (r == flagsAfter)
            for (const FlagName& flag : kPswFlags)
                rows_.push_back({Kind::Flag, flag.bit, std::string(kFlagIndent) + flag.name, {}, false});
    }
    rows_.push_back({Kind::Group, 0, "SFR", {}, false});
    if (sfrOpen_)
        for (const SfrName& sfr : kSfrs) {
            // A register the table already has under its trimmed name is left out of the group, so
            // it is not shown twice.
            bool listed = false;
            for (int r = 0; r < table_.Count(); ++r)
                listed = listed || Trim(table_.Name(r)) == sfr.name;
            if (!listed)
                rows_.push_back({Kind::Sfr, sfr.address, std::string(kFlagIndent) + sfr.name, {}, false});
        }
    // Texts come last, since reading a flag needs pswRow_ and reading the group needs its open
    // state.
    for (Row& row : rows_)
        row.text = ReadText(cpu, row);
}

std::string RegisterModel::ReadText(CProcessor& cpu, const Row& row) const
{
    switch (row.kind) {
    case Kind::Table: return table_.Text(cpu, row.index);
    case Kind::Flag: {
        const uint8_t* psw = table_.Bytes(cpu, pswRow_);
        // With PSW at 0x81, CY gives 0x81 >> 7 & 1 = 1 and OV gives 0x81 >> 2 & 1 = 0. A null
        // pointer reads as "0".
        return psw != nullptr && (*psw >> row.index & 1) ? "1" : "0";
    }
    case Kind::Group: return sfrOpen_ ? "[-]" : "[+]";
    case Kind::Sfr: {
        uint32_t value = 0;
        // A read that returns 0 shows as "--", which keeps it apart from a register that holds
        // 0x00.
        return cpu.Read(uint32_t(row.index), &value, MS_DATA) != 0 ? ByteText(value) : "--";
    }
    }
    return {};
}

// Without a stopped processor the list ends up empty. After a successful build it has at least the
// group row, so a row count of 0 means it has not been filled.
void RegisterModel::Fill()
{
    beginResetModel();
    rows_.clear();
    table_ = RegisterTable();
    if (const std::optional<StoppedProcessor> cpu = source_.WhenStopped())
        Build(**cpu);
    endResetModel();
}

void RegisterModel::SetSfrGroupOpen(bool open)
{
    if (open == sfrOpen_)
        return;
    // Rebuilding also drops the change marks of all rows. If the processor is running, the new
    // state is kept and takes effect at the next Fill.
    sfrOpen_ = open;
    Fill();
}

bool RegisterModel::IsGroupRow(int row) const
{
    return row >= 0 && row < RowCount() && rows_[size_t(row)].kind == Kind::Group;
}

// Compares the stored name, indent included: the carry flag's row is found as "  CY", not "CY".
int RegisterModel::RowOfName(const std::string& name) const
{
    for (int r = 0; r < RowCount(); ++r)
        if (rows_[size_t(r)].name == name)
            return r;
    return -1;
}

void RegisterModel::Refresh()
{
    const std::optional<StoppedProcessor> cpu = source_.WhenStopped();
    if (!cpu)
        return;
    for (int r = RowCount() - 1; r >= 0; --r) {
        Row& row = rows_[size_t(r)];
        std::string text = ReadText(**cpu, row);
        // The group's text is only its open or closed sign, so it never counts as a changed value.
        bool changed = text != row.text && row.kind != Kind::Group;
        // The second condition catches rows that lose their mark. A value going from 0x10 to 0x12
        // is marked; at the next refresh, still 0x12, the mark goes and the view is told once more
        // to repaint it; after that the row stays quiet.
        if (changed || row.changed) {
            row.changed = changed;
            row.text = std::move(text);
            emit dataChanged(index(r, 0), index(r, ColumnValue));
        }
    }
}

std::string RegisterModel::Name(int row) const
{
    return row >= 0 && row < RowCount() ? rows_[size_t(row)].name : std::string();
}

std::string RegisterModel::ValueText(int row) const
{
    return row >= 0 && row < RowCount() ? rows_[size_t(row)].text : std::string();
}

bool RegisterModel::Changed(int row) const
{
    return row >= 0 && row < RowCount() && rows_[size_t(row)].changed;
}

bool RegisterModel::Commit(int row, const std::string& text)
{
    const std::optional<StoppedProcessor> cpu = source_.WhenStopped();
    if (!cpu || row < 0 || row >= RowCount())
        return false;
    const Row& r = rows_[size_t(row)];
    switch (r.kind) {
    case Kind::Table: return table_.Write(**cpu, r.index, text);
    case Kind::Flag: {
        uint64_t bit = 0;
        uint8_t* psw = table_.Bytes(**cpu, pswRow_);
        // A flag takes 0 or 1 only; "2" is refused, not cut down to its lowest bit.
        if (psw == nullptr || !ParseRegisterLiteral(text, bit) || bit > 1)
            return false;
        // Changes one bit and keeps the other seven: from 0x81, setting OV gives 0x85 and clearing
        // CY gives 0x01. The whole byte then goes through the table's Write like a typed PSW
        // value.
        const uint32_t value = bit ? (*psw | 1u << r.index) : (*psw & ~(1u << r.index));
        return table_.Write(**cpu, pswRow_, ByteText(value));
    }
    case Kind::Sfr: {
        uint64_t value = 0;
        // Checked before the cast to a byte, which would turn 256 into 0.
        if (!ParseRegisterLiteral(text, value) || value > 0xFF)
            return false;
        const uint8_t byte = uint8_t(value);
        return (*cpu)->Write(uint32_t(r.index), &byte, MS_DATA) != 0;
    }
    case Kind::Group: return false;
    }
    return false;
}

int RegisterModel::rowCount(const QModelIndex& parent) const
{
    // Qt asks this for cells as well; answering 0 for a valid parent keeps the table flat.
    return parent.isValid() ? 0 : RowCount();
}

int RegisterModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RegisterModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= RowCount())
        return QVariant();
    const Row& row = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(index.column() == ColumnName ? row.name : row.text);
    case Qt::ForegroundRole:
        if (index.column() == ColumnValue && row.changed)
            return QBrush(QColor(255, 0, 0));
        return QVariant();
    case ChangedRole: return row.changed;
    default: return QVariant();
    }
}

QVariant RegisterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == ColumnName ? QStringLiteral("Register") : QStringLiteral("Wert");
}

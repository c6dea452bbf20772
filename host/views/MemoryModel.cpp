#include "views/MemoryModel.h"

#include <QBrush>
#include <QColor>

#include <cctype>
#include <cstdio>

#include "app/CommandInterpreter.h"  // MemoryWindowFormat
#include "common/PlainText.h"
#include "common/Processor.h"
#include "debuginfo/DebugDatabase.h"
#include "expr/Expression.h"

namespace {

// Decimal digits only, or an optional 0x and hexadecimal digits only.
bool ParseAddressNumber(const std::string& text, uint32_t& out)
{
    const std::optional<uint32_t> n = ReadNumber32(text, kNumberDecimal | kNumberHexPrefix | kNumberBareHex);
    if (n)
        out = *n;
    return n.has_value();
}

std::string HexDigits(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

int DigitsForLimit(uint32_t limit)
{
    return limit == 0xFF ? 2 : limit == 0xFFFF ? 4 : 8;
}

bool Printable(uint32_t c)
{
    return c >= 0x20 && c < 0x7F;
}

}  // namespace

MemoryModel::MemoryModel(const DataSource& source, QObject* parent) : QAbstractTableModel(parent), source_(source) {}

int MemoryModel::CellWidthChars(int format)
{
    switch (format) {
    case MWF_SHORT: return 5;
    case MWF_LONG: return 9;
    case MWF_ASCII: return 1;
    default: return 3;
    }
}

int MemoryModel::AddressWidthChars(uint32_t limit)
{
    return limit == 0xFF ? 6 : limit == 0xFFFF ? 8 : 12;
}

int MemoryModel::ColumnsForWidth(int format, uint32_t limit, int widthChars)
{
    const int cell = CellWidthChars(format);
    const int bytesPerCell = format == MWF_SHORT ? 2 : format == MWF_LONG ? 4 : 1;
    const int room = widthChars - AddressWidthChars(limit);
    auto fits = [&](int bytes) {
        const int characters = format == MWF_ASCII ? 0 : bytes + 1;
        return bytes / bytesPerCell * cell + characters <= room;
    };
    // Rows of 16 or 8 bytes (ASCII: any multiple of 8 up to 64), so that row
    // addresses stay round; narrower than 8 only when 8 do not fit.
    if (format == MWF_ASCII) {
        for (int bytes = 64; bytes >= 8; bytes -= 8)
            if (fits(bytes))
                return bytes;
    } else {
        for (int bytes : {16, 8})
            if (fits(bytes))
                return bytes / bytesPerCell;
    }
    for (int bytes = 4; bytes > bytesPerCell; bytes /= 2)
        if (fits(bytes))
            return bytes / bytesPerCell;
    return 1;
}

bool MemoryModel::HasCharacterColumn() const
{
    return format_ != MWF_ASCII;
}

std::string MemoryModel::CharacterText(int row) const
{
    return row >= 0 && size_t(row) < characters_.size() ? characters_[size_t(row)] : std::string();
}

void MemoryModel::UpdateCharacters(CProcessor& cpu)
{
    const bool little = LittleEndian(cpu);
    characters_.assign(rows_.size(), std::string());
    for (size_t r = 0; r < rows_.size(); ++r)
        for (const Cell& cell : rows_[r])
            for (int i = 0; i < bytesPerCell_; ++i) {
                if (cell.text == "  ") {
                    characters_[r] += ' ';
                    continue;
                }
                const uint32_t byte = (cell.value >> (little ? 8 * i : 8 * (bytesPerCell_ - 1 - i))) & 0xFF;
                characters_[r] += Printable(byte) ? char(byte) : '.';
            }
}

void MemoryModel::SetShape(int columns, int rowsThatFit)
{
    columns_ = std::max(1, columns);
    rowsThatFit_ = std::max(0, rowsThatFit);
}

std::string MemoryModel::AddressText(uint32_t address) const
{
    return "0x" + HexDigits(address, DigitsForLimit(limit_));
}

bool MemoryModel::LittleEndian(CProcessor& cpu) const
{
    // As the watch values read them: SDCC lays the low byte first whatever
    // the processor library says.
    if (source_.database != nullptr && source_.database->layout == ProgramLayout::Sdcc)
        return true;
    return cpu.IsLittleEndian() != 0;
}

bool MemoryModel::ReadCell(CProcessor& cpu, uint32_t address, uint32_t& value) const
{
    value = 0;
    if (uint64_t(address) + uint64_t(bytesPerCell_) - 1 > limit_)
        return false;  // past the space's end: nothing, not its start again
    const bool little = LittleEndian(cpu);
    for (int i = 0; i < bytesPerCell_; ++i) {
        uint32_t byte = 0;
        if (cpu.Read(address + uint32_t(i), &byte, space_) == 0)
            return false;
        const int shift = little ? 8 * i : 8 * (bytesPerCell_ - 1 - i);
        value |= (byte & 0xFF) << shift;
    }
    return true;
}

std::string MemoryModel::ReadCellText(CProcessor& cpu, uint32_t address, bool* readable, uint32_t* read) const
{
    uint32_t value = 0;
    *readable = ReadCell(cpu, address, value);
    if (read != nullptr)
        *read = value;
    if (!*readable)
        return "  ";
    switch (format_) {
    case MWF_ASCII: return std::string(1, Printable(value) ? char(value) : '.');
    default: return HexDigits(value, bytesPerCell_ * 2);
    }
}

bool MemoryModel::AccessBreakAt(CProcessor& cpu, uint32_t address) const
{
    if (format_ != MWF_BYTE && format_ != MWF_ASCII)
        return false;
    return cpu.GetCodePointFlags(address, CPF_READ | CPF_WRITE, space_) != 0;
}

void MemoryModel::BuildRow(CProcessor& cpu, uint32_t firstAddress, std::vector<Cell>& cells) const
{
    cells.resize(size_t(columns_));
    for (int c = 0; c < columns_; ++c) {
        uint32_t address = firstAddress + uint32_t(c * bytesPerCell_);
        bool readable = false;
        cells[size_t(c)].text = ReadCellText(cpu, address, &readable, &cells[size_t(c)].value);
        cells[size_t(c)].changed = false;
        cells[size_t(c)].accessBreak = readable && AccessBreakAt(cpu, address);
    }
}

void MemoryModel::FillRows(int format, int32_t space, uint32_t start)
{
    beginResetModel();
    if (format != -1)
        format_ = format;
    space_ = space;
    start_ = start;
    rows_.clear();
    rowAddresses_.clear();
    bytesPerCell_ = format_ == MWF_SHORT ? 2 : format_ == MWF_LONG ? 4 : 1;
    if (const std::optional<StoppedProcessor> cpu = source_.WhenStopped()) {
        limit_ = uint32_t((*cpu)->GetSpaceLimit(space_));
        for (int row = 0; row <= rowsThatFit_; ++row) {
            uint64_t first = uint64_t(start_) + uint64_t(row) * uint64_t(columns_) * uint64_t(bytesPerCell_);
            if (first > limit_)
                break;
            rowAddresses_.push_back(uint32_t(first));
            rows_.emplace_back();
            BuildRow(**cpu, uint32_t(first), rows_.back());
        }
        UpdateCharacters(**cpu);
    } else {
        characters_.clear();
    }
    endResetModel();
}

void MemoryModel::Reshape()
{
    std::vector<std::pair<uint32_t, bool>> marks;
    for (size_t r = 0; r < rows_.size(); ++r)
        for (int c = 0; c < columns_ && c < int(rows_[r].size()); ++c)
            if (rows_[r][size_t(c)].changed)
                marks.push_back({(rowAddresses_[r] + uint32_t(c * bytesPerCell_)) & limit_, true});
    FillRows(-1, space_, start_);
    if (marks.empty())
        return;
    for (size_t r = 0; r < rows_.size(); ++r)
        for (int c = 0; c < columns_; ++c) {
            uint32_t address = (rowAddresses_[r] + uint32_t(c * bytesPerCell_)) & limit_;
            for (const auto& mark : marks)
                if (mark.first == address)
                    rows_[r][size_t(c)].changed = true;
        }
}

bool MemoryModel::AppendRow()
{
    const std::optional<StoppedProcessor> cpu = source_.WhenStopped();
    if (!cpu || rows_.empty())
        return false;
    uint64_t next = uint64_t(start_) + uint64_t(rows_.size()) * uint64_t(columns_) * uint64_t(bytesPerCell_);
    if (next > limit_)
        return false;
    uint32_t probe = 0;
    if ((*cpu)->Read(uint32_t(next), &probe, space_) == 0)
        return false;
    int row = RowCount();
    beginInsertRows(QModelIndex(), row, row);
    rowAddresses_.push_back(uint32_t(next));
    rows_.emplace_back();
    BuildRow(**cpu, uint32_t(next), rows_.back());
    UpdateCharacters(**cpu);
    endInsertRows();
    return true;
}

void MemoryModel::RefreshValues()
{
    const std::optional<StoppedProcessor> cpu = source_.WhenStopped();
    if (!cpu || rows_.empty())
        return;
    for (size_t r = 0; r < rows_.size(); ++r) {
        std::vector<Cell>& cells = rows_[r];
        for (int c = 0; c < columns_; ++c) {
            uint32_t address = rowAddresses_[r] + uint32_t(c * bytesPerCell_);
            bool readable = false;
            Cell& cell = cells[size_t(c)];
            std::string text = ReadCellText(**cpu, address, &readable, &cell.value);
            if (text != cell.text) {
                cell.text = std::move(text);
                cell.changed = readable;
            } else {
                cell.changed = false;
            }
            cell.accessBreak = readable && AccessBreakAt(**cpu, address);
        }
    }
    UpdateCharacters(**cpu);
    emit dataChanged(index(0, 0), index(RowCount() - 1, columnCount() - 1));
}

void MemoryModel::RefreshMarks()
{
    const std::optional<StoppedProcessor> cpu = source_.WhenStopped();
    if (!cpu || rows_.empty())
        return;
    for (size_t r = 0; r < rows_.size(); ++r)
        for (int c = 0; c < columns_; ++c)
            rows_[r][size_t(c)].accessBreak =
                rows_[r][size_t(c)].text != "  " &&
                AccessBreakAt(**cpu, (rowAddresses_[r] + uint32_t(c * bytesPerCell_)) & limit_);
    emit dataChanged(index(0, 1), index(RowCount() - 1, columns_));
}

bool MemoryModel::EvaluateAddress(CProcessor& cpu, const std::string& text, uint32_t& address, int32_t& space) const
{
    if (source_.database == nullptr)
        return false;
    ExpressionContext context(text.substr(0, 79), *source_.database, &cpu);
    if (EvaluateExpression(context) != EXPR_OK)
        return false;
    address = context.value.value;
    int32_t code = context.value.TargetSpace();
    static const int32_t kLetters[] = {'c', 'x', 'd', 'i'};
    space = code >= 0 && code <= 3 ? kLetters[code] : code;
    return true;
}

void MemoryModel::Refresh()
{
    const std::optional<StoppedProcessor> cpu = source_.WhenStopped();
    if (!cpu)
        return;
    if (expressionMode_) {
        uint32_t address = 0;
        int32_t space = 0;
        if (!EvaluateAddress(**cpu, fieldText_, address, space))
            return;  // the window stays as it is
        if (address != expressionValue_ || space != space_) {
            expressionValue_ = address;
            FillRows(-1, space, address);
            return;
        }
    }
    RefreshValues();
}

void MemoryModel::MoveTo(uint32_t address, int32_t space, bool expression)
{
    expressionMode_ = expression;
    FillRows(-1, space, address);
}

bool MemoryModel::ApplyAddressText(const std::string& raw)
{
    const std::optional<StoppedProcessor> cpu = source_.WhenStopped();
    if (!cpu)
        return false;
    std::string text = Trim(raw);
    size_t slash = text.find('/');
    uint32_t address = 0;
    int32_t space = 0;
    if (slash == std::string::npos) {
        if (!ParseAddressNumber(text, address)) {
            if (!EvaluateAddress(**cpu, text, address, space))
                return false;
            expressionValue_ = address;
            MoveTo(address, space, true);
            fieldText_ = text;
            uint32_t limit = uint32_t((*cpu)->GetSpaceLimit(space_));
            lastApplied_ = "0x" + HexDigits((*cpu)->MapAddress(address & limit, space_), DigitsForLimit(limit));
            return true;
        }
    } else {
        // The window writes "0x20 /d"; a typed "0x20/d" means the same.
        if (slash + 1 >= text.size() || !ParseAddressNumber(Trim(text.substr(0, slash)), address))
            return false;
        space = static_cast<unsigned char>(text[slash + 1]);
    }
    uint32_t limit = uint32_t((*cpu)->GetSpaceLimit(space));
    uint32_t shown = (*cpu)->MapAddress(address & limit, space);
    uint32_t first = address;
    if (space == MS_BIT) {
        shown = 0x20;
        first = 0x20;
    }
    MoveTo(first, space, false);
    fieldText_ = "0x" + HexDigits(shown, DigitsForLimit(limit));
    if (slash != std::string::npos)
        fieldText_ += " /" + std::string(1, char(space));
    lastApplied_ = fieldText_;
    return true;
}

uint32_t MemoryModel::CellAddress(int row, int column) const
{
    return (start_ + uint32_t((row * columns_ + column - 1) * bytesPerCell_)) & limit_;
}

const MemoryModel::Cell* MemoryModel::CellAt(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 1 || column > columns_)
        return nullptr;
    return &rows_[size_t(row)][size_t(column - 1)];
}

std::string MemoryModel::CellText(int row, int column) const
{
    const Cell* cell = CellAt(row, column);
    if (cell == nullptr)
        return {};
    return (cell->changed ? "c" : "u") + cell->text;
}

std::string MemoryModel::EditText(int row, int column) const
{
    const Cell* cell = CellAt(row, column);
    return cell != nullptr ? cell->text : std::string();
}

bool MemoryModel::CellChanged(int row, int column) const
{
    const Cell* cell = CellAt(row, column);
    return cell != nullptr && cell->changed;
}

bool MemoryModel::CellAccessBreak(int row, int column) const
{
    const Cell* cell = CellAt(row, column);
    return cell != nullptr && cell->accessBreak;
}

bool MemoryModel::CommitEdit(int row, int column, const std::string& text)
{
    const std::optional<StoppedProcessor> cpu = source_.WhenStopped();
    if (!cpu || CellAt(row, column) == nullptr || text.empty())
        return false;
    uint32_t value = 0;
    if (format_ == MWF_ASCII) {
        value = static_cast<unsigned char>(text[0]);
    } else {
        // Hexadecimal, "0x" optional; the cell keeps the low bytes.
        const std::optional<TypedNumber> n = ReadTypedNumber(text, kNumberHexPrefix | kNumberBareHex);
        if (!n)
            return false;
        value = uint32_t(n->magnitude);
    }
    if (bytesPerCell_ < 4)
        value &= (1u << (8 * bytesPerCell_)) - 1;
    uint32_t address = CellAddress(row, column);
    uint32_t current = 0;
    if (!ReadCell(**cpu, address, current) || current == value)
        return false;
    const bool little = LittleEndian(**cpu);
    for (int i = 0; i < bytesPerCell_; ++i) {
        uint8_t byte = uint8_t(value >> (little ? 8 * i : 8 * (bytesPerCell_ - 1 - i)));
        (*cpu)->Write((address + uint32_t(i)) & limit_, &byte, space_);
    }
    return true;
}

bool MemoryModel::HasAccessFlag(int row, int column, int32_t bit) const
{
    const std::optional<StoppedProcessor> cpu = source_.WhenStopped();
    if (!cpu || CellAt(row, column) == nullptr)
        return false;
    return ((*cpu)->GetRawFlags(CellAddress(row, column), space_) & bit) != 0;
}

void MemoryModel::ToggleAccessBreak(int row, int column, int32_t bit)
{
    const std::optional<StoppedProcessor> stopped = source_.WhenStopped();
    if (!stopped || CellAt(row, column) == nullptr)
        return;
    CProcessor* cpu = stopped->Get();
    uint32_t address = CellAddress(row, column);
    int32_t flags = cpu->GetRawFlags(address, space_) ^ bit;
    if (flags != 0)
        cpu->SetCodePoint(address, flags, space_);
    else
        cpu->ClearCodePoint(address, space_);
    rows_[size_t(row)][size_t(column - 1)].accessBreak = AccessBreakAt(*cpu, address);
    emit dataChanged(index(row, 1), index(row, columns_));
}

int MemoryModel::PasteText(uint32_t address, const std::string& text)
{
    const std::optional<StoppedProcessor> stopped = source_.WhenStopped();
    if (!stopped)
        return 0;
    CProcessor* cpu = stopped->Get();
    int written = 0;
    if (format_ == MWF_ASCII) {
        for (char c : text) {
            uint8_t byte = static_cast<uint8_t>(c);
            cpu->Write(address & limit_, &byte, space_);
            ++address;
            ++written;
        }
        uint8_t zero = 0;
        cpu->Write(address & limit_, &zero, space_);
        return written + 1;
    }
    if (format_ != MWF_BYTE)
        return 0;
    for (size_t pos = 0; pos + 2 <= text.size(); pos += 3) {
        std::string group = text.substr(pos, 3);
        size_t first = group[0] == ' ' ? 1 : 0;
        size_t last = group.size();
        if (last > first && group[last - 1] == ' ')
            --last;
        if (last <= first)
            break;
        const std::optional<uint32_t> digits = ReadNumber32(group.substr(first, last - first), kNumberBareHex);
        if (!digits)
            break;
        uint8_t byte = uint8_t(*digits);
        cpu->Write(address & limit_, &byte, space_);
        ++address;
        ++written;
        if (text.size() < pos + 3)
            break;
    }
    return written;
}

std::string MemoryModel::ToolTip(int row, int column) const
{
    const Cell* cell = CellAt(row, column);
    if (cell == nullptr || cell->text == "  ")
        return {};
    char tail[48];
    if (format_ == MWF_ASCII) {
        // The value as last read: the tip is asked for during a run too.
        std::snprintf(tail, sizeof tail, "=0x%X", cell->value);
        return cell->text + tail;
    }
    uint32_t value = uint32_t(std::strtoul(cell->text.c_str(), nullptr, 16));
    std::snprintf(tail, sizeof tail, "=%d", int32_t(value));
    std::string text = "0x" + cell->text + tail;
    if (format_ == MWF_BYTE && Printable(value))
        text += "='" + std::string(1, char(value)) + "'";
    return text;
}

int MemoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RowCount();
}

int MemoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_ + 1 + (HasCharacterColumn() ? 1 : 0);
}

QVariant MemoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= RowCount())
        return QVariant();
    if (index.column() == 0) {
        if (role == Qt::DisplayRole)
            return QString::fromStdString(AddressText(rowAddresses_[size_t(index.row())]));
        if (role == Qt::ForegroundRole)
            return QBrush(QColor(0x80, 0x80, 0x80));
        return QVariant();
    }
    if (HasCharacterColumn() && index.column() == columns_ + 1) {
        if (role == Qt::DisplayRole || role == MarkedTextRole)
            return QString::fromStdString(CharacterText(index.row()));
        if (role == Qt::ForegroundRole)
            return QBrush(QColor(0x60, 0x60, 0x60));
        return QVariant();
    }
    const Cell* cell = CellAt(index.row(), index.column());
    if (cell == nullptr)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(cell->text);
    case MarkedTextRole: return QString::fromStdString(CellText(index.row(), index.column()));
    case Qt::ForegroundRole: return cell->changed ? QBrush(QColor(255, 0, 0)) : QVariant();
    case Qt::BackgroundRole: return !cell->changed && cell->accessBreak ? QBrush(QColor(255, 192, 0)) : QVariant();
    case Qt::ToolTipRole: return QString::fromStdString(ToolTip(index.row(), index.column()));
    case ChangedRole: return cell->changed;
    case AccessBreakRole: return cell->accessBreak;
    default: return QVariant();
    }
}

#include "app/MemoryConfiguration.h"

#include <cstdio>

#include "app/CommandInterpreter.h"
#include "common/Processor.h"

MemoryConfigurationModel::MemoryConfigurationModel(std::function<std::optional<StoppedProcessor>()> whenStopped)
    : whenStopped_(std::move(whenStopped))
{
}

std::string MemoryConfigurationModel::AddressText(CProcessor& processor, int32_t space, uint32_t address)
{
    const uint32_t limit = static_cast<uint32_t>(processor.GetSpaceLimit(space));
    const char* format = limit == 0xFF ? "0x%2.2X" : limit == 0xFFFF ? "0x%4.4X" : "0x%8.8X";
    char text[16];
    std::snprintf(text, sizeof text, format, address);
    return text;
}

void MemoryConfigurationModel::Fill()
{
    const std::optional<StoppedProcessor> processor = whenStopped_();
    if (!processor) {
        if (rows_.empty())
            AppendEmptyRow();
        return;
    }
    rows_.clear();
    edit_.reset();
    editText_.clear();
    std::vector<MemoryConfigRow> ranges;
    MemoryRange range{};
    for (int32_t index = 0; (index = (*processor)->GetMemoryRange(&range, index)) != -1;) {
        MemoryConfigRow row;
        row.cells[MCC_TYPE] = std::string(1, static_cast<char>(range.space));
        row.cells[MCC_START] = AddressText(**processor, range.space, static_cast<uint32_t>(range.first));
        row.cells[MCC_END] = AddressText(**processor, range.space, static_cast<uint32_t>(range.last));
        row.editable = range.origin != 0;
        ranges.push_back(std::move(row));
    }
    // Each range goes in at the top, so the list reads backwards.
    rows_.assign(ranges.rbegin(), ranges.rend());
    AppendEmptyRow();
}

void MemoryConfigurationModel::OpenEdit(int row, int column)
{
    edit_ = CellPosition{row, column};
    editText_ = rows_[row].cells[column];
}

void MemoryConfigurationModel::WriteEditText()
{
    if (edit_)
        rows_[edit_->row].cells[edit_->column] = editText_;
}

void MemoryConfigurationModel::Click(int row, int column)
{
    if (row < 0 || row > LastRow() || column < 0 || column >= MCC_COUNT) {
        edit_.reset();
        editText_.clear();
        return;
    }
    if (rows_[row].editable)
        OpenEdit(row, column);
}

void MemoryConfigurationModel::Return()
{
    if (!edit_)
        return;
    const CellPosition at = *edit_;
    if (!editText_.empty()) {
        WriteEditText();
        edit_.reset();
        if (at.row == LastRow()) {
            AppendEmptyRow();
            OpenEdit(LastRow(), 0);
        }
        return;
    }
    if (at.row != LastRow())
        rows_.erase(rows_.begin() + at.row);
    edit_.reset();
}

void MemoryConfigurationModel::Tab(bool shift)
{
    if (!edit_)
        return;
    const CellPosition at = *edit_;
    if (shift) {
        if (at.column > 0) {
            WriteEditText();
            OpenEdit(at.row, at.column - 1);
            return;
        }
        int previous = at.row - 1;
        while (previous >= 0 && !rows_[previous].editable)
            --previous;
        if (previous < 0)
            return;  // the first cell of the first row that can be edited
        WriteEditText();
        OpenEdit(previous, MCC_COUNT - 1);
        return;
    }
    WriteEditText();
    if (at.column < MCC_COUNT - 1) {
        OpenEdit(at.row, at.column + 1);
        return;
    }
    if (at.row < LastRow()) {
        int next = at.row + 1;
        while (next < LastRow() && !rows_[next].editable)
            ++next;
        OpenEdit(next, 0);
        return;
    }
    if (!rows_[at.row].Empty())
        AppendEmptyRow();
    OpenEdit(LastRow(), 0);
}

bool MemoryConfigurationModel::Set()
{
    const std::optional<StoppedProcessor> processor = whenStopped_();
    if (!processor)
        return false;
    WriteEditText();
    edit_.reset();
    (*processor)->RemoveMemoryRange(-1, 0);
    for (int i = 0; i < LastRow(); ++i) {
        const MemoryConfigRow& row = rows_[i];
        const int32_t space = row.cells[MCC_TYPE].empty() ? 'C' : static_cast<unsigned char>(row.cells[MCC_TYPE][0]);
        const uint32_t low = ReadCommandHex(row.cells[MCC_START]);
        const uint32_t high = ReadCommandHex(row.cells[MCC_END]);
        if (high >= low)
            (*processor)->AddMemoryRange(space, low, high);
    }
    Fill();
    return true;
}

bool MemoryConfigurationModel::Default()
{
    const std::optional<StoppedProcessor> processor = whenStopped_();
    if (!processor)
        return false;
    (*processor)->AddMemoryRange(-1, 0, 0);
    Fill();
    return true;
}

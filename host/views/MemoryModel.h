// A memory window's grid: one block of a memory space as bytes, 16-bit
// words, 32-bit words or characters, with the change marks of the last
// refresh, in-place writes, pasted bytes and access breakpoints on bytes.
// Plain logic over the processor; the window only draws it.
#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <vector>

#include "views/DataSource.h"

class MemoryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role { ChangedRole = Qt::UserRole + 1, AccessBreakRole, MarkedTextRole };

    explicit MemoryModel(const DataSource& source, QObject* parent = nullptr);

    // The grid's shape, from the window's size: value columns and the number
    // of rows that fit. FillRows builds that many.
    void SetShape(int columns, int rowsThatFit);
    static int CellWidthChars(int format);
    // Value columns for a list widthChars characters wide: rows of 16 or 8
    // bytes (ASCII: a multiple of 8), fewer only when 8 do not fit, with room
    // for the address and, beside hexadecimal cells, the character column.
    static int ColumnsForWidth(int format, uint32_t limit, int widthChars);
    // Width of the address column in characters for a space limit.
    static int AddressWidthChars(uint32_t limit);

    // Builds the rows anew; format -1 keeps the current format.
    void FillRows(int format, int32_t space, uint32_t start);
    // Re-reads every cell; changed values get the mark "c".
    void RefreshValues();
    // The refresh of UpdateAll: an address expression is evaluated again and
    // a new value moves the window; then the values are re-read.
    void Refresh();
    // Re-reads only the access-break marks (another window toggled one).
    void RefreshMarks();
    // Builds the rows again for a new shape (SetShape first); cells still
    // shown keep their change marks.
    void Reshape();
    // One more row below the last; false when its first address cannot be
    // read or lies beyond the space.
    bool AppendRow();

    // The address field. Numbers (decimal digits, or hexadecimal with an
    // optional 0x), "number /space" and expressions; false (nothing
    // changed) for a text that is none of them.
    bool ApplyAddressText(const std::string& text);
    const std::string& AddressFieldText() const { return fieldText_; }
    // The text Enter compares with; after an expression the formatted
    // address, so that Enter applies the unchanged expression again.
    const std::string& LastAppliedText() const { return lastApplied_; }
    bool ExpressionMode() const { return expressionMode_; }

    int Format() const { return format_; }
    int32_t Space() const { return space_; }
    uint32_t Start() const { return start_; }
    uint32_t Limit() const { return limit_; }
    int Columns() const { return columns_; }
    int BytesPerCell() const { return bytesPerCell_; }
    int RowCount() const { return int(rows_.size()); }

    // Beside hexadecimal cells, the last column shows the row's bytes as
    // characters in memory order ('.' for what cannot be shown).
    bool HasCharacterColumn() const;
    int CharacterColumn() const { return columns_ + 1; }
    std::string CharacterText(int row) const;
    // Short and Long cells read and write in the program's byte order: SDCC's
    // low byte first, otherwise the processor's.
    bool LittleEndian(CProcessor& cpu) const;

    // Value cells are columns 1..Columns().
    uint32_t CellAddress(int row, int column) const;
    // "u" or "c" followed by the value text ("u" and two blanks: unreadable).
    std::string CellText(int row, int column) const;
    // The value text without its mark, as the editor opens with it.
    std::string EditText(int row, int column) const;
    bool CellChanged(int row, int column) const;
    bool CellAccessBreak(int row, int column) const;

    // Enter in the editor: true when memory was written (then UpdateAll).
    bool CommitEdit(int row, int column, const std::string& text);
    // Ctrl+R (CPF_READ) and Ctrl+W (CPF_WRITE) on the cell's first byte.
    void ToggleAccessBreak(int row, int column, int32_t bit);
    // Whether the cell's first byte has that access flag (menu check marks).
    bool HasAccessFlag(int row, int column, int32_t bit) const;
    // Writes clipboard text from address: Byte format as hexadecimal groups
    // of three characters, ASCII as characters and a zero byte. Returns the
    // number of bytes written.
    int PasteText(uint32_t address, const std::string& text);
    // The tool tip of a value cell, e.g. 0x41=65='A' (Byte) or A=0x41 (ASCII).
    std::string ToolTip(int row, int column) const;

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Cell {
        std::string text;    // without the mark
        uint32_t value = 0;  // as read, for the tool tip
        bool changed = false;
        bool accessBreak = false;
    };
    // The processor is passed in by the operations that hold the stopped
    // processor (DataSource::WhenStopped).
    std::string AddressText(uint32_t address) const;
    std::string ReadCellText(CProcessor& cpu, uint32_t address, bool* readable, uint32_t* value = nullptr) const;
    bool ReadCell(CProcessor& cpu, uint32_t address, uint32_t& value) const;
    void BuildRow(CProcessor& cpu, uint32_t firstAddress, std::vector<Cell>& cells) const;
    void UpdateCharacters(CProcessor& cpu);
    bool AccessBreakAt(CProcessor& cpu, uint32_t address) const;
    const Cell* CellAt(int row, int column) const;
    void MoveTo(uint32_t address, int32_t space, bool expression);
    bool EvaluateAddress(CProcessor& cpu, const std::string& text, uint32_t& address, int32_t& space) const;

    const DataSource& source_;
    int format_ = 1;
    int32_t space_ = 0;
    uint32_t start_ = 0;
    uint32_t limit_ = 0xFFFF;
    int bytesPerCell_ = 1;
    int columns_ = 16;
    int rowsThatFit_ = 16;
    std::vector<std::vector<Cell>> rows_;
    std::vector<uint32_t> rowAddresses_;
    std::vector<std::string> characters_;

    bool expressionMode_ = false;
    std::string fieldText_;
    std::string lastApplied_;
    uint32_t expressionValue_ = 0;
};

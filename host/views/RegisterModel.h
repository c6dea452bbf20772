// The register window's list: the processor's register table as names and
// values, the values that changed at the last refresh marked, and writes of
// typed values through the table's value pointers. The changed flags are
// kept here, in the host; the table's reserved field is left to the plug-in.
#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <vector>

#include "app/RegisterTable.h"
#include "views/DataSource.h"

// A register value literal (kRegisterForms): decimal digits, 0x and
// hexadecimal digits, or binary digits and B. False for anything else.
bool ParseRegisterLiteral(const std::string& text, uint64_t& value);

class RegisterModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ColumnName = 0, ColumnValue = 1, ColumnCount = 2 };
    enum Role { ChangedRole = Qt::UserRole + 1 };

    explicit RegisterModel(const DataSource& source, QObject* parent = nullptr);

    // The rows from the processor's table, changed flags cleared; after PSW
    // one row per flag (CY AC F0 RS1 RS0 OV P, 0 or 1), and at the end the
    // "SFR" group of the special function registers the table does not list.
    // The table must not change while the window exists.
    void Fill();

    // The "SFR" group row; a click on it opens or closes the group (closed at
    // first).
    bool IsGroupRow(int row) const;
    bool SfrGroupOpen() const { return sfrOpen_; }
    void SetSfrGroupOpen(bool open);
    // The processor's row of a table entry by name (first match), -1 if none.
    int RowOfName(const std::string& name) const;
    // Every row from the last to the first: a new text marks the row, an
    // unchanged one loses its mark.
    void Refresh();

    int RowCount() const { return int(rows_.size()); }
    std::string Name(int row) const;
    std::string ValueText(int row) const;
    bool Changed(int row) const;

    // Enter in the editor: writes the literal when it fits the register's
    // width. True when a value was written.
    bool Commit(int row, const std::string& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    enum class Kind { Table, Flag, Group, Sfr };
    struct Row {
        Kind kind = Kind::Table;
        int index = 0;  // table row, PSW bit, or SFR address
        std::string name;
        std::string text;
        bool changed = false;
    };
    std::string ReadText(CProcessor& cpu, const Row& row) const;
    void Build(CProcessor& cpu);

    const DataSource& source_;
    RegisterTable table_;
    std::vector<Row> rows_;
    int pswRow_ = -1;  // the table row of PSW's byte
    bool sfrOpen_ = false;
};

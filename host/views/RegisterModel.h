// The register window's list: the processor's register table as names and
// values, the values that changed at the last refresh marked, and writes of
// typed values through the table's value pointers. The changed flags are
// kept here, in the host; the table's reserved field is left to the plug-in.
#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <string>
#include <vector>

#include "views/DataSource.h"
#include "app/RegisterTable.h"

// A register value literal (kRegisterForms): decimal digits, 0x and
// hexadecimal digits, or binary digits and B. False for anything else.
bool ParseRegisterLiteral(const std::string& text, uint64_t& value);

class RegisterModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ColumnName = 0, ColumnValue = 1, ColumnCount = 2 };
    enum Role { ChangedRole = Qt::UserRole + 1 };

    explicit RegisterModel(const DataSource& source, QObject* parent = nullptr);

    // The rows from the processor's table, changed flags cleared. The table
    // must not change while the window exists.
    void Fill();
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
    struct Row {
        std::string text;
        bool changed = false;
    };

    const DataSource& source_;
    RegisterTable table_;
    std::vector<Row> rows_;  // by the table's rows
};

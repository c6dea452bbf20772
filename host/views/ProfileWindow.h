// The Profile window: the recorded functions with their calls, cycles and
// shares of all cycles, inclusive and exclusive, sortable by any column. A
// double click asks for the function to be shown in its listing.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/WindowRecording.h"

class QLabel;
class QTableView;

class ProfileModel : public QAbstractTableModel {
public:
    enum Column { C_FUNCTION, C_CALLS, C_CYCLES, C_SELF_CYCLES, C_INCLUSIVE, C_EXCLUSIVE, C_COUNT };
    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(std::vector<ProfileRow> rows);
    const ProfileRow& Row(int row) const { return rows_[size_t(row)]; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    void SortRows();
    std::vector<ProfileRow> rows_;
    int sortColumn_ = C_SELF_CYCLES;
    Qt::SortOrder order_ = Qt::DescendingOrder;
};

class ProfileWindow : public QWidget {
    Q_OBJECT

public:
    explicit ProfileWindow(QWidget* parent = nullptr);

    // Shows the recording's functions (after a stop).
    void Show(const WindowRecording& recording);
    // Called with a function's start address on a double click.
    void SetShowFunction(std::function<void(uint32_t)> show) { showFunction_ = std::move(show); }
    // Called by the Reset button.
    void SetReset(std::function<void()> reset) { reset_ = std::move(reset); }

    QTableView* Table() const { return table_; }
    ProfileModel* Model() const { return model_; }
    QLabel* Total() const { return total_; }
    // Does what a double click on the row does.
    void Activate(int row);

private:
    QTableView* table_ = nullptr;
    ProfileModel* model_ = nullptr;
    QLabel* total_ = nullptr;
    std::function<void(uint32_t)> showFunction_;
    std::function<void()> reset_;
};

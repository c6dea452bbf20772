#include "views/ProfileWindow.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "views/ListingView.h"

void ProfileModel::SetRows(std::vector<ProfileRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    SortRows();
    endResetModel();
}

int ProfileModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int ProfileModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : C_COUNT;
}

QVariant ProfileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const ProfileRow& r = rows_[size_t(index.row())];
    if (role == Qt::TextAlignmentRole)
        return index.column() == C_FUNCTION ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                            : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && index.column() == C_FUNCTION)
        return QString::asprintf("0x%04X", unsigned(r.start));
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case C_FUNCTION: return QString::fromStdString(r.name);
    case C_CALLS: return QString::number(r.calls);
    case C_CYCLES: return QString::number(r.inclusiveCycles);
    case C_SELF_CYCLES: return QString::number(r.selfCycles);
    case C_INCLUSIVE: return QString::number(r.inclusivePercent, 'f', 2);
    case C_EXCLUSIVE: return QString::number(r.selfPercent, 'f', 2);
    default: return {};
    }
}

QVariant ProfileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const kTitles[C_COUNT] = {"Function", "Calls", "Cycles", "Self cycles", "% Incl.", "% Excl."};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < C_COUNT)
        return QString::fromLatin1(kTitles[section]);
    return {};
}

void ProfileModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= C_COUNT)
        return;
    emit layoutAboutToBeChanged();
    sortColumn_ = column;
    order_ = order;
    SortRows();
    emit layoutChanged();
}

void ProfileModel::SortRows()
{
    auto key = [this](const ProfileRow& r) -> uint64_t {
        switch (sortColumn_) {
        case C_CALLS: return r.calls;
        case C_CYCLES:
        case C_INCLUSIVE: return r.inclusiveCycles;
        default: return r.selfCycles;
        }
    };
    std::stable_sort(rows_.begin(), rows_.end(), [&](const ProfileRow& a, const ProfileRow& b) {
        if (sortColumn_ == C_FUNCTION)
            return order_ == Qt::AscendingOrder ? a.name < b.name : b.name < a.name;
        return order_ == Qt::AscendingOrder ? key(a) < key(b) : key(b) < key(a);
    });
}

ProfileWindow::ProfileWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ProfileWindow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    total_ = new QLabel(this);
    total_->setObjectName(QStringLiteral("profileTotal"));
    auto* reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setObjectName(QStringLiteral("profileReset"));
    reset->setToolTip(QStringLiteral("Forget the recorded cycles and coverage"));
    connect(reset, &QPushButton::clicked, this, [this] {
        if (reset_)
            reset_();
    });
    top->addWidget(total_, 1);
    top->addWidget(reset);
    layout->addLayout(top);
    model_ = new ProfileModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("profileTable"));
    table_->setModel(model_);
    table_->setFont(ListingFont());
    table_->setSortingEnabled(true);
    table_->sortByColumn(ProfileModel::C_SELF_CYCLES, Qt::DescendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->horizontalHeader()->setSectionResizeMode(ProfileModel::C_FUNCTION, QHeaderView::Stretch);
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { Activate(index.row()); });
    layout->addWidget(table_);
}

void ProfileWindow::Show(const WindowRecording& recording)
{
    model_->SetRows(recording.ProfileRows());
    total_->setText(QStringLiteral("%1 cycles recorded").arg(recording.ProfileCycles()));
    table_->resizeColumnsToContents();
}

void ProfileWindow::Activate(int row)
{
    if (row >= 0 && row < model_->rowCount() && showFunction_)
        showFunction_(model_->Row(row).start);
}

// The item model over a watch list, for the Watch and Locals windows and the
// Quick Watch dialog: the list's rows and cells as the views draw them, its
// changes as the model's signals.
#pragma once

#include <QAbstractItemModel>

#include "WatchList.h"

class WatchListModel : public QAbstractItemModel, private WatchListListener {
    Q_OBJECT

public:
    enum Role {
        LevelRole = Qt::UserRole + 1,
        StateRole,
        ImagesRole,  // QList<int> of WatchImage/WatchState codes, left to right
        ChangedRole,
        LastChildRole,
    };

    // The model hears the list's changes from here on; the list may be
    // destroyed first, the model then shows no rows.
    explicit WatchListModel(WatchList& list, QObject* parent = nullptr);
    ~WatchListModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // Memory or a symbol changed: the main frame answers with UpdateAllWatches.
    void valueWritten();

private:
    void RowsInserting(int first, int last) override { beginInsertRows(QModelIndex(), first, last); }
    void RowsInserted() override { endInsertRows(); }
    void RowsRemoving(int first, int last) override { beginRemoveRows(QModelIndex(), first, last); }
    void RowsRemoved() override { endRemoveRows(); }
    void RowsChanged(int first, int last) override;
    void ValueWritten() override { emit valueWritten(); }
    void ListDestroyed() override;

    WatchList* list_;
};

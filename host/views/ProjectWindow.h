// The project window (bar 181): the loaded file, its modules and their
// procedures as a tree over the ProjectModel; a double click shows the code.
#pragma once

#include <QAbstractItemModel>
#include <QTreeView>

#include <functional>

#include "app/ProjectModel.h"

class CVARNODoc;
class DebugDatabase;

class ProjectItemModel : public QAbstractItemModel, public ProjectModelObserver {
public:
    ProjectItemModel(ProjectModel& model, QObject* parent);
    ~ProjectItemModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const ProjectNode* Node(const QModelIndex& index) const;
    QModelIndex IndexOf(const ProjectNode* node) const;

    // ProjectModelObserver.
    void AboutToInsert(const ProjectNode* parent, int row) override;
    void Inserted() override;
    void AboutToClear() override;
    void Cleared() override;
    void ExpandedChanged(const ProjectNode* node) override;

    std::function<void(const ProjectNode*)> onExpanded;
    // Text shown after a node's own ("" for none).
    std::function<std::string(const ProjectNode&)> annotation;
    // The annotations changed: every item is drawn again.
    void Relabel();

private:
    int RowOf(const ProjectNode* node) const;
    ProjectModel& model_;
};

class ProjectWindow : public QTreeView {
    Q_OBJECT

public:
    ProjectWindow(ProjectModel& model, QWidget* parent = nullptr);

    // The document double clicks show their code in; null between sessions.
    void SetDocument(std::function<CVARNODoc*()> document) { document_ = std::move(document); }
    void SetMenuExtender(std::function<void(class QMenu&)> extend) { extend_ = std::move(extend); }
    ProjectItemModel& Items() const { return *items_; }
    // A double click on the item.
    void Activate(const QModelIndex& index);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ProjectModel& model_;
    ProjectItemModel* items_ = nullptr;
    std::function<CVARNODoc*()> document_;
    std::function<void(QMenu&)> extend_;
};

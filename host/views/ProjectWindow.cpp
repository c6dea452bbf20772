#include "views/ProjectWindow.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <array>

#include "app/SessionDocument.h"
#include "views/ListingView.h"

namespace {

// The three images of the tree: procedure, module, file.
QPixmap TreeImage(int image)
{
    static std::array<QPixmap, 3> images;
    QPixmap& pixmap = images[size_t(qBound(0, image, 2))];
    if (!pixmap.isNull())
        return pixmap;
    pixmap = QPixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (image) {
    case PI_PROCEDURE:
        p.setPen(QColor(30, 60, 140));
        p.setBrush(QColor(120, 160, 230));
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
        p.setPen(QPen(Qt::white, 1.6));
        p.drawLine(QPointF(6, 12), QPointF(8, 4.5));
        p.drawLine(QPointF(8, 4.5), QPointF(11, 4.5));
        p.drawLine(QPointF(5.5, 8), QPointF(10, 8));
        break;
    case PI_MODULE:
        p.setPen(QColor(80, 80, 80));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 1.5, 9, 13));
        p.setPen(QColor(40, 110, 40));
        for (int y = 4; y <= 12; y += 2)
            p.drawLine(5, y, 11, y);
        break;
    default:
        p.setPen(QColor(120, 90, 20));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
        break;
    }
    return pixmap;
}

}  // namespace

ProjectItemModel::ProjectItemModel(ProjectModel& model, QObject* parent) : QAbstractItemModel(parent), model_(model)
{
    model_.SetObserver(this);
}

ProjectItemModel::~ProjectItemModel()
{
    model_.SetObserver(nullptr);
}

int ProjectItemModel::RowOf(const ProjectNode* node) const
{
    if (!node)
        return -1;
    if (node->parent)
        return node->Row();
    const auto& top = model_.TopLevel();
    for (size_t i = 0; i < top.size(); ++i)
        if (top[i].get() == node)
            return int(i);
    return -1;
}

const ProjectNode* ProjectItemModel::Node(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<const ProjectNode*>(index.internalPointer()) : nullptr;
}

QModelIndex ProjectItemModel::IndexOf(const ProjectNode* node) const
{
    const int row = RowOf(node);
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<ProjectNode*>(node));
}

QModelIndex ProjectItemModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const ProjectNode* p = Node(parent);
    const auto& list = p ? p->children : model_.TopLevel();
    if (row >= int(list.size()))
        return {};
    return createIndex(row, 0, list[size_t(row)].get());
}

QModelIndex ProjectItemModel::parent(const QModelIndex& child) const
{
    const ProjectNode* node = Node(child);
    return node ? IndexOf(node->parent) : QModelIndex();
}

int ProjectItemModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const ProjectNode* p = Node(parent);
    return int(p ? p->children.size() : model_.TopLevel().size());
}

int ProjectItemModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant ProjectItemModel::data(const QModelIndex& index, int role) const
{
    const ProjectNode* node = Node(index);
    if (!node)
        return {};
    // The tool tip: the whole text, for a narrow bar.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const std::string extra = annotation ? annotation(*node) : std::string();
        return QString::fromStdString(extra.empty() ? node->text : node->text + "  " + extra);
    }
    if (role == Qt::DecorationRole)
        return TreeImage(node->image);
    return {};
}

void ProjectItemModel::Relabel()
{
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void ProjectItemModel::AboutToInsert(const ProjectNode* parent, int row)
{
    beginInsertRows(IndexOf(parent), row, row);
}

void ProjectItemModel::Inserted()
{
    endInsertRows();
}

void ProjectItemModel::AboutToClear()
{
    beginResetModel();
}

void ProjectItemModel::Cleared()
{
    endResetModel();
}

void ProjectItemModel::ExpandedChanged(const ProjectNode* node)
{
    if (onExpanded)
        onExpanded(node);
}

ProjectWindow::ProjectWindow(ProjectModel& model, QWidget* parent) : QTreeView(parent), model_(model)
{
    setObjectName(QStringLiteral("id1030"));
    items_ = new ProjectItemModel(model_, this);
    setModel(items_);
    setHeaderHidden(true);
    setIndentation(20);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    items_->onExpanded = [this](const ProjectNode* node) {
        setExpanded(items_->IndexOf(node), model_.IsExpanded(node));
    };
    connect(this, &QTreeView::doubleClicked, this, &ProjectWindow::Activate);
}

void ProjectWindow::Activate(const QModelIndex& index)
{
    const ProjectNode* node = items_->Node(index);
    if (!node || node->kind == ProjectNodeKind::File) {
        if (node)
            setExpanded(index, !isExpanded(index));
        return;
    }
    if (CVARNODoc* document = document_ ? document_() : nullptr)
        model_.Activate(node, *document);
}

void ProjectWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    if (extend_)
        extend_(menu);
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
}

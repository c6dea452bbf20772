#include "views/RegisterWindow.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "views/RegisterModel.h"
#include "views/ViewIds.h"

RegisterListView::RegisterListView(RegisterModel& model, const DataSource& source, QWidget* parent)
    : QTableView(parent), InPlaceEditing(this), model_(model), source_(source)
{
    setObjectName(IdName(ID_REGISTER_LIST));
    setModel(&model_);
    setFont(DebugWindowFont());
    setShowGrid(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setMinimumSectionSize(40);
    setColumnWidth(0, 70);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::PreventContextMenu);  // the right button does nothing here
    QPalette pal = palette();
    pal.setColor(QPalette::Highlight, Qt::black);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(pal);
}

void RegisterListView::ClickRow(int row)
{
    if (row < 0 || row >= model_.RowCount() || row == EditRow() || !source_.WhenStopped()) {
        HideEditor();
        return;
    }
    if (model_.IsGroupRow(row)) {
        HideEditor();
        model_.SetSfrGroupOpen(!model_.SfrGroupOpen());
        return;
    }
    selectRow(row);
    OpenEditor(row, RegisterModel::ColumnValue, QString::fromStdString(model_.ValueText(row)));
}

QRect RegisterListView::EditorRect(int row, int column) const
{
    const QRect cell = visualRect(model_.index(row, column));
    if (cell.bottom() < 0)
        return {};  // scrolled above the first visible row
    return QRect(cell.left() + 2, cell.top(), cell.width() - 2, cell.height());
}

void RegisterListView::HideEditor()
{
    clearSelection();
    InPlaceEditing::HideEditor();
}

void RegisterListView::Commit()
{
    if (EditRow() < 0)
        return;
    int row = EditRow();
    std::string text = Editor()->text().toStdString();
    HideEditor();
    setFocus();
    // Taking the focus selects the current row again; the black bar would
    // stay on a row nobody edits any more.
    clearSelection();
    if (model_.Commit(row, text))
        model_.Refresh();
    emit updateAllRequested();
}

void RegisterListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    QModelIndex index = indexAt(event->position().toPoint());
    ClickRow(index.isValid() ? index.row() : -1);
}

void RegisterListView::mouseDoubleClickEvent(QMouseEvent*)
{
    if (EditRow() >= 0) {
        Editor()->setFocus();
        Editor()->selectAll();
    }
}

void RegisterListView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    PlaceEditor();
}

void RegisterListView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    PlaceEditor();
}

RegisterWindow::RegisterWindow(const DataSource& source, QWidget* parent)
    : DataWindow(source, parent), model_(std::make_unique<RegisterModel>(source))
{
    setObjectName(IdName(ID_REGISTER_BAR));
    setWindowTitle(QStringLiteral("Register"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 7, 0, 0);
    list_ = new RegisterListView(*model_, source, this);
    layout->addWidget(list_);
    connect(list_, &RegisterListView::updateAllRequested, this, &DataWindow::updateAllRequested);
    model_->Fill();
    resize(200, 360);
}

RegisterWindow::~RegisterWindow() = default;

void RegisterWindow::DoRefresh(const StoppedProcessor&)
{
    if (model_->RowCount() == 0)
        model_->Fill();
    model_->Refresh();
    if (list_->EditedRow() >= 0)
        list_->Editor()->SetText(QString::fromStdString(model_->ValueText(list_->EditedRow())));
}

QWidget* RegisterWindow::Content()
{
    return list_;
}

#include "RegisterWindow.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "InPlaceEdit.h"
#include "RegisterModel.h"
#include "ViewIds.h"
#include "WindowMessage.h"

RegisterListView::RegisterListView(RegisterModel& model, const DataSource& source, QWidget* parent)
    : QTableView(parent), model_(model), source_(source)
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
    editor_ = new CInPlaceEdit(this, viewport());
    connect(editor_, &CInPlaceEdit::focusLeftOwner, this, &RegisterListView::HideEditor);
}

void RegisterListView::ClickRow(int row)
{
    if (row < 0 || row >= model_.RowCount() || row == editedRow_ || !source_.WhenStopped()) {
        HideEditor();
        return;
    }
    editedRow_ = row;
    selectRow(row);
    editor_->SetText(QString::fromStdString(model_.ValueText(row)));
    PlaceEditor();
    editor_->show();
    editor_->setFocus();
}

void RegisterListView::PlaceEditor()
{
    if (editedRow_ < 0)
        return;
    QRect cell = visualRect(model_.index(editedRow_, RegisterModel::ColumnValue));
    if (cell.bottom() < 0) {
        editor_->hide();  // scrolled above the first visible row
        return;
    }
    editor_->setGeometry(cell.left() + 2, cell.top(), cell.width() - 2, cell.height());
    editor_->show();
}

void RegisterListView::HideEditor()
{
    editedRow_ = -1;
    clearSelection();
    editor_->hide();
}

void RegisterListView::Commit()
{
    if (editedRow_ < 0)
        return;
    int row = editedRow_;
    std::string text = editor_->text().toStdString();
    HideEditor();
    setFocus();
    if (model_.Commit(row, text))
        model_.Refresh();
    emit updateAllRequested();
}

bool RegisterListView::event(QEvent* event)
{
    if (event->type() == WindowMessageEvent::EventType()) {
        if (static_cast<WindowMessageEvent*>(event)->message == MSG_EDIT_RETURN)
            Commit();
        return true;
    }
    return QTableView::event(event);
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
    if (editedRow_ >= 0) {
        editor_->setFocus();
        editor_->selectAll();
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

QWidget* RegisterWindow::Content() { return list_; }

#include "views/TracepointEditDialog.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

#include "app/CodePointCommands.h"
#include "views/DataWindow.h"
#include "views/InPlaceEdit.h"
#include "views/ViewIds.h"

TracepointEditDialog::TracepointEditDialog(CVARNODoc& document, QWidget* parent)
    : QDialog(parent), model_(std::make_unique<TracepointEditModel>(document))
{
    setObjectName(IdName(ID_TRACEPOINT_DIALOG));
    setWindowTitle(QStringLiteral("Tracepoint-Edit"));
    auto* grid = new QGridLayout(this);
    list_ = new QTableWidget(0, 1, this);
    list_->setObjectName(IdName(ID_TP_LIST));
    list_->setFont(DebugWindowFont());
    list_->horizontalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->verticalHeader()->hide();
    list_->setShowGrid(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setMinimumSize(320, 180);
    list_->viewport()->installEventFilter(this);
    grid->addWidget(list_, 0, 0, 3, 1);
    editor_ = new CInPlaceEdit(this, list_->viewport());
    connect(editor_, &CInPlaceEdit::committed, this, [this] {
        model_->Return(editor_->text().toStdString());
        Show();
    });
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("id1"));
    ok->setAutoDefault(false);
    delete_ = new QPushButton(QStringLiteral("&Delete Expression"), this);
    delete_->setObjectName(IdName(ID_TP_DELETE));
    delete_->setAutoDefault(false);
    grid->addWidget(ok, 0, 1);
    grid->addWidget(delete_, 1, 1);
    auto* caption = new QLabel(QStringLiteral("actual\ntracepoint:"), this);
    address_ = new QLabel(this);
    address_->setObjectName(IdName(ID_TP_ADDRESS));
    auto* where = new QVBoxLayout;
    where->addStretch();
    where->addWidget(caption);
    where->addWidget(address_);
    grid->addLayout(where, 2, 1);
    connect(ok, &QPushButton::clicked, this, &TracepointEditDialog::accept);
    connect(delete_, &QPushButton::clicked, this, [this] {
        model_->DeleteExpression();
        Show();
    });
    model_->Open();
    address_->setText(QString::fromStdString(model_->AddressText()));
    Show();
}

TracepointEditDialog::~TracepointEditDialog() = default;

void TracepointEditDialog::Show()
{
    const auto& rows = model_->Rows();
    list_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        list_->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(rows[size_t(r)])));
    int edited = model_->EditedRow();
    delete_->setEnabled(model_->DeleteExpressionEnabled());
    if (edited < 0) {
        editor_->hide();
        return;
    }
    editor_->SetText(QString::fromStdString(rows[size_t(edited)]));
    editor_->setGeometry(list_->visualItemRect(list_->item(edited, 0)));
    editor_->show();
    editor_->setFocus();
}

void TracepointEditDialog::ClickRow(int row)
{
    if (row < 0)
        model_->EndEdit();
    else
        model_->BeginEdit(row);
    Show();
}

bool TracepointEditDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress) {
        QModelIndex index = list_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        ClickRow(index.isValid() ? index.row() : -1);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TracepointEditDialog::accept()
{
    model_->Ok();
    QDialog::accept();
}

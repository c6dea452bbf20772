#include "views/MemoryConfigDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/MemoryConfiguration.h"
#include "views/DataWindow.h"
#include "views/InPlaceEdit.h"
#include "views/ViewIds.h"

MemoryConfigDialog::MemoryConfigDialog(std::function<std::optional<StoppedProcessor>()> whenStopped, QWidget* parent)
    : QDialog(parent), model_(std::make_unique<MemoryConfigurationModel>(std::move(whenStopped)))
{
    setObjectName(IdName(ID_MEMORY_CONFIG_DIALOG));
    setWindowTitle(QString::fromLatin1(kMemoryConfigurationCaption));
    auto* layout = new QHBoxLayout(this);
    list_ = new QTableWidget(0, MCC_COUNT, this);
    list_->setObjectName(IdName(ID_MC_LIST));
    list_->setFont(DebugWindowFont());
    list_->setHorizontalHeaderLabels({QStringLiteral("typ"), QStringLiteral("start"), QStringLiteral("end")});
    list_->verticalHeader()->hide();
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setMinimumSize(360, 200);
    list_->setColumnWidth(MCC_START, 110);
    list_->setColumnWidth(MCC_END, 110);
    list_->horizontalHeader()->setSectionResizeMode(MCC_TYPE, QHeaderView::Stretch);
    list_->viewport()->installEventFilter(this);
    layout->addWidget(list_, 1);
    editor_ = new CInPlaceEdit(this, list_->viewport());
    connect(editor_, &CInPlaceEdit::committed, this, &MemoryConfigDialog::Return);
    connect(editor_, &CInPlaceEdit::nextCellRequested, this, [this] { Tab(false); });
    connect(editor_, &CInPlaceEdit::previousCellRequested, this, [this] { Tab(true); });
    auto* buttons = new QVBoxLayout;
    auto* set = new QPushButton(QStringLiteral("&Set"), this);
    auto* byDefault = new QPushButton(QStringLiteral("&Default"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    set->setObjectName(IdName(ID_MC_SET));
    byDefault->setObjectName(IdName(ID_MC_DEFAULT));
    cancel->setObjectName(QStringLiteral("id2"));
    for (QPushButton* b : {set, byDefault, cancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(set, &QPushButton::clicked, this, &MemoryConfigDialog::Set);
    connect(byDefault, &QPushButton::clicked, this, &MemoryConfigDialog::Default);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    model_->Fill();
    Show();
}

MemoryConfigDialog::~MemoryConfigDialog() = default;

void MemoryConfigDialog::Show()
{
    const auto& rows = model_->Rows();
    list_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int c = 0; c < MCC_COUNT; ++c) {
            auto* item = new QTableWidgetItem(QString::fromStdString(rows[size_t(r)].cells[size_t(c)]));
            if (!rows[size_t(r)].editable)
                item->setForeground(QColor(0x80, 0x80, 0x80));
            list_->setItem(r, c, item);
        }
    }
    std::optional<CellPosition> at = model_->EditCell();
    if (!at) {
        editor_->hide();
        return;
    }
    editor_->SetText(QString::fromStdString(model_->EditText()));
    editor_->setGeometry(list_->visualItemRect(list_->item(at->row, at->column)));
    editor_->show();
    editor_->setFocus();
    editor_->selectAll();
}

void MemoryConfigDialog::TakeEditorText()
{
    if (model_->EditCell())
        model_->SetEditText(editor_->text().toStdString());
}

void MemoryConfigDialog::ClickCell(int row, int column)
{
    TakeEditorText();
    model_->Click(row, column);
    Show();
}

void MemoryConfigDialog::Set()
{
    TakeEditorText();
    model_->Set();
    Show();
}

void MemoryConfigDialog::Default()
{
    TakeEditorText();
    model_->Default();
    Show();
}

void MemoryConfigDialog::Return()
{
    TakeEditorText();
    model_->Return();
    Show();
}

void MemoryConfigDialog::Tab(bool backward)
{
    TakeEditorText();
    model_->Tab(backward);
    Show();
}

bool MemoryConfigDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QModelIndex index = list_->indexAt(mouse->position().toPoint());
        ClickCell(index.isValid() ? index.row() : -1, index.isValid() ? index.column() : 0);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

#include "BreakpointsDialog.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "CodePointCommands.h"
#include "DataWindow.h"
#include "ViewIds.h"

QIcon BreakpointIcon(int icon)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (icon) {
    case BI_ENABLED:
        p.setPen(QPen(QColor(0x80, 0, 0), 1));
        p.setBrush(QColor(0xE0, 0, 0));
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        break;
    case BI_DISABLED:
        p.setPen(QPen(QColor(0xC0, 0, 0), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        break;
    default: {
        p.setPen(QPen(QColor(0x80, 0x60, 0), 1));
        p.setBrush(QColor(255, 192, 0));
        QPolygonF diamond({QPointF(8, 1.5), QPointF(14.5, 8), QPointF(8, 14.5), QPointF(1.5, 8)});
        p.drawPolygon(diamond);
        break;
    }
    }
    return QIcon(pixmap);
}

BreakpointsDialog::BreakpointsDialog(CVARNODoc& document, CodePointDisplay& display, QWidget* parent)
    : QDialog(parent), model_(std::make_unique<BreakpointsDialogModel>(document, display))
{
    setObjectName(IdName(ID_BREAKPOINTS_DIALOG));
    setWindowTitle(QStringLiteral("Breakpoints"));
    auto* layout = new QHBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName(IdName(ID_BP_LIST));
    list_->setFont(DebugWindowFont());
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setIconSize(QSize(16, 16));
    list_->setMinimumSize(340, 200);
    layout->addWidget(list_, 1);
    auto* buttons = new QVBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* del = new QPushButton(QStringLiteral("&Delete"), this);
    auto* toggle = new QPushButton(QStringLiteral("&Toggle"), this);
    ok->setObjectName(QStringLiteral("id1"));
    del->setObjectName(IdName(ID_BP_DELETE));
    toggle->setObjectName(IdName(ID_BP_TOGGLE));
    ok->setDefault(true);
    for (QPushButton* b : {ok, del, toggle})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(del, &QPushButton::clicked, this, &BreakpointsDialog::Delete);
    connect(toggle, &QPushButton::clicked, this, &BreakpointsDialog::Toggle);
    model_->Open();
    Show();
}

BreakpointsDialog::~BreakpointsDialog() = default;

void BreakpointsDialog::Show()
{
    list_->clear();
    for (const BreakpointRow& row : model_->Rows()) {
        auto* item = new QListWidgetItem(BreakpointIcon(row.icon), QString::fromStdString(row.text), list_);
        item->setData(Qt::UserRole, row.address);
        item->setData(Qt::UserRole + 1, row.icon);
        item->setSelected(row.selected);
    }
}

void BreakpointsDialog::TakeSelection()
{
    for (int r = 0; r < list_->count(); ++r)
        model_->Select(r, list_->item(r)->isSelected());
}

void BreakpointsDialog::Delete()
{
    TakeSelection();
    model_->Delete();
    Show();
}

void BreakpointsDialog::Toggle()
{
    TakeSelection();
    model_->Toggle();
    Show();
}

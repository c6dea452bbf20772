#include "views/BreakpointsDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/CodePointCommands.h"
#include "views/DataWindow.h"
#include "views/ViewIds.h"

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
    auto* left = new QVBoxLayout;
    list_ = new QListWidget(this);
    list_->setObjectName(IdName(ID_BP_LIST));
    list_->setFont(DebugWindowFont());
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setIconSize(QSize(16, 16));
    list_->setMinimumSize(340, 200);
    left->addWidget(list_, 1);
    auto* rule = new QFormLayout;
    auto field = [this, rule](const char* name, const QString& label, const QString& hint) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(hint);
        rule->addRow(label, edit);
        return edit;
    };
    condition_ = field("bpCondition", QStringLiteral("&Condition:"), QStringLiteral("C expression, stops when true"));
    hitCount_ = field("bpHitCount", QStringLiteral("&Hit count:"), QStringLiteral("N, =N, >N, >=N, <N, <=N or %N"));
    logMessage_ = field("bpLogMessage", QStringLiteral("&Log message:"),
                        QStringLiteral("printed instead of stopping; {expr} shows a value"));
    hits_ = new QLabel(this);
    hits_->setObjectName(QStringLiteral("bpHits"));
    rule->addRow(QStringLiteral("Hits:"), hits_);
    reason_ = new QLabel(this);
    reason_->setObjectName(QStringLiteral("bpReason"));
    reason_->setWordWrap(true);
    reason_->setStyleSheet(QStringLiteral("color: #b00000"));
    rule->addRow(reason_);
    left->addLayout(rule);
    layout->addLayout(left, 1);
    auto* buttons = new QVBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* del = new QPushButton(QStringLiteral("&Delete"), this);
    auto* toggle = new QPushButton(QStringLiteral("&Toggle"), this);
    ok->setObjectName(QStringLiteral("id1"));
    del->setObjectName(IdName(ID_BP_DELETE));
    toggle->setObjectName(IdName(ID_BP_TOGGLE));
    apply_ = new QPushButton(QStringLiteral("&Apply"), this);
    apply_->setObjectName(QStringLiteral("bpApply"));
    ok->setDefault(true);
    for (QPushButton* b : {ok, del, toggle, apply_})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(del, &QPushButton::clicked, this, &BreakpointsDialog::Delete);
    connect(toggle, &QPushButton::clicked, this, &BreakpointsDialog::Toggle);
    connect(apply_, &QPushButton::clicked, this, &BreakpointsDialog::ApplyRule);
    connect(list_, &QListWidget::currentRowChanged, this, &BreakpointsDialog::ShowRuleOf);
    model_->Open();
    Show();
    ShowRuleOf(list_->currentRow());
}

namespace {

// What the row shows of its rule after the place: "   if EXPR   hits RULE
// log: TEXT"; nothing for a breakpoint without one.
QString RuleSuffix(const BreakRule& rule)
{
    QString text;
    if (!rule.condition.empty())
        text += QStringLiteral("   if ") + QString::fromStdString(rule.condition);
    if (!rule.hitRule.empty())
        text += QStringLiteral("   hits ") + QString::fromStdString(rule.hitRule);
    if (!rule.logMessage.empty())
        text += QStringLiteral("   log: ") + QString::fromStdString(rule.logMessage);
    return text;
}

}  // namespace

void BreakpointsDialog::ShowRuleOf(int row)
{
    const std::vector<BreakpointRow>& rows = model_->Rows();
    const bool code = row >= 0 && row < int(rows.size()) && rows[size_t(row)].icon != BI_OTHER;
    const BreakRule rule = code ? rows[size_t(row)].rule : BreakRule{};
    condition_->setText(QString::fromStdString(rule.condition));
    hitCount_->setText(QString::fromStdString(rule.hitRule));
    logMessage_->setText(QString::fromStdString(rule.logMessage));
    hits_->setText(code ? QString::number(rows[size_t(row)].hits) : QString());
    for (QWidget* w : std::initializer_list<QWidget*>{condition_, hitCount_, logMessage_, apply_})
        w->setEnabled(code);
    reason_->clear();
}

// Enter in a rule field applies it; the dialog stays open (elsewhere it is OK).
void BreakpointsDialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* focus = focusWidget();
    if (enter && (focus == condition_ || focus == hitCount_ || focus == logMessage_)) {
        ApplyRule();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool BreakpointsDialog::ApplyRule()
{
    const int row = list_->currentRow();
    std::string reason;
    const BreakRule rule{condition_->text().toStdString(), hitCount_->text().toStdString(),
                         logMessage_->text().toStdString()};
    if (!model_->SetRule(row, rule, &reason)) {
        reason_->setText(QString::fromStdString(reason));
        return false;
    }
    Show();
    list_->setCurrentRow(row);
    ShowRuleOf(row);
    return true;
}

BreakpointsDialog::~BreakpointsDialog() = default;

void BreakpointsDialog::Show()
{
    list_->clear();
    for (const BreakpointRow& row : model_->Rows()) {
        auto* item = new QListWidgetItem(BreakpointIcon(row.icon),
                                         QString::fromStdString(row.text) + RuleSuffix(row.rule), list_);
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

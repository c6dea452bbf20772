#include "framework/Dialogs.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/AppMessages.h"
#include "app/ProcessorBinding.h"
#include "framework/Icons.h"

class SelectProcessorDialog::Model : public SelectProcessorModel {
public:
    using SelectProcessorModel::SelectProcessorModel;
};

SelectProcessorDialog::SelectProcessorDialog(ProcessorBinding& binding, AppMessages& messages, bool canReplace,
                                             QWidget* parent)
    : QDialog(parent),
      model_(new Model(binding, messages, ExecutableDirectory())),
      list_(new QListWidget(this)),
      canReplace_(canReplace),
      messages_(messages)
{
    setObjectName(QStringLiteral("id206"));
    setWindowTitle(QStringLiteral("Select processor"));
    list_->setObjectName(QStringLiteral("id1113"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    QPushButton* browse = buttons->addButton(QStringLiteral("&Browse"), QDialogButtonBox::ActionRole);
    browse->setObjectName(QStringLiteral("id1114"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Processor libraries:"), this));
    left->addWidget(list_, 1);
    layout->addLayout(left, 1);
    layout->addWidget(buttons);
    resize(420, 220);
    connect(buttons, &QDialogButtonBox::accepted, this, &SelectProcessorDialog::Ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &SelectProcessorDialog::Ok);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = choosePath ? choosePath(this)
                                        : QFileDialog::getOpenFileName(this, QStringLiteral("Browse"), QString(),
                                                                       QStringLiteral("so (Processor library) (*.so)"));
        if (!path.isEmpty())
            Browse(path);
    });
    ListInstalledPluginIfEmpty(ExecutableDirectory());
    model_->Open();
    Fill();
}

SelectProcessorDialog::~SelectProcessorDialog()
{
    delete model_;
}

void SelectProcessorDialog::Fill()
{
    list_->clear();
    for (const std::string& name : model_->Names())
        list_->addItem(QString::fromStdString(name));
    if (model_->Selected() >= 0)
        list_->setCurrentRow(model_->Selected());
}

void SelectProcessorDialog::Ok()
{
    model_->Select(list_->currentRow());
    if (model_->Selected() < 0)
        return;
    if (!canReplace_) {
        // The processor in use is not released under an open session; the
        // choice takes effect for the next one.
        messages_.ShowMessage("The processor can be changed when no program is open.", "Select processor",
                              BoxIcon::Information);
        return;
    }
    switch (model_->Ok()) {
    case SelectProcessorModel::OkResult::Bound: accept(); break;
    case SelectProcessorModel::OkResult::Failed: Fill(); break;
    case SelectProcessorModel::OkResult::NothingSelected: break;
    }
}

void SelectProcessorDialog::Browse(const QString& path)
{
    if (model_->Browse(path.toStdString()))
        Fill();
}

// --- AboutBox ---

AboutBox::AboutBox(QWidget* parent) : QDialog(parent), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("id100"));
    setWindowTitle(QStringLiteral("Info about ZEMO51"));
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(64, 64));
    auto* version = new QLabel(QString::fromLatin1(kAboutVersionText), this);
    version->setObjectName(QStringLiteral("id1104"));
    QFont bold = version->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    version->setFont(bold);
    auto* date = new QLabel(QString::fromLatin1(kAboutDateText), this);
    date->setObjectName(QStringLiteral("id1101"));
    auto* text = new QLabel(QStringLiteral("MCS-51 simulator and source-level debugger"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->addWidget(version);
    texts->addWidget(text);
    texts->addWidget(date);
    top->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(24);  // the lane of the moving picture
    layout->addWidget(buttons);
    setMinimumWidth(360);
    connect(timer_, &QTimer::timeout, this, &AboutBox::Step);
    timer_->start(20);
}

void AboutBox::Step()
{
    x_ += 2;
    if (x_ > width()) {
        x_ = -32;
        picture_ = (picture_ + 1) % 4;
    }
    update(QRect(0, height() - 70, width(), 24));
}

void AboutBox::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // Four small 32x8 pictures take turns crossing the box: a train of
    // bytes, a clock pulse, a blinking LED row and a serial frame.
    QPainter p(this);
    const int y = height() - 62;
    const QRect box(x_, y, 32, 8);
    switch (picture_) {
    case 0:
        for (int i = 0; i < 4; ++i)
            p.fillRect(box.left() + i * 8, y, 7, 8, QColor(40, 90, 200));
        break;
    case 1: {
        QPen pen(QColor(0, 140, 0), 1.5);
        p.setPen(pen);
        for (int i = 0; i < 4; ++i) {
            const int x = box.left() + i * 8;
            p.drawLine(x, y + 7, x, y);
            p.drawLine(x, y, x + 4, y);
            p.drawLine(x + 4, y, x + 4, y + 7);
            p.drawLine(x + 4, y + 7, x + 8, y + 7);
        }
        break;
    }
    case 2:
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < 4; ++i) {
            p.setBrush((i + x_ / 16) % 2 ? QColor(230, 30, 30) : QColor(90, 20, 20));
            p.drawEllipse(box.left() + i * 8, y, 7, 7);
        }
        break;
    default:
        p.fillRect(box, QColor(250, 220, 90));
        p.setPen(Qt::black);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.drawLine(box.left() + 4, y, box.left() + 4, y + 7);
        p.drawLine(box.right() - 4, y, box.right() - 4, y + 7);
        break;
    }
}

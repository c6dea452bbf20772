#include "views/ViewDataAsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "views/ViewIds.h"

ViewDataAsDialog::ViewDataAsDialog(int current, QWidget* parent)
    : QDialog(parent), types_(new QButtonGroup(this)), spaces_(new QButtonGroup(this))
{
    setObjectName(IdName(ID_VIEW_DATA_AS_DIALOG));
    setWindowTitle(QStringLiteral("View Data as..."));
    auto* layout = new QHBoxLayout(this);
    auto* typeColumn = new QVBoxLayout;
    static const char* const kTypes[] = {"signed char", "unsigned char", "signed short", "unsigned short",
                                         "signed long", "unsigned long", "float"};
    for (int i = 0; i < 7; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(kTypes[i]), this);
        types_->addButton(radio, i + 2);
        typeColumn->addWidget(radio);
    }
    auto* spaceColumn = new QVBoxLayout;
    pointer_ = new QCheckBox(QStringLiteral("pointer to:"), this);
    spaceColumn->addWidget(pointer_);
    struct Space {
        const char* name;
        int code;
    };
    static const Space kSpaces[] = {{"CODE", 5}, {"XDATA", 2}, {"DATA", 4}, {"IDATA", 1}, {"PDATA", 3}};
    for (const Space& s : kSpaces) {
        auto* radio = new QRadioButton(QString::fromLatin1(s.name), this);
        radio->setEnabled(false);
        spaces_->addButton(radio, s.code);
        spaceColumn->addWidget(radio);
    }
    spaceColumn->addStretch();
    auto* buttons = new QVBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* del = new QPushButton(QStringLiteral("Delete"), this);
    ok->setObjectName(QStringLiteral("id1"));
    cancel->setObjectName(QStringLiteral("id2"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(del);
    buttons->addStretch();
    layout->addLayout(typeColumn);
    layout->addLayout(spaceColumn);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(del, &QPushButton::clicked, this, [this] { done(Deleted); });
    connect(pointer_, &QCheckBox::toggled, this, &ViewDataAsDialog::PointerToggled);

    int type = current & 0xFF;
    int space = (current >> 8) & 0xFF;
    if (QAbstractButton* b = types_->button(type))
        b->setChecked(true);
    if (space != 0 && spaces_->button(space) != nullptr) {
        pointer_->setChecked(true);
        spaces_->button(space)->setChecked(true);
    }
}

void ViewDataAsDialog::PointerToggled(bool checked)
{
    for (QAbstractButton* b : spaces_->buttons())
        b->setEnabled(checked);
    if (checked) {
        spaces_->button(5)->setChecked(true);
    } else {
        spaces_->setExclusive(false);
        for (QAbstractButton* b : spaces_->buttons())
            b->setChecked(false);
        spaces_->setExclusive(true);
    }
}

int ViewDataAsDialog::Choice() const
{
    int type = types_->checkedId();
    if (type < 2)
        return 0;
    if (pointer_->isChecked() && spaces_->checkedId() > 0)
        type |= spaces_->checkedId() << 8;
    return type;
}

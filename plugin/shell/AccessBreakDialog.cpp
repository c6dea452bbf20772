#include "shell/AccessBreakDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "common/PluginWindows.h"
#include "shell/ShellTexts.h"

AccessBreakDialog::AccessBreakDialog(int32_t language, const QString& label, const QString& address,
                                     const QString& programCounter, QWidget* parent)
    : QDialog(parent)
{
    const bool german = language == 1;
    setObjectName(QStringLiteral("id%1").arg(german ? wnd::kAccessBreakGerman : wnd::kAccessBreakEnglish));
    setWindowTitle(QString::fromUtf8(Pick(language, "Breakpoint on memory access", "Breakpunkt auf Speicherzugriff")));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto named = [this](QWidget* w, int id) {
        w->setObjectName(QStringLiteral("id%1").arg(id));
        return w;
    };
    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap(PluginBitmapPath(214)));
    auto* kind = static_cast<QLabel*>(named(new QLabel(label, this), 2105));
    auto* where = static_cast<QLabel*>(named(new QLabel(address, this), 2106));
    auto* pc = static_cast<QLabel*>(named(new QLabel(programCounter, this), 2107));
    for (QLabel* l : {kind, where, pc})
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = kind->font();
    bold.setBold(true);
    kind->setFont(bold);

    auto* go = static_cast<QPushButton*>(
        named(new QPushButton(QString::fromUtf8(Pick(language, "Debug &Continue", "Debug &Fortsetzen")), this), 1));
    auto* stop = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("Debug &Stop"), this), 2));
    go->setDefault(true);
    go->setAutoDefault(true);
    stop->setAutoDefault(false);
    connect(go, &QPushButton::clicked, this, &QDialog::accept);
    connect(stop, &QPushButton::clicked, this, &QDialog::reject);

    auto* texts = new QGridLayout;
    texts->addWidget(kind, 0, 0, 1, 2);
    texts->addWidget(new QLabel(QString::fromUtf8(Pick(language, "access to address:", "zugriff auf Adresse:")), this),
                     1, 0);
    texts->addWidget(where, 1, 1);
    texts->addWidget(
        new QLabel(QString::fromUtf8(Pick(language, "at programcounter value: ", "bei Programmz\xC3\xA4hlerstand: ")),
                   this),
        2, 0);
    texts->addWidget(pc, 2, 1);
    texts->setColumnStretch(1, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(go);
    buttons->addWidget(stop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    go->setFocus();
}

#include "TimerWindow.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "PluginCore.h"
#include "WindowSet.h"
#include "common/HostExports.h"

namespace {

struct RegisterRow {
    const char* label;
    uint8_t sfr;
    int bar;
    int edit;
};
// TL0, TH0, TL1, TH1.
constexpr RegisterRow kRows[4] = {
    {"TL0", sfr::TL0, 2108, 2100},
    {"TH0", sfr::TH0, 2109, 2101},
    {"TL1", sfr::TL1, 2111, 2102},
    {"TH1", sfr::TH1, 2112, 2103},
};
constexpr int kPinNumbers[2] = {2110, 2113};
constexpr uint8_t kPinMasks[2] = {0x10, 0x20};  // T0, T1 in P3

// Set from the run thread's request until the GUI has refreshed and a frame
// has passed: however fast the run steps, the window is redrawn at most once
// per frame and the run thread posts nothing meanwhile.
std::atomic<bool> gRefreshRequested{false};
constexpr int kFrameMs = 16;

}  // namespace

TimerWindow::TimerWindow(int identifier, QWidget* container)
    : PeripheralWindow(identifier, container, QStringLiteral("Timer"))
{
    auto* grid = new QGridLayout(this);
    int row = 0;
    for (int timer = 0; timer < 2; ++timer) {
        auto* title = new QLabel(timer == 0 ? QStringLiteral("Timer 0") : QStringLiteral("Timer 1"), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        grid->addWidget(title, row++, 0, 1, 3);
        for (int r = timer * 2; r < timer * 2 + 2; ++r) {
            grid->addWidget(new QLabel(QString::fromLatin1(kRows[r].label), this), row, 0);
            bars_[r] = Control(new QProgressBar(this), kRows[r].bar);
            bars_[r]->setRange(0, 255);
            bars_[r]->setTextVisible(false);
            bars_[r]->setValue(SfrValue(kRows[r].sfr));
            grid->addWidget(bars_[r], row, 1);
            edits_[r] = Control(new QLineEdit(this), kRows[r].edit);
            edits_[r]->setMaxLength(3);
            edits_[r]->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), edits_[r]));
            edits_[r]->setFixedWidth(edits_[r]->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
            edits_[r]->setText(QString::number(SfrValue(kRows[r].sfr)));
            connect(edits_[r], &QLineEdit::textEdited, this, [this, r] { RegisterEdited(r); });
            grid->addWidget(edits_[r], row++, 2);
        }
        pins_[timer] = Control(
            new QPushButton(timer == 0 ? QStringLiteral("ext-Timer0") : QStringLiteral("ext-Timer1"), this),
            kPinNumbers[timer]);
        pins_[timer]->setCheckable(true);
        connect(pins_[timer], &QPushButton::clicked, this,
                [this, timer](bool pressed) { PinClicked(timer, pressed); });
        grid->addWidget(pins_[timer], row++, 1, 1, 1, Qt::AlignLeft);
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);
}

TimerWindow::~TimerWindow()
{
    gCore.SetTimerDisplayHook(nullptr);
}

void TimerWindow::UpdateDisplay()
{
    for (int r = 0; r < 4; ++r)
        bars_[r]->setValue(SfrValue(kRows[r].sfr));
    if (editingRegisters_)
        return;
    // The buttons are the outside signal on T0 and T1, whoever drives it.
    const uint8_t outside = gCore.Outside(3);
    for (int t = 0; t < 2; ++t)
        pins_[t]->setChecked(!(outside & kPinMasks[t]));
    for (int r = 0; r < 4; ++r) {
        edits_[r]->setMaxLength(3);
        const int value = SfrValue(kRows[r].sfr);
        if (edits_[r]->text().toInt() != value)
            edits_[r]->setText(QString::number(value));
    }
}

void TimerWindow::RequestRefresh()
{
    if (gRefreshRequested.load(std::memory_order_relaxed) || gRefreshRequested.exchange(true))
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        gRefreshRequested.store(false);
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [] {
            if (TimerWindow* window = windows::Timer())
                window->RefreshNow();
            else
                gRefreshRequested.store(false);
        },
        Qt::QueuedConnection);
}

void TimerWindow::RefreshNow()
{
    if (isVisible())
        UpdateDisplay();
    QTimer::singleShot(kFrameMs, this, [] { gRefreshRequested.store(false); });
}

void TimerWindow::showEvent(QShowEvent* e)
{
    PeripheralWindow::showEvent(e);
    gRefreshRequested.store(false);
    gCore.SetTimerDisplayHook(&TimerWindow::RequestRefresh);
    UpdateDisplay();
}

void TimerWindow::hideEvent(QHideEvent* e)
{
    gCore.SetTimerDisplayHook(nullptr);
    PeripheralWindow::hideEvent(e);
}

void TimerWindow::RegisterEdited(int index)
{
    editingRegisters_ = true;
    QLineEdit* edit = edits_[index];
    if (edit->text().toInt() >= 256)
        edit->setText(QStringLiteral("255"));
    const int value = edit->text().toInt();
    __atomic_store_n(&gCore.direct[kRows[index].sfr], uint8_t(value), __ATOMIC_RELAXED);
    bars_[index]->setValue(uint8_t(value));
    UpdateAllWatches();
    editingRegisters_ = false;
}

void TimerWindow::PinClicked(int timer, bool pressed)
{
    // Pressed pulls the pin low from outside: the falling edge a counter
    // counts once. The latch, which the program owns, stays.
    gCore.DriveOutside(3, kPinMasks[timer], pressed ? 0 : kPinMasks[timer]);
    editingRegisters_ = true;
    UpdateAllWatches();
    editingRegisters_ = false;
}

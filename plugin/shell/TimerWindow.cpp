#include "shell/TimerWindow.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "common/HostExports.h"
#include "shell/PluginCore.h"
#include "shell/WindowSet.h"

namespace {

struct RegisterRow {
    const char* label;
    uint8_t sfr;
    int bar;
    int edit;
};
// TL0, TH0, TL1, TH1, and the 8052's TL2, TH2.
constexpr RegisterRow kRows[TimerWindow::kRegisters] = {
    {"TL0", sfr::TL0, 2108, 2100}, {"TH0", sfr::TH0, 2109, 2101}, {"TL1", sfr::TL1, 2111, 2102},
    {"TH1", sfr::TH1, 2112, 2103}, {"TL2", sfr::TL2, 2114, 2116}, {"TH2", sfr::TH2, 2115, 2117},
};
// The counter inputs T0, T1 (P3), T2 and timer 2's trigger T2EX (P1).
struct PinButton {
    const char* text;
    int number;
    unsigned port;
    uint8_t mask;
};
constexpr PinButton kPinButtons[TimerWindow::kPins] = {
    {"ext-Timer0", 2110, 3, 0x10},
    {"ext-Timer1", 2113, 3, 0x20},
    {"ext-Timer2", 2118, 1, 0x01},
    {"ext-T2EX", 2119, 1, 0x02},
};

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
    for (int timer = 0; timer < 3; ++timer) {
        auto* title = new QLabel(QStringLiteral("Timer %1").arg(timer), this);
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
        auto* pinRow = new QHBoxLayout;
        // T0 under timer 0, T1 under timer 1, T2 and T2EX under timer 2.
        const int lastPin = timer < 2 ? timer : kPins - 1;
        for (int pin = timer; pin <= lastPin; ++pin) {
            pins_[pin] =
                Control(new QPushButton(QString::fromLatin1(kPinButtons[pin].text), this), kPinButtons[pin].number);
            pins_[pin]->setCheckable(true);
            connect(pins_[pin], &QPushButton::clicked, this, [this, pin](bool pressed) { PinClicked(pin, pressed); });
            pinRow->addWidget(pins_[pin]);
        }
        pinRow->addStretch(1);
        grid->addLayout(pinRow, row++, 1, 1, 2);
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
    for (int r = 0; r < kRegisters; ++r)
        bars_[r]->setValue(SfrValue(kRows[r].sfr));
    if (editingRegisters_)
        return;
    // The buttons are the outside signal on the pins, whoever drives it.
    for (int t = 0; t < kPins; ++t)
        pins_[t]->setChecked(!(gCore.Outside(kPinButtons[t].port) & kPinButtons[t].mask));
    for (int r = 0; r < kRegisters; ++r) {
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
    ChangeSfrBits(kRows[index].sfr, uint8_t(value), uint8_t(~value));
    bars_[index]->setValue(uint8_t(value));
    UpdateAllWatches();
    editingRegisters_ = false;
}

void TimerWindow::PinClicked(int pin, bool pressed)
{
    // Pressed pulls the pin low from outside: the falling edge a counter
    // counts once. The latch, which the program owns, stays.
    const PinButton& b = kPinButtons[pin];
    gCore.DriveOutside(b.port, b.mask, pressed ? 0 : b.mask);
    editingRegisters_ = true;
    UpdateAllWatches();
    editingRegisters_ = false;
}

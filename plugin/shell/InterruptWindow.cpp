#include "shell/InterruptWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "common/HostExports.h"
#include "common/PluginWindows.h"
#include "shell/PluginCore.h"
#include "shell/ShellTexts.h"

namespace {

struct ControlNumbers {
    int priority[InterruptWindow::kSources];
    int enable[InterruptWindow::kSources];
    int global;
    int simulate[InterruptWindow::kButtons];
};

constexpr ControlNumbers kEnglish{{2000, 2001, 2002, 2003, 2004, 2022},
                                  {2010, 2009, 2008, 2007, 2006, 2023},
                                  2005,
                                  {2011, 2012, 2013, 2014, 2015, 2016, 2024}};
constexpr ControlNumbers kGerman{{2067, 2068, 2069, 2070, 2071, 2080},
                                 {2074, 2075, 2076, 2077, 2079, 2081},
                                 2072,
                                 {2060, 2061, 2062, 2063, 2064, 2073, 2082}};

constexpr const char* kButtonTexts[InterruptWindow::kButtons] = {
    "ExtInt0", "Timer0-Int", "ExtInt1", "Timer1-Int", "Serial-Tx-Int", "Serial-Rx-Int", "Timer2-Int"};

constexpr uint8_t TI = 0x02, RI = 0x01, REN = 0x10;

// The register and flag each simulate button sets, and its source.
struct ButtonFlag {
    uint8_t sfr;
    uint8_t flag;
    int source;
};
constexpr ButtonFlag kButtonFlags[InterruptWindow::kButtons] = {
    {sfr::TCON, 0x02, 0},  // IE0
    {sfr::TCON, 0x20, 1},  // TF0
    {sfr::TCON, 0x08, 2},  // IE1
    {sfr::TCON, 0x80, 3},  // TF1
    {sfr::SCON, TI, 4},   {sfr::SCON, RI, 4}, {sfr::T2CON, t2con::TF2, 5},
};
// The grid row of each button and of each source's boxes; timer 2 below the
// serial port's two buttons.
constexpr int kButtonRows[InterruptWindow::kButtons] = {1, 2, 3, 4, 5, 6, 7};
constexpr int kSourceRows[InterruptWindow::kSources] = {1, 2, 3, 4, 5, 7};

}  // namespace

InterruptWindow::InterruptWindow(int identifier, QWidget* container)
    : PeripheralWindow(identifier, container, QStringLiteral("Interrupts"))
{
    const ControlNumbers& ids = language_ == 1 ? kGerman : kEnglish;

    // One grid: a row per button, the source's two boxes beside it, all
    // boxes inside the frame of the group box that lies behind them.
    const QString title = QString::fromUtf8(Pick(language_, "priority-High", "Priorit\xC3\xA4t-High"));
    auto* group = new QGroupBox(title + QStringLiteral("    Enabled"), this);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(4);
    grid->addWidget(group, 0, 0, 10, 2);
    grid->addWidget(new QLabel(QString::fromUtf8(Pick(language_, "Set:", "Setze:")), this), 0, 2, Qt::AlignBottom);
    for (int b = 0; b < kButtons; ++b) {
        auto* button = Control(new QPushButton(QString::fromLatin1(kButtonTexts[b]), this), ids.simulate[b]);
        button->setCheckable(true);
        connect(button, &QPushButton::clicked, this, [this, b](bool pressed) { SimulateClicked(b, pressed); });
        simulate_[b] = button;
        grid->addWidget(button, kButtonRows[b], 2);
    }
    for (int s = 0; s < kSources; ++s) {
        priority_[s] = Control(new QCheckBox(this), ids.priority[s]);
        enable_[s] = Control(new QCheckBox(this), ids.enable[s]);
        connect(priority_[s], &QCheckBox::clicked, this, [this, s](bool on) { PriorityClicked(s, on); });
        connect(enable_[s], &QCheckBox::clicked, this, [this, s](bool on) { EnableClicked(uint8_t(1u << s), on); });
        grid->addWidget(priority_[s], kSourceRows[s], 0, Qt::AlignHCenter);
        grid->addWidget(enable_[s], kSourceRows[s], 1, Qt::AlignLeft);
    }
    global_ = Control(new QCheckBox(QStringLiteral("  Interrupt Enable"), this), ids.global);
    connect(global_, &QCheckBox::clicked, this, [this](bool on) { EnableClicked(0x80, on); });
    grid->addWidget(global_, 8, 1, Qt::AlignLeft);
    // Under the two words of the title; room for the frame's edges.
    const QFontMetrics metrics = group->fontMetrics();
    grid->setColumnMinimumWidth(0, metrics.horizontalAdvance(title) + 16);
    grid->setColumnMinimumWidth(1, metrics.horizontalAdvance(QStringLiteral("  Interrupt Enable")) + 36);
    grid->setRowMinimumHeight(0, metrics.height() + 6);
    grid->setRowMinimumHeight(9, 4);
    grid->setRowStretch(10, 1);
    grid->setColumnStretch(3, 1);
    UpdateDisplay();
}

void InterruptWindow::UpdateDisplay()
{
    const uint8_t ie = SfrValue(sfr::IE);
    const uint8_t ip = SfrValue(sfr::IP);
    for (int s = 0; s < kSources; ++s) {
        enable_[s]->setChecked(ie & (1u << s));
        priority_[s]->setChecked(ip & (1u << s));
    }
    global_->setChecked(ie & 0x80);
    UpdateButtons();
}

void InterruptWindow::UpdateButtons()
{
    // A source's flag is its request: the button is down while the flag is
    // set, as the next step will find it.
    const uint32_t requests = gCore.PendingRequests();
    const uint8_t serial = gCore.PendingSerialFlags();
    for (int b = 0; b < kButtons; ++b) {
        const ButtonFlag& f = kButtonFlags[b];
        const bool pending = f.sfr == sfr::SCON ? (serial & f.flag) != 0 : (requests & (1u << f.source)) != 0;
        simulate_[b]->setChecked(pending);
    }
}

void InterruptWindow::HandleMessage(WindowMessageEvent& message)
{
    if (message.message == WMSG_SERIAL_SHOWN && isVisible())
        UpdateButtons();
}

void InterruptWindow::PriorityClicked(int source, bool on)
{
    const uint8_t bit = uint8_t(1u << source);
    ChangeSfrBits(sfr::IP, on ? bit : 0, on ? 0 : bit);
    UpdateAllWatches();
}

void InterruptWindow::EnableClicked(uint8_t mask, bool on)
{
    ChangeSfrBits(sfr::IE, on ? mask : 0, on ? 0 : mask);
    UpdateAllWatches();
}

void InterruptWindow::SimulateClicked(int button, bool pressed)
{
    const ButtonFlag& f = kButtonFlags[button];
    const bool receive = button == 5;
    if (pressed && receive && !(gCore.SfrView(sfr::SCON) & REN)) {
        // Nothing can arrive while reception is off.
        simulate_[button]->setChecked(false);
        return;
    }
    // The flag is the request, taken at the priority IP gives then; the run
    // thread applies the change at its next step. A level-triggered external
    // input is its pin: held low from outside while the button is down, so
    // the flag follows the pin as the program runs.
    gCore.PostFlags(f.sfr, f.flag, pressed);
    if (f.sfr == sfr::TCON && (f.source == 0 || f.source == 2)) {
        const uint8_t it = f.source == 0 ? 0x01 : 0x04;
        const uint8_t pin = f.source == 0 ? 0x04 : 0x08;  // INT0, INT1 in P3
        if (!pressed || !(gCore.SfrView(sfr::TCON) & it))
            gCore.DriveOutside(3, pin, pressed ? 0 : pin);
    }
    UpdateAllWatches();
}

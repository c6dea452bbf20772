#include "shell/TerminalWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>

#include <chrono>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/HexDigit.h"
#include "common/PluginWindows.h"
#include "shell/InterruptWindow.h"
#include "shell/PluginCore.h"
#include "shell/ShellTexts.h"
#include "shell/WindowSet.h"

namespace {

struct ControlNumbers {
    int edit, echo, hex, clear;
};
constexpr ControlNumbers kEnglish{2021, 2017, 2018, 2020};
constexpr ControlNumbers kGerman{40961, 2088, 2097, 40962};
constexpr int kLabelNumber = 3;

// How often the display thread hands text over while the program sends, and
// how much it keeps for a GUI thread that has not taken it yet. Beyond that
// it waits a while for the GUI thread, and so holds a run that prints faster
// than the text area can show (in wall time: the program's time and TI do
// not wait). A GUI thread that does not come (one that waits for the run to
// end) holds nothing for long.
constexpr auto kBatchInterval = std::chrono::milliseconds(4);
constexpr size_t kMaximumPendingText = 64 * 1024;
constexpr auto kGuiPatience = std::chrono::milliseconds(50);
constexpr int kIdleSleepMilliseconds = 100;
// A program that prints for hours must not fill the memory.
constexpr int kMaximumLines = 10000;
constexpr int kTextTop = 40;

}  // namespace

TerminalEdit::TerminalEdit(TerminalWindow& terminal, QWidget* parent) : QPlainTextEdit(parent), terminal_(terminal)
{
    // Typed keys go to the program; only the program's bytes and the echo
    // change the text.
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setMaximumBlockCount(kMaximumLines);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFocusPolicy(Qt::StrongFocus);
}

void TerminalEdit::Show(const std::string& bytes)
{
    QString text;
    text.reserve(qsizetype(bytes.size()));
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    auto flush = [&] {
        if (!text.isEmpty()) {
            cursor.insertText(text);
            text.clear();
        }
    };
    for (char ch : bytes) {
        const uint8_t c = uint8_t(ch);
        const bool cr = c == '\r';
        if (c == '\n') {
            if (!lastWasCr_)
                text += QChar('\n');
        } else if (cr) {
            text += QChar('\n');
        } else if (c == '\b') {
            if (!text.isEmpty()) {
                text.chop(1);
            } else if (!cursor.atBlockStart()) {
                cursor.deletePreviousChar();
            }
        } else if (c == '\t' || (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0))) {
            text += QChar(c);  // Latin-1
        }
        lastWasCr_ = cr;
    }
    flush();
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TerminalEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll)) {
        QPlainTextEdit::keyPressEvent(e);
        return;
    }
    const QString typed = e->text();
    if (typed.isEmpty()) {
        QPlainTextEdit::keyPressEvent(e);  // scrolling and selection keys
        return;
    }
    for (QChar ch : typed) {
        // The serial line carries bytes: characters beyond Latin-1 cannot be sent.
        if (ch.unicode() <= 0xFF)
            Typed(uint8_t(ch.unicode()));
    }
}

void TerminalEdit::Typed(uint8_t c)
{
    const bool echo = terminal_.Echo();
    if (!terminal_.HexMode()) {
        // A byte the program's full receive queue cannot take is not shown.
        if (gCore.ReceiveByte(c) && echo)
            Show(std::string(1, char(c)));
        return;
    }
    if (c == '\b') {
        if (nibblePending_) {
            nibblePending_ = false;
            if (echo)
                Show("\b");
        }
        return;
    }
    const int digit = HexDigitValue(c);
    if (digit < 0)
        return;
    if (echo)
        Show(std::string(1, char(c >= 'a' ? c - 0x20 : c)));
    if (!nibblePending_) {
        highNibble_ = uint8_t(digit);
        nibblePending_ = true;
        return;
    }
    nibblePending_ = false;
    gCore.ReceiveByte(uint8_t(highNibble_ * 16 + digit));
}

TerminalWindow::TerminalWindow(int identifier, QWidget* container)
    : PeripheralWindow(identifier, container, QStringLiteral("Terminal Simulation"))
{
    const ControlNumbers& ids = language_ == 1 ? kGerman : kEnglish;
    label_ = Control(new QLabel(QString::fromUtf8(Pick(language_, "terminal simulation", "Terminal Simulation")), this),
                     kLabelNumber);
    echoBox_ = Control(new QCheckBox(QString::fromUtf8(Pick(language_, "local echo", "lokales Echo")), this), ids.echo);
    hexBox_ = Control(new QCheckBox(QString::fromUtf8(Pick(language_, "binary string", "Bin\xC3\xA4r String")), this),
                      ids.hex);
    clear_ = Control(new QPushButton(QString::fromUtf8(Pick(language_, "Clear", "L\xC3\xB6schen")), this), ids.clear);
    edit_ = Control(new TerminalEdit(*this, this), ids.edit);

    label_->hide();
    echoBox_->setChecked(true);
    hexBox_->setChecked(false);
    connect(echoBox_, &QCheckBox::clicked, this, [this](bool on) { echo_ = on; });
    connect(hexBox_, &QCheckBox::clicked, this, [this](bool on) {
        hexMode_.store(on, std::memory_order_relaxed);
        edit_->CancelNibble();
    });
    connect(clear_, &QPushButton::clicked, edit_, &QPlainTextEdit::clear);

    // White on teal, in a fixed-pitch face.
    QPalette colours = edit_->palette();
    colours.setColor(QPalette::Base, QColor(0, 128, 128));
    colours.setColor(QPalette::Text, Qt::white);
    edit_->setPalette(colours);
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(10);
    edit_->setFont(font);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* top = new QHBoxLayout;
    top->addWidget(label_);
    top->addStretch(1);
    top->addWidget(echoBox_);
    top->addWidget(hexBox_);
    top->addWidget(clear_);
    layout->addLayout(top, 0, 0);
    layout->setRowMinimumHeight(0, kTextTop - 6);
    layout->addWidget(edit_, 1, 0);
    layout->setRowStretch(1, 1);

    for (QWidget* w = container; w; w = w->parentWidget()) {
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            connect(dock, &QDockWidget::topLevelChanged, this, [this] { UpdateDockedLabel(); });
            break;
        }
    }
    StartDisplayThread();
}

TerminalWindow::~TerminalWindow()
{
    StopDisplayThread();
    hexMode_.store(false);
}

void TerminalWindow::showEvent(QShowEvent* e)
{
    PeripheralWindow::showEvent(e);
    UpdateDockedLabel();
    QTextCursor end(edit_->document());
    end.movePosition(QTextCursor::End);
    edit_->setTextCursor(end);
    edit_->ensureCursorVisible();
}

void TerminalWindow::resizeEvent(QResizeEvent* e)
{
    PeripheralWindow::resizeEvent(e);
    UpdateDockedLabel();
}

// The label tells a docked terminal from its neighbours; a floating one has
// its title bar for that.
void TerminalWindow::UpdateDockedLabel()
{
    bool docked = !Container()->isWindow();
    for (QWidget* w = Container(); w; w = w->parentWidget()) {
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            docked = !dock->isFloating();
            break;
        }
    }
    label_->setVisible(docked);
}

// The terminal listens on TXD for as long as it exists, shown or hidden: a
// hidden terminal still receives the line, as a real one switched to
// another window would, and shows it when it comes back. A new terminal
// starts with an empty line: frames completed before it are not its own.
void TerminalWindow::StartDisplayThread()
{
    if (displayThread_.joinable())
        return;
    listening_ = gCore.ListenToTransmitter();
    displayRunning_.store(true);
    displayThread_ = std::thread([this] { DisplayLoop(); });
}

void TerminalWindow::StopDisplayThread()
{
    if (!displayThread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        displayRunning_.store(false);
    }
    stopSignal_.notify_all();
    gCore.WakeListener();
    displayThread_.join();
    if (listening_)
        gCore.StopListening();
    listening_ = false;
}

// Under pendingMutex_: a byte as the terminal shows it, a character or two
// hexadecimal digits and a blank.
void TerminalWindow::AddPending(uint8_t byte, bool hex)
{
    if (hex) {
        static const char kDigits[] = "0123456789ABCDEF";
        pendingText_ += kDigits[byte >> 4];
        pendingText_ += kDigits[byte & 15];
        pendingText_ += ' ';
    } else {
        pendingText_ += char(byte);
    }
}

bool TerminalWindow::TakeLine()
{
    uint8_t bytes[4096];
    {
        // The GUI thread shows text at its own pace; a run that prints
        // faster waits here for it, but not for ever.
        std::unique_lock<std::mutex> lock(pendingMutex_);
        if (pendingText_.size() >= kMaximumPendingText)
            stopSignal_.wait_for(lock, kGuiPatience, [this] {
                return pendingText_.size() < kMaximumPendingText || !displayRunning_.load();
            });
    }
    const uint32_t n = gCore.TakeTransmitted(bytes, sizeof bytes);
    if (n == 0)
        return false;
    std::lock_guard<std::mutex> lock(pendingMutex_);
    const bool hex = hexMode_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < n; ++i)
        AddPending(bytes[i], hex);
    return true;
}

void TerminalWindow::DisplayLoop()
{
    // Below the run thread and the GUI: showing text is the least urgent work.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 2);
    while (displayRunning_.load()) {
        if (TakeLine()) {
            if (!drainPosted_.exchange(true))
                QMetaObject::invokeMethod(
                    this, [this] { Drain(); }, Qt::QueuedConnection);
            // More is likely to follow: collect it for a while.
            std::unique_lock<std::mutex> lock(pendingMutex_);
            stopSignal_.wait_for(lock, kBatchInterval, [this] { return !displayRunning_.load(); });
            continue;
        }
        // Nothing sent: sleep until a frame completes.
        gCore.WaitForTransmitted(kIdleSleepMilliseconds);
    }
}

void TerminalWindow::Drain()
{
    drainPosted_.store(false);
    std::string text;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        text.swap(pendingText_);
    }
    stopSignal_.notify_all();  // room for the display thread again
    if (text.empty())
        return;
    edit_->Show(text);
    if (InterruptWindow* interrupts = windows::Interrupts()) {
        WindowMessageEvent shown(WMSG_SERIAL_SHOWN);
        QCoreApplication::sendEvent(interrupts, &shown);
    }
}

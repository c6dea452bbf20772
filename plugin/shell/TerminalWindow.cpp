#include "TerminalWindow.h"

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

#include "InterruptWindow.h"
#include "PluginCore.h"
#include "ShellTexts.h"
#include "WindowSet.h"
#include "common/HexDigit.h"
#include "common/PluginWindows.h"

namespace {

struct ControlNumbers {
    int edit, echo, hex, clear;
};
constexpr ControlNumbers kEnglish{2021, 2017, 2018, 2020};
constexpr ControlNumbers kGerman{40961, 2088, 2097, 40962};
constexpr int kLabelNumber = 3;

// The line from the run thread to the display thread. While the terminal
// is shown, the run thread completes each transmission itself, right after
// the program's write to SBUF, and leaves the byte here; the display thread
// takes the bytes every few milliseconds and hands them to the GUI thread.
// So a printing program meets no other thread per byte, and the display
// thread sleeps while nothing is sent. When the line is full the byte stays
// pending (TI does not come) until the display thread has made room.
struct SerialLine {
    static constexpr uint32_t kSize = 8192;
    uint8_t bytes[kSize];
    alignas(64) std::atomic<uint32_t> head{0};  // written by the run thread
    alignas(64) std::atomic<uint32_t> tail{0};  // written by the display thread
    alignas(64) std::atomic<bool> sleeping{false};
    std::atomic<uint32_t> wake{0};
    // Set by the run thread when the line was full and the byte stayed
    // pending: the display thread completes it once the line is empty. Only
    // then, because otherwise the run thread completes every byte itself,
    // and a byte taken by the display thread could pass one on the line.
    std::atomic<bool> overflow{false};

    bool Empty() const { return head.load(std::memory_order_seq_cst) == tail.load(std::memory_order_relaxed); }
    void Wake()
    {
        wake.fetch_add(1, std::memory_order_release);
        wake.notify_all();
    }
};
SerialLine gLine;

// The terminal's hook on the run thread.
void TakeTransmission()
{
    const uint32_t head = gLine.head.load(std::memory_order_relaxed);
    uint8_t byte = 0;
    if (head - gLine.tail.load(std::memory_order_acquire) >= SerialLine::kSize) {
        gLine.overflow.store(true, std::memory_order_release);
        return;
    }
    if (!gCore.CompleteTransmission(byte))
        return;
    gLine.bytes[head % SerialLine::kSize] = byte;
    gLine.head.store(head + 1, std::memory_order_seq_cst);
    if (gLine.sleeping.load(std::memory_order_seq_cst))
        gLine.Wake();
}

// How often the display thread hands text over while the program sends, and
// how much it keeps for a GUI thread that has not taken it yet.
constexpr auto kBatchInterval = std::chrono::milliseconds(4);
constexpr size_t kMaximumPendingText = 64 * 1024;
// A program that prints for hours must not fill the memory.
constexpr int kMaximumLines = 10000;
constexpr int kTextTop = 40;

}  // namespace

TerminalEdit::TerminalEdit(TerminalWindow& terminal, QWidget* parent)
    : QPlainTextEdit(parent), terminal_(terminal)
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
    // A new terminal starts with an empty line: what an earlier one left
    // unshown (from an earlier session) is not this program's output. No
    // display thread runs now, the one of an earlier window has ended.
    gCore.transmitPending.store(0);
    gLine.tail.store(gLine.head.load());

    const ControlNumbers& ids = language_ == 1 ? kGerman : kEnglish;
    label_ = Control(
        new QLabel(QString::fromUtf8(Pick(language_, "terminal simulation", "Terminal Simulation")), this),
        kLabelNumber);
    echoBox_ = Control(new QCheckBox(QString::fromUtf8(Pick(language_, "local echo", "lokales Echo")), this),
                       ids.echo);
    hexBox_ = Control(
        new QCheckBox(QString::fromUtf8(Pick(language_, "binary string", "Bin\xC3\xA4r String")), this),
        ids.hex);
    clear_ = Control(new QPushButton(QString::fromUtf8(Pick(language_, "Clear", "L\xC3\xB6schen")), this),
                     ids.clear);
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
    SyncDisplayThread();
}

void TerminalWindow::hideEvent(QHideEvent* e)
{
    PeripheralWindow::hideEvent(e);
    SyncDisplayThread();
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

void TerminalWindow::SyncDisplayThread()
{
    if (isVisible())
        StartDisplayThread();
    else
        StopDisplayThread();
}

void TerminalWindow::StartDisplayThread()
{
    if (displayThread_.joinable())
        return;
    QTextCursor end(edit_->document());
    end.movePosition(QTextCursor::End);
    edit_->setTextCursor(end);
    edit_->ensureCursorVisible();
    displayRunning_.store(true);
    gCore.transmitHook.store(&TakeTransmission, std::memory_order_release);
    // A byte sent while the window was hidden is shown first: the program
    // waits for its TI, so what the hook takes from now on comes after it.
    uint8_t byte = 0;
    if (gCore.CompleteTransmission(byte)) {
        gLine.overflow.store(false);
        std::lock_guard<std::mutex> lock(pendingMutex_);
        AddPending(byte, hexMode_.load());
        drainPosted_.store(true);
        QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
    }
    displayThread_ = std::thread([this] { DisplayLoop(); });
}

void TerminalWindow::StopDisplayThread()
{
    if (!displayThread_.joinable())
        return;
    gCore.transmitHook.store(nullptr, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        displayRunning_.store(false);
    }
    stopSignal_.notify_all();
    gLine.Wake();
    displayThread_.join();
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
    std::lock_guard<std::mutex> lock(pendingMutex_);
    const bool hex = hexMode_.load(std::memory_order_relaxed);
    auto add = [&](uint8_t byte) { AddPending(byte, hex); };
    bool taken = false;
    uint32_t tail = gLine.tail.load(std::memory_order_relaxed);
    const uint32_t head = gLine.head.load(std::memory_order_acquire);
    for (; tail != head && pendingText_.size() < kMaximumPendingText; ++tail, taken = true)
        add(gLine.bytes[tail % SerialLine::kSize]);
    gLine.tail.store(tail, std::memory_order_release);
    // A byte the run thread could not leave on the full line, once all
    // before it are taken. The program waits for its TI meanwhile, so no
    // other byte comes.
    uint8_t byte = 0;
    if (tail == head && pendingText_.size() < kMaximumPendingText &&
        gLine.overflow.exchange(false, std::memory_order_acq_rel) && gCore.CompleteTransmission(byte)) {
        add(byte);
        taken = true;
    }
    return taken;
}

void TerminalWindow::DisplayLoop()
{
    // Below the run thread and the GUI: showing text is the least urgent work.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 2);
    while (displayRunning_.load()) {
        if (TakeLine()) {
            if (!drainPosted_.exchange(true))
                QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
            // More is likely to follow: collect it for a while.
            std::unique_lock<std::mutex> lock(pendingMutex_);
            stopSignal_.wait_for(lock, kBatchInterval, [this] { return !displayRunning_.load(); });
            continue;
        }
        // Nothing sent: sleep until the run thread leaves a byte. The run
        // thread looks at `sleeping` after it stored the byte, this thread
        // at the line after it set `sleeping`: one of them sees the other.
        const uint32_t seen = gLine.wake.load(std::memory_order_acquire);
        gLine.sleeping.store(true, std::memory_order_seq_cst);
        if (gLine.Empty() && !gLine.overflow.load(std::memory_order_seq_cst) && displayRunning_.load())
            gLine.wake.wait(seen, std::memory_order_acquire);
        gLine.sleeping.store(false, std::memory_order_relaxed);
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
    if (text.empty())
        return;
    edit_->Show(text);
    if (InterruptWindow* interrupts = windows::Interrupts()) {
        WindowMessageEvent shown(WMSG_SERIAL_SHOWN);
        QCoreApplication::sendEvent(interrupts, &shown);
    }
}

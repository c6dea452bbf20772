// The terminal window: the far end of the simulated serial port. A display
// thread of its own hands the frames the port completes to the GUI thread;
// what the user types is received by the program, a frame at a time.
#pragma once

#include <QPlainTextEdit>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "shell/PeripheralWindow.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TerminalWindow;

// The text area: shows the line and turns key presses into received bytes.
class TerminalEdit final : public QPlainTextEdit {
public:
    TerminalEdit(TerminalWindow& terminal, QWidget* parent);

    // Shows text the way a terminal does: CR or LF (or both) end a line,
    // backspace takes back one character, other control bytes show nothing.
    void Show(const std::string& bytes);
    void CancelNibble() { nibblePending_ = false; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void Typed(uint8_t character);

    TerminalWindow& terminal_;
    bool lastWasCr_ = false;
    bool nibblePending_ = false;
    uint8_t highNibble_ = 0;
};

class TerminalWindow final : public PeripheralWindow {
public:
    TerminalWindow(int identifier, QWidget* container);
    ~TerminalWindow() override;

    bool Echo() const { return echo_; }
    bool HexMode() const { return hexMode_.load(std::memory_order_relaxed); }
    bool DisplayThreadRunning() const { return displayThread_.joinable(); }
    // Stops listening on TXD; the window ends it, or the library's unloading first.
    void StopDisplayThread();
    TerminalEdit* Edit() const { return edit_; }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void StartDisplayThread();
    void DisplayLoop();
    // Display thread: moves the completed frames to pendingText_; false
    // when none was waiting.
    bool TakeLine();
    void AddPending(uint8_t byte, bool hex);
    void Drain();
    void UpdateDockedLabel();

    QLabel* label_ = nullptr;
    QCheckBox* echoBox_ = nullptr;
    QCheckBox* hexBox_ = nullptr;
    QPushButton* clear_ = nullptr;
    TerminalEdit* edit_ = nullptr;
    bool echo_ = true;
    std::atomic<bool> hexMode_{false};

    std::thread displayThread_;
    std::atomic<bool> displayRunning_{false};
    bool listening_ = false;
    // Text the display thread has taken and the GUI thread not yet shown;
    // the mutex also serves the thread's pause between two takes.
    std::mutex pendingMutex_;
    std::condition_variable stopSignal_;
    std::string pendingText_;
    std::atomic<bool> drainPosted_{false};
};

// The timer window: TL0, TH0, TL1, TH1 and the 8052's TL2, TH2 as bars and
// editable numbers, and the pins T0, T1, T2 and T2EX as push buttons (the
// outside signal held low while pressed).
#pragma once

#include <atomic>

#include "shell/PeripheralWindow.h"

class QLineEdit;
class QProgressBar;
class QPushButton;

class TimerWindow final : public PeripheralWindow {
public:
    TimerWindow(int identifier, QWidget* container);
    ~TimerWindow() override;

    void UpdateDisplay() override;

    static constexpr int kRegisters = 6, kPins = 4;

    // The run thread's refresh after a step that advanced a running timer:
    // a request that reaches the GUI thread at most once per frame.
    static void RequestRefresh();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void RegisterEdited(int index);
    void PinClicked(int pin, bool pressed);
    void RefreshNow();

    QProgressBar* bars_[kRegisters] = {};
    QLineEdit* edits_[kRegisters] = {};
    QPushButton* pins_[kPins] = {};
    bool editingRegisters_ = false;
};

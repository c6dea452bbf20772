// The timer window: TL0, TH0, TL1, TH1 as bars and editable numbers, and the
// counter input pins T0 and T1 as push buttons.
#pragma once

#include <atomic>

#include "PeripheralWindow.h"

class QLineEdit;
class QProgressBar;
class QPushButton;

class TimerWindow final : public PeripheralWindow {
public:
    TimerWindow(int identifier, QWidget* container);
    ~TimerWindow() override;

    void UpdateDisplay() override;

    // The run thread's refresh after a step that advanced a running timer:
    // a request that reaches the GUI thread at most once per frame.
    static void RequestRefresh();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void RegisterEdited(int index);
    void PinClicked(int timer, bool pressed);
    void RefreshNow();

    QProgressBar* bars_[4] = {};
    QLineEdit* edits_[4] = {};
    QPushButton* pins_[2] = {};
    bool editingRegisters_ = false;
};

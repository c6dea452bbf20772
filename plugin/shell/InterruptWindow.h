// The interrupt window: enables (IE) and priorities (IP) of the sources, and
// a push button per source that raises its request by hand.
#pragma once

#include "shell/PeripheralWindow.h"

class QCheckBox;
class QPushButton;

class InterruptWindow final : public PeripheralWindow {
public:
    InterruptWindow(int identifier, QWidget* container);

    static constexpr int kSources = 6, kButtons = 7;

    void UpdateDisplay() override;
    // Pressed while the source's request is pending (the serial buttons also
    // need TI or RI): the state the simulation has reached.
    void UpdateButtons();

private:
    void HandleMessage(WindowMessageEvent& message) override;
    void PriorityClicked(int source, bool on);
    void EnableClicked(uint8_t mask, bool on);
    void SimulateClicked(int button, bool pressed);

    // Indexed by source 0-5 (external 0, timer 0, external 1, timer 1,
    // serial, timer 2).
    QCheckBox* priority_[kSources] = {};
    QCheckBox* enable_[kSources] = {};
    QCheckBox* global_ = nullptr;
    // External 0, timer 0, external 1, timer 1, serial transmit, serial
    // receive, timer 2 (TF2).
    QPushButton* simulate_[kButtons] = {};
};

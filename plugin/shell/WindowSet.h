// The plug-in's three peripheral windows. None exists until the host asks
// for one, so the library loads and runs without a display.
#pragma once

class QWidget;
class InterruptWindow;
class TerminalWindow;
class TimerWindow;

namespace windows {

// Fills the host's container with the window of `identifier`; null for an
// identifier without a window or when there is no Qt application. A window
// of the same kind made before is replaced.
QWidget* Open(int identifier, QWidget* container);
// 3 while the window exists and is visible, else 2. For the terminal the
// display thread runs exactly while it is visible; for the interrupt window
// the buttons follow the simulation.
int UpdateState(int identifier);

// The GUI thread's windows, null while they do not exist.
InterruptWindow* Interrupts();
TimerWindow* Timer();
TerminalWindow* Terminal();

}  // namespace windows

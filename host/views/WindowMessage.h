// The host's private window messages, carried by the one event type of
// both deliverables (WindowMessageEvent): the message number and two
// parameters, sent synchronously with QCoreApplication::sendEvent on the GUI
// thread; the receiver leaves its answer in result.
#pragma once

#include <cstdint>

#include "common/PluginWindows.h"

// Notifications of the in-place cell editor to its list.
enum CellEditorMessage : int {
    MSG_EDIT_RETURN = 0x422,    // Enter
    MSG_EDIT_ARROW = 0x423,     // an arrow key; wParam: 0x25 left, 0x26 up, 0x27 right, 0x28 down
    MSG_EDIT_PASTE = 0x424,     // a paste is about to happen; non-zero: the list took the clipboard
    MSG_EDIT_CHECKED = 0x425,   // wParam: command id of a context-menu item; non-zero: checked
    MSG_EDIT_CONTROL = 0x426,   // another key with Ctrl held; wParam: its key code ('R', 'W', ...)
    MSG_EDIT_TAB = 0x427,       // Tab; wParam 0x80 with Shift
};

inline constexpr intptr_t kArrowLeft = 0x25;
inline constexpr intptr_t kArrowUp = 0x26;
inline constexpr intptr_t kArrowRight = 0x27;
inline constexpr intptr_t kArrowDown = 0x28;
inline constexpr intptr_t kTabShift = 0x80;

// Sends a message to a window and returns its answer (0 when nobody took it).
intptr_t SendWindowMessage(class QObject* receiver, int message, intptr_t wParam = 0, intptr_t lParam = 0);

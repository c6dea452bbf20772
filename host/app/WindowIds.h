// The numbers the debug windows, their dialogs and the commands every window
// offers share between the front ends: the desktop's widgets and actions
// carry them as objectName "id" + number, the View menu's command for a
// window is the window's own number, and the workspace keeps a window's
// record under it. Written once here; they are fixed, as stored workspaces
// and scripts name them.
#pragma once

enum WindowNumber : int {
    // Docking windows; a window's View-menu command has its number.
    ID_REGISTER_BAR = 171,
    ID_WATCH_BAR = 175,
    ID_PROJECT_BAR = 181,
    ID_CALL_STACK_BAR = 183,
    ID_ANALYSER_BAR = 185,
    ID_TRACE_BAR = 186,
    ID_LOCALS_BAR = 191,
    ID_MEMORY_BAR = 193,  // the first memory window; the others follow it

    // Dialogs, opened by the command of their number.
    ID_BREAKPOINTS_DIALOG = 184,
    ID_TRACEPOINT_DIALOG = 204,
    ID_MEMORY_CONFIG_DIALOG = 214,

    // Commands of every docking window's context menu and bar.
    ID_FLOAT_WINDOW = 32837,
    ID_DOCK_WINDOW = 32838,
    ID_BAR_DOCK = 61551,
    ID_BAR_HIDE = 61553,

    // Standard edit commands.
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
};

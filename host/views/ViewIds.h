// Resource, control and command numbers of the data windows and dialogs;
// widgets carry them as objectName "id" + number. The numbers the windows
// share with the other front ends are in WindowIds.h.
#pragma once

#include <QString>

#include "app/WindowIds.h"

enum ViewId : int {
    // Dialogs.
    ID_VIEW_DATA_AS_DIALOG = 179,
    ID_QUICK_WATCH_DIALOG = 180,

    // Controls.
    ID_MEMORY_ADDRESS = 1009,
    ID_REGISTER_LIST = 1012,
    ID_MEMORY_LIST = 1013,
    ID_LOCALS_LIST = 1014,
    ID_QW_RECALCULATE = 1024,
    ID_QW_ADD_WATCH = 1025,
    ID_QW_EXPRESSION = 1027,
    ID_QW_LIST = 1028,
    ID_QW_CLOSE = 1029,
    ID_QW_STATUS = 1030,  // why the expression has no value
    ID_BP_DELETE = 1036,
    ID_BP_TOGGLE = 1037,
    ID_BP_LIST = 1038,
    ID_AN_AUTOSTART = 1039,
    ID_AN_CLOCK = 1040,
    ID_AN_RUNTIME = 1041,
    ID_AN_SIMULATION_TIME = 1042,
    ID_AN_RESET = 1043,
    ID_AN_TRACE = 1044,
    ID_TRACE_LABEL = 1047,
    ID_TP_LIST = 1090,
    ID_TP_DELETE = 1092,
    ID_AN_ASM_TRACE = 1094,
    ID_AN_WATCH_TRACE = 1095,
    ID_TP_ADDRESS = 1096,
    ID_AN_MEASURE_ON = 1102,
    ID_AN_MEASURE_TEXT = 1103,
    ID_MC_DEFAULT = 1108,
    ID_MC_LIST = 1109,
    ID_MC_SET = 1111,
    ID_AN_STIMULATION_ON = 1114,
    ID_AN_STIMULATION_FILE = 1115,

    // Commands.
    ID_MEMORY_BYTE = 32832,
    ID_MEMORY_SHORT = 32833,
    ID_MEMORY_LONG = 32834,
    ID_MEMORY_ASCII = 32835,
    ID_MEMORY_PASTE = 32856,
    ID_TRACE_CLEAR = 32859,
    ID_TRACE_RELOAD = 32860,
    ID_TOGGLE_READ_BREAK = 33040,
    ID_TOGGLE_WRITE_BREAK = 33041,

    // Standard edit commands of the cell editor's context menu.
    ID_EDIT_CLEAR = 57632,
    ID_EDIT_SELECT_ALL = 57642,
    ID_EDIT_UNDO = 57643,
};

inline QString IdName(int id)
{
    return QStringLiteral("id%1").arg(id);
}

inline constexpr const char* kFloatWindowText = "Float Window";
inline constexpr const char* kDockWindowText = "Dock Window";

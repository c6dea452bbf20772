// The 16-pixel marks of the listings' first column and of the Breakpoints
// dialog (bitmap 134), drawn once per device pixel ratio.
#pragma once

#include <QPixmap>

enum MarkImage : int {
    MI_PROGRAM_COUNTER = 0,  // yellow arrow
    MI_BREAKPOINT = 1,       // filled red circle
    MI_EMPTY_2 = 2,
    MI_EMPTY_3 = 3,
    MI_EMPTY_4 = 4,
    MI_CURRENT_ROW = 5,          // grey arrow
    MI_DISABLED_BREAKPOINT = 6,  // hollow red circle
    MI_MARKED_ROW = 7,           // green triangle (the call stack's caller)
    MI_TRACEPOINT = 8,           // pencil
    MI_TRACE_AND_BREAK = 9,      // pencil over a red circle
    MI_MEASURE_POINT = 10,       // stop watch
    MI_OTHER_POINT = 11,         // chequered square (access breaks in the Breakpoints dialog)
    MI_STIMULATION_POINT = 12,   // syringe
    MI_COUNT = 13,
};

// The image; empty images are transparent.
const QPixmap& MarkPixmap(int image);

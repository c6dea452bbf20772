// Optional plug-in exports, looked up by name, that say why Execute returned
// -1 and let the session turn the stack-overflow stop off. A plug-in without
// them still works: its stops are told apart only by the code points.
#pragma once

// Why the last step that returned -1 stopped.
enum PluginStopCause : int {
    PSC_NONE = 0,            // no step returned -1 since the cause was taken
    PSC_CODE_POINT = 1,      // a breakpoint or temporary stop at the program counter
    PSC_HALT = 2,            // the processor's own stop instruction (A5H)
    PSC_STACK_OVERFLOW = 3,  // SP wrapped to 00H through a push, pop, call, return or interrupt entry
    PSC_READ = 4,            // a read-access breakpoint, answered Stop
    PSC_WRITE = 5,           // a write-access breakpoint, answered Stop
    PSC_MEMORY_RANGE = 6,    // an access outside the configured memory
    PSC_ERROR = 7,           // any other error the plug-in reported
};

// int CtrlCoreTakeStopCause(char* text, int size): the cause of the last
// step that returned -1 since the previous call, and forgets it; text
// (size bytes, always terminated) receives the message the plug-in showed
// for it, "" for none. Called while no run goes on.
inline constexpr const char* kTakeStopCauseExport = "CtrlCoreTakeStopCause";
using TakeStopCauseFn = int (*)(char* text, int size);

// void CtrlCoreSetStackOverflowStop(int on): with 0, SP wrapping to 00H
// neither stops the step nor shows the message; 1 (the default) restores
// both. Called while no run goes on, or by the run's worker between two
// instructions.
inline constexpr const char* kSetStackOverflowStopExport = "CtrlCoreSetStackOverflowStop";
using SetStackOverflowStopFn = void (*)(int on);

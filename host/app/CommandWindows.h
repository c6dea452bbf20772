// The debug windows that the command language opens ("w.a", "w.w", "w.m",
// "w.x" ...), typed or replayed from a workspace.
//
// A front end derives from CommandWindows and overrides the windows it has;
// every operation defaults to doing nothing, so a front end without a window
// of some kind simply leaves it out. Each Show operation creates the window
// when it does not exist yet; without a placement it is floated at its saved
// position the first time and shown, with one the saved sizes and docking
// are applied instead. All calls come on the thread that owns the session.
#pragma once

#include <string>
#include <vector>

#include "app/WindowPlacement.h"

class CommandWindows {
public:
    virtual ~CommandWindows() = default;

    virtual void ShowAnalyser(const WindowPlacement*) {}   // w.a
    virtual void ShowProject(const WindowPlacement*) {}    // w.b, never created here
    virtual void ShowLocals(const WindowPlacement*) {}     // w.l
    virtual void ShowRegisters(const WindowPlacement*) {}  // w.r
    virtual void ShowCallStack(const WindowPlacement*) {}  // w.s
    virtual void ShowTrace(const WindowPlacement*) {}      // w.t
    // w.w; true when the window was created by this call (only a new window
    // is filled from the settings file, so repeating the command adds no
    // second copy of the watches).
    virtual bool ShowWatch(const WindowPlacement*) { return false; }
    // format: the watch window's display code, 1 decimal, 2 hexadecimal, 4 binary.
    virtual void AddWatch(const std::string& /*expression*/, int /*format*/) {}

    // w.m: the ids of the memory windows that exist, and a new one.
    virtual std::vector<int> MemoryWindowIds() { return {}; }
    virtual void CreateMemoryWindow(int /*id*/, int /*format*/, const std::string& /*addressText*/,
                                    const WindowPlacement*)
    {
    }

    // w.x: the plug-in window record with this id (or the placement's bar id).
    virtual void ShowPluginWindow(int /*id*/, const WindowPlacement*) {}
    // A window id the plug-in gave for an unknown "w." letter: opened as its
    // menu command would.
    virtual void OpenPluginWindowByMenu(int /*id*/) {}

    // The text of the command box, interpreted when no text is given.
    virtual std::string CommandBoxText() { return {}; }
};

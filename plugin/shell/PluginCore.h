// The plug-in's one controller, shared by its exports and its windows.
#pragma once

#include "core/ControllerCore.h"

extern CControllerCore gCore;

// Register access of the windows on the GUI thread while a run may change
// the same byte. A window's change waits in the controller's mailbox until
// the run thread's next step boundary, so that neither the program's
// read-modify-write of the byte nor the window's undoes the other; the
// windows read the register as that step will find it.
inline uint8_t SfrValue(uint8_t address)
{
    return gCore.SfrView(address);
}

inline void ChangeSfrBits(uint8_t address, uint8_t set, uint8_t clear)
{
    gCore.PostSfrBits(address, set, clear);
}

// The plug-in's one controller, shared by its exports and its windows.
#pragma once

#include "core/ControllerCore.h"

extern CControllerCore gCore;

// Register access of the windows on the GUI thread while a run may change
// the same byte: each change is one atomic read-modify-write, so a flag the
// run sets meanwhile (TF0 of an overflow, TI of a transmission) is kept.
inline uint8_t SfrValue(uint8_t address)
{
    return __atomic_load_n(&gCore.direct[address], __ATOMIC_RELAXED);
}

inline void ChangeSfrBits(uint8_t address, uint8_t set, uint8_t clear)
{
    uint8_t& byte = gCore.direct[address];
    uint8_t old = __atomic_load_n(&byte, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(&byte, &old, uint8_t((old & ~clear) | set), true, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED)) {
    }
}

// The bus of the guarded step: the same accesses as the plain bus, each
// passing the memory-configuration and access-breakpoint check of its space.
#pragma once

#include "core/Bus.h"

struct GuardedBus {
    STEP_INLINE static uint8_t Fetch(Core& c, unsigned offset)
    {
        uint16_t a = uint16_t(c.opcodeAddress + offset);
        c.CheckCodeRead(a);
        return uint8_t(c.code[a]);
    }
    STEP_INLINE static uint8_t ReadCode(Core& c, uint16_t a)
    {
        c.CheckCodeRead(a);
        return uint8_t(c.code[a]);
    }
    STEP_INLINE static uint8_t ReadData(Core& c, uint8_t a)
    {
        // One test for both rare cases: a port's pins, a read breakpoint.
        if (c.directFlags[a] & (AF_READ | AF_PORT)) [[unlikely]]
            return Checked(c, a, LoadOperand(c, a));
        return LoadDirect(c, a);
    }
    // A read of internal RAM or an SFR, through the access check.
    STEP_INLINE static uint8_t Checked(Core& c, uint8_t a, uint8_t v)
    {
        if (c.directFlags[a] & AF_READ) [[unlikely]]
            c.DataAccessBreak(a, false);
        return v;
    }
    STEP_INLINE static uint8_t ReadRegister(Core& c, uint8_t a) { return ReadData(c, a); }
    STEP_INLINE static void WriteData(Core& c, uint8_t a, uint8_t v)
    {
        PlainBus::WriteData(c, a, v);
        if (c.directFlags[a] & AF_WRITE) [[unlikely]]
            c.DataAccessBreak(a, true);
    }
    STEP_INLINE static void WriteSfr(Core& c, uint8_t a, uint8_t v) { WriteData(c, a, v); }
    STEP_INLINE static uint8_t ReadAcc(Core& c) { return ReadData(c, sfr::ACC); }
    STEP_INLINE static void WriteAcc(Core& c, uint8_t v)
    {
        PlainBus::WriteAcc(c, v);
        if (c.directFlags[sfr::ACC] & AF_WRITE) [[unlikely]]
            c.DataAccessBreak(sfr::ACC, true);
    }
    STEP_INLINE static void WriteAccFlags(Core& c, uint8_t v, uint8_t flags, uint8_t which)
    {
        PlainBus::WriteAccFlags(c, v, flags, which);
        if (c.directFlags[sfr::ACC] & AF_WRITE) [[unlikely]]
            c.DataAccessBreak(sfr::ACC, true);
    }
    STEP_INLINE static uint8_t ReadIndirect(Core& c, uint8_t a)
    {
        if (a < 0x80)
            return Checked(c, a, c.direct[a]);
        if (c.unrestrictedMask == 7 && !(c.upperIdataFlags[a - 0x80] & AF_READ)) [[likely]]
            return c.upperIdata[a - 0x80];
        uint8_t v = 0xFF;
        if (c.CheckUpperIdata(a, false))
            v = c.upperIdata[a - 0x80];
        return v;
    }
    STEP_INLINE static void WriteIndirect(Core& c, uint8_t a, uint8_t v)
    {
        if (a < 0x80) {
            c.direct[a] = v;
            if (c.directFlags[a] & AF_WRITE) [[unlikely]]
                c.DataAccessBreak(a, true);
            return;
        }
        if (c.unrestrictedMask == 7 && !(c.upperIdataFlags[a - 0x80] & AF_WRITE)) [[likely]]
            c.upperIdata[a - 0x80] = v;
        else
            c.CheckUpperIdata(a, true, v);
    }
    // XDATA and the upper IDATA: the check in line while no memory is
    // restricted and the address has no breakpoint, the rest out of line.
    STEP_INLINE static uint8_t ReadX(Core& c, uint16_t a)
    {
        if (c.unrestrictedMask == 7 && !(c.xdataFlags[a] & AF_READ)) [[likely]]
            return c.xdata[a];
        uint8_t v = 0xFF;
        if (c.CheckXdata(a, false))
            v = c.xdata[a];
        return v;
    }
    STEP_INLINE static void WriteX(Core& c, uint16_t a, uint8_t v)
    {
        if (c.unrestrictedMask == 7 && !(c.xdataFlags[a] & AF_WRITE)) [[likely]]
            c.xdata[a] = v;
        else
            c.CheckXdata(a, true, v);
    }
};

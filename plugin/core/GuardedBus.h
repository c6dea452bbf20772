// The bus of the guarded step: the same accesses as the plain bus, each
// passing the memory-configuration and access-breakpoint check of its space.
#pragma once

#include "Bus.h"

struct GuardedBus {
    static uint8_t Fetch(Core& c, unsigned offset)
    {
        uint16_t a = uint16_t(c.opcodeAddress + offset);
        c.CheckCodeRead(a);
        return uint8_t(c.code[a]);
    }
    static uint8_t ReadCode(Core& c, uint16_t a)
    {
        c.CheckCodeRead(a);
        return uint8_t(c.code[a]);
    }
    static uint8_t ReadData(Core& c, uint8_t a)
    {
        // One test for both rare cases: a port's pins, a read breakpoint.
        if (c.directFlags[a] & (AF_READ | AF_PORT)) [[unlikely]]
            return Checked(c, a, LoadOperand(c, a));
        return LoadDirect(c, a);
    }
    // A read of internal RAM or an SFR, through the access check.
    static uint8_t Checked(Core& c, uint8_t a, uint8_t v)
    {
        if (c.directFlags[a] & AF_READ) [[unlikely]]
            c.DataAccessBreak(a, false);
        return v;
    }
    static void WriteData(Core& c, uint8_t a, uint8_t v)
    {
        PlainBus::WriteData(c, a, v);
        if (c.directFlags[a] & AF_WRITE) [[unlikely]]
            c.DataAccessBreak(a, true);
    }
    static uint8_t ReadAcc(Core& c) { return ReadData(c, sfr::ACC); }
    static void WriteAcc(Core& c, uint8_t v)
    {
        PlainBus::WriteAcc(c, v);
        if (c.directFlags[sfr::ACC] & AF_WRITE) [[unlikely]]
            c.DataAccessBreak(sfr::ACC, true);
    }
    static uint8_t ReadIndirect(Core& c, uint8_t a)
    {
        if (a < 0x80)
            return Checked(c, a, c.direct[a]);
        uint8_t v = 0xFF;
        if (c.CheckUpperIdata(a, false))
            v = c.upperIdata[a - 0x80];
        return v;
    }
    static void WriteIndirect(Core& c, uint8_t a, uint8_t v)
    {
        if (a < 0x80) {
            c.direct[a] = v;
            if (c.directFlags[a] & AF_WRITE) [[unlikely]]
                c.DataAccessBreak(a, true);
            return;
        }
        c.CheckUpperIdata(a, true, v);
    }
    static uint8_t ReadX(Core& c, uint16_t a)
    {
        uint8_t v = 0xFF;
        if (c.CheckXdata(a, false))
            v = c.xdata[a];
        return v;
    }
    static void WriteX(Core& c, uint16_t a, uint8_t v) { c.CheckXdata(a, true, v); }
};

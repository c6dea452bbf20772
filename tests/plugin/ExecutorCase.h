// Table-driven instruction cases for the executor.
//
// A case loads a few code bytes, pokes the state it needs, runs one or more
// steps and then compares the whole internal state (DATA 00H-FFH, upper IDATA
// 80H-FFH, all of XDATA) with the state before the step plus the changes the
// case expects. Anything the instruction touched that the case did not list is
// therefore a failure. P of a listed PSW is ignored: after every step it must
// equal the even parity of the final ACC, whatever the instruction did to PSW.
#pragma once

#include "tests/plugin/TestHost.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace exectest {

// PSW bits.
constexpr uint8_t CY = 0x80, AC = 0x40, F0 = 0x20, RS1 = 0x10, RS0 = 0x08, OV = 0x04, F1 = 0x02, P = 0x01;

constexpr uint8_t kAcc = 0xE0, kB = 0xF0, kPsw = 0xD0, kSp = 0x81, kDpl = 0x82, kDph = 0x83, kP2 = 0xA0;

constexpr int kDptr = 100;  // pseudo space: a 16-bit DPH:DPL value

struct Poke {
    int space;
    uint32_t address;
    uint32_t value;
};

inline Poke D(uint32_t a, uint32_t v)
{
    return {MS_DATA, a, v};
}
inline Poke I(uint32_t a, uint32_t v)
{
    return {MS_IDATA, a, v};
}
inline Poke X(uint32_t a, uint32_t v)
{
    return {MS_XDATA, a, v};
}
inline Poke C(uint32_t a, uint32_t v)
{
    return {MS_CODE, a, v};
}
inline Poke Acc(uint32_t v)
{
    return D(kAcc, v);
}
inline Poke Breg(uint32_t v)
{
    return D(kB, v);
}
inline Poke Psw(uint32_t v)
{
    return D(kPsw, v);
}
inline Poke Sp(uint32_t v)
{
    return D(kSp, v);
}
inline Poke P2(uint32_t v)
{
    return D(kP2, v);
}
inline Poke R(uint32_t n, uint32_t v)
{
    return D(n, v);
}  // bank 0
inline Poke Dptr(uint32_t v)
{
    return {kDptr, 0, v};
}

struct Case {
    std::string name;
    std::vector<uint8_t> code;
    std::vector<Poke> init;
    std::vector<Poke> expect;  // changes against the initial state
    int cycles;                // machine cycles of all steps together
    uint32_t pc;               // pc after the last step
    uint32_t origin = 0x0100;  // where the code is loaded and execution starts
    int steps = 1;
    int result = 0;  // result of the last Execute
};

// Failure messages name the case instead of dumping its bytes.
inline void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

inline int Parity(uint32_t v)
{
    return __builtin_parity(v & 0xFF);
}

// The observable state of the machine.
struct State {
    std::array<uint8_t, 256> data{};
    std::array<uint8_t, 128> upper{};
    std::vector<uint8_t> xdata = std::vector<uint8_t>(0x10000);

    void Set(const Poke& k)
    {
        switch (k.space) {
        case MS_DATA: data[k.address & 0xFF] = uint8_t(k.value); break;
        case MS_IDATA:
            if (k.address < 0x80)
                data[k.address] = uint8_t(k.value);
            else
                upper[(k.address - 0x80) & 0x7F] = uint8_t(k.value);
            break;
        case MS_XDATA: xdata[k.address & 0xFFFF] = uint8_t(k.value); break;
        case kDptr:
            data[kDpl] = uint8_t(k.value);
            data[kDph] = uint8_t(k.value >> 8);
            break;
        default: break;
        }
    }
};

inline State Snapshot(CProcessor* p)
{
    State s;
    uint32_t v = 0;
    for (uint32_t a = 0; a < 256; ++a) {
        p->Read(a, &v, MS_DATA);
        s.data[a] = uint8_t(v);
    }
    for (uint32_t a = 0x80; a < 0x100; ++a) {
        p->Read(a, &v, MS_IDATA);
        s.upper[a - 0x80] = uint8_t(v);
    }
    for (uint32_t a = 0; a < 0x10000; ++a) {
        p->Read(a, &v, MS_XDATA);
        s.xdata[a] = uint8_t(v);
    }
    return s;
}

inline void Poke1(CProcessor* p, const Poke& k)
{
    if (k.space == kDptr) {
        Poke1(p, D(kDpl, k.value & 0xFF));
        Poke1(p, D(kDph, (k.value >> 8) & 0xFF));
        return;
    }
    uint8_t b = uint8_t(k.value);
    p->Write(k.address, &b, k.space);
}

inline std::string Hex(uint32_t v, int digits = 2)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*XH", digits, v);
    return buf;
}

// Prepares the machine for a case: fresh processor, code, pokes, and a PSW
// whose P agrees with the poked ACC (the interface writes are plain storage).
inline CProcessor* Prepare(const Case& c)
{
    CProcessor* p = testhost::FreshProcessor();
    if (!c.code.empty())
        p->LoadCode(c.origin, c.code.data(), uint32_t(c.code.size()), MS_CODE);
    for (const Poke& k : c.init)
        Poke1(p, k);
    uint32_t acc = 0, psw = 0;
    p->Read(kAcc, &acc, MS_DATA);
    p->Read(kPsw, &psw, MS_DATA);
    Poke1(p, Psw((psw & ~P) | Parity(acc)));
    p->SetPC(c.origin);
    p->GetCycles(1);
    return p;
}

// Compares the machine with the expected state, naming every byte that differs.
inline void ExpectState(CProcessor* p, const State& before, const std::vector<Poke>& changes)
{
    State want = before;
    for (const Poke& k : changes)
        want.Set(k);
    want.data[kPsw] = uint8_t((want.data[kPsw] & ~P) | Parity(want.data[kAcc]));
    State got = Snapshot(p);
    for (int a = 0; a < 256; ++a)
        EXPECT_EQ(Hex(got.data[a]), Hex(want.data[a])) << "DATA " << Hex(a);
    for (int a = 0; a < 128; ++a)
        EXPECT_EQ(Hex(got.upper[a]), Hex(want.upper[a])) << "IDATA " << Hex(a + 0x80);
    for (int a = 0; a < 0x10000; ++a)
        if (got.xdata[a] != want.xdata[a])
            ADD_FAILURE() << "XDATA " << Hex(a, 4) << ": " << Hex(got.xdata[a]) << ", expected " << Hex(want.xdata[a]);
}

inline void RunCase(const Case& c)
{
    CProcessor* p = Prepare(c);
    State before = Snapshot(p);
    int rc = 0;
    for (int i = 0; i < c.steps; ++i)
        rc = p->Execute();
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(p->GetCycles(0), uint32_t(12 * c.cycles)) << "machine cycles " << c.cycles;
    EXPECT_EQ(Hex(p->GetPC(), 4), Hex(c.pc, 4)) << "pc";
    ExpectState(p, before, c.expect);
}

class ExecutorCase : public ::testing::TestWithParam<Case> {};

struct CaseName {
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const { return info.param.name; }
};

}  // namespace exectest

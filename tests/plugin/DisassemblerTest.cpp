// Disassembler texts, exact to the blank, with the host's labels for code
// targets and (when asked for) data symbols.
#include "tests/plugin/TestHost.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Lookup {
    unsigned long address;
    int space;
    int kindMask;
};

class DisassemblerTest : public ::testing::Test {
protected:
    CProcessor* p = testhost::FreshProcessor();
    std::vector<Lookup> lookups;
    std::map<unsigned long, std::string> codeLabels;
    std::map<unsigned long, std::string> dataLabels;

    void SetUp() override
    {
        testhost::recorder().labels = [this](unsigned long address, int space, int kindMask) -> std::string {
            lookups.push_back({address, space, kindMask});
            const auto* labels = space == 0 && kindMask == 3   ? &codeLabels
                                 : space == 2 && kindMask == 1 ? &dataLabels
                                                               : nullptr;
            if (!labels)
                return {};
            auto it = labels->find(address);
            return it == labels->end() ? std::string() : it->second;
        };
    }
    void TearDown() override { testhost::recorder().labels = nullptr; }

    // Places the bytes at address (wrapping at 16 bits) and disassembles them.
    std::string Dis(const std::vector<uint8_t>& bytes, uint32_t address, int symbolic, int* length)
    {
        for (size_t i = 0; i < bytes.size(); ++i) {
            uint8_t b = bytes[i];
            p->Write((address + uint32_t(i)) & 0xFFFF, &b, MS_CODE);
        }
        char text[200];
        std::fill(std::begin(text), std::end(text), 'Z');
        lookups.clear();
        *length = p->Disassemble(address, text, symbolic);
        text[199] = 0;
        return text;
    }
};

struct Case {
    std::vector<uint8_t> bytes;
    uint32_t address;
    int symbolic;
    bool labels;
    std::string text;
    int length;
};

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string s;
    char b[4];
    for (uint8_t x : bytes) {
        std::snprintf(b, sizeof b, "%02X ", x);
        s += b;
    }
    return s;
}

// One row per form of the instruction set; the register families follow below.
const Case kForms[] = {
    {{0x00}, 0x1000, 0, false, "nop", 1},
    {{0x02, 0x12, 0x34}, 0x1000, 0, false, "ljmp 1234", 3},
    {{0x12, 0xAB, 0xCD}, 0x1000, 0, false, "lcall ABCD", 3},
    {{0x01, 0x00}, 0x07FE, 0, false, "ajmp 0800", 2},
    {{0xE1, 0x23}, 0x1000, 0, false, "ajmp 1723", 2},
    {{0x21, 0x10}, 0xFFFE, 0, false, "ajmp 0110", 2},
    {{0x11, 0xFF}, 0x1000, 0, false, "acall 10FF", 2},
    {{0xF1, 0x00}, 0xF7FE, 0, false, "acall FF00", 2},
    {{0x80, 0xFE}, 0x1000, 0, false, "sjmp 1000", 2},
    {{0x80, 0x00}, 0x1000, 0, false, "sjmp 1002", 2},
    {{0x80, 0x7F}, 0x1000, 0, false, "sjmp 1081", 2},
    {{0x80, 0x80}, 0x1000, 0, false, "sjmp 0F82", 2},
    {{0x80, 0x02}, 0xFFFF, 0, false, "sjmp 0003", 2},
    {{0x02, 0x12, 0x34}, 0xFFFF, 0, false, "ljmp 1234", 3},
    {{0x40, 0x05}, 0x1000, 0, false, "jc   1007", 2},
    {{0x50, 0xFB}, 0x1000, 0, false, "jnc  0FFD", 2},
    {{0x60, 0x10}, 0x1000, 0, false, "jz   1012", 2},
    {{0x70, 0x00}, 0x1000, 0, false, "jnz  1002", 2},
    {{0x10, 0x88, 0xFD}, 0x1000, 0, false, "jbc  IT0,1000", 3},
    {{0x20, 0x07, 0x03}, 0x1000, 0, false, "jb   20H.7,1006", 3},
    {{0x30, 0xD7, 0x00}, 0x1000, 0, false, "jnb  CY,1003", 3},
    {{0xD5, 0x30, 0x05}, 0x2000, 0, false, "djnz 30H,2008", 3},
    {{0xD5, 0x90, 0xFD}, 0x1000, 0, false, "djnz P1,1000", 3},
    {{0xD8, 0x05, 0x77}, 0x1000, 0, false, "djnz r0,1007", 2},
    {{0xB4, 0x12, 0xFD}, 0x1000, 0, false, "cjne a,#12H,1000H", 3},
    {{0xB5, 0x90, 0x10}, 0x1000, 0, false, "cjne a,P1,1013H", 3},
    {{0xB5, 0x30, 0x80}, 0x1000, 0, false, "cjne a,30H,0F83H", 3},
    {{0x22}, 0x1000, 0, false, "ret", 1},
    {{0x32}, 0x1000, 0, false, "reti", 1},
    {{0x73}, 0x1000, 0, false, "jmp  @a+dptr", 1},
    {{0x03}, 0x1000, 0, false, "rr   a", 1},
    {{0x13}, 0x1000, 0, false, "rrc  a", 1},
    {{0x23}, 0x1000, 0, false, "rl   a", 1},
    {{0x33}, 0x1000, 0, false, "rlc  a", 1},
    {{0x04}, 0x1000, 0, false, "inc  a", 1},
    {{0x14}, 0x1000, 0, false, "dec  a", 1},
    {{0xC4}, 0x1000, 0, false, "swap a", 1},
    {{0xD4}, 0x1000, 0, false, "da   a", 1},
    {{0xE4}, 0x1000, 0, false, "clr  a", 1},
    {{0xF4}, 0x1000, 0, false, "cpl  a", 1},
    {{0x05, 0x30}, 0x1000, 0, false, "inc  30H", 2},
    {{0x05, 0x81}, 0x1000, 0, false, "inc  SP", 2},
    {{0x15, 0xE0}, 0x1000, 0, false, "dec  ACC", 2},
    {{0xA3}, 0x1000, 0, false, "inc  dptr", 1},
    {{0x84}, 0x1000, 0, false, "div  ab", 1},
    {{0xA4}, 0x1000, 0, false, "mul  ab", 1},
    {{0x24, 0xAB}, 0x1000, 0, false, "add  a,#ABH", 2},
    {{0x34, 0x0F}, 0x1000, 0, false, "addc a,#0FH", 2},
    {{0x94, 0x01}, 0x1000, 0, false, "subb  a,#01H", 2},
    {{0x44, 0x0A}, 0x1000, 0, false, "orl  a,#0A", 2},
    {{0x54, 0xF0}, 0x1000, 0, false, "anl  a,#F0", 2},
    {{0x64, 0xFF}, 0x1000, 0, false, "xrl  a,#FF", 2},
    {{0x25, 0x30}, 0x1000, 0, false, "add  a,30H", 2},
    {{0x35, 0xF0}, 0x1000, 0, false, "addc a,B", 2},
    {{0x95, 0x7F}, 0x1000, 0, false, "subb a,7FH", 2},
    {{0x45, 0xD0}, 0x1000, 0, false, "orl  a,PSW", 2},
    {{0x55, 0x84}, 0x1000, 0, false, "anl  a,84H", 2},
    {{0x65, 0x00}, 0x1000, 0, false, "xrl  a,00H", 2},
    {{0xE5, 0x99}, 0x1000, 0, false, "mov  a,SBUF", 2},
    {{0xC5, 0x98}, 0x1000, 0, false, "xch  a,SCON", 2},
    {{0xD6}, 0x1000, 0, false, "xchd a,@r0", 1},
    {{0xD7}, 0x1000, 0, false, "xchd a,@r1", 1},
    {{0x42, 0x30}, 0x1000, 0, false, "orl  30H,a", 2},
    {{0x52, 0x30}, 0x1000, 0, false, "anl  30H,A", 2},
    {{0x62, 0x90}, 0x1000, 0, false, "xrl  P1,a", 2},
    {{0x43, 0x30, 0x0F}, 0x1000, 0, false, "orl  30H,#0F", 3},
    {{0x53, 0xA8, 0x7F}, 0x1000, 0, false, "anl  IE,#7F", 3},
    {{0x63, 0xF0, 0xAB}, 0x1000, 0, false, "xrl  B,#AB", 3},
    {{0x72, 0x88}, 0x1000, 0, false, "orl  C,IT0", 2},
    {{0x82, 0x0F}, 0x1000, 0, false, "anl  C,21H.7", 2},
    {{0xA0, 0x88}, 0x1000, 0, false, "orl  C,/88H", 2},
    {{0xB0, 0x07}, 0x1000, 0, false, "anl  C,/07H", 2},
    {{0x92, 0xF0}, 0x1000, 0, false, "mov  B.0H,C", 2},
    {{0xA2, 0xD2}, 0x1000, 0, false, "mov  C,OV", 2},
    {{0xB2, 0x80}, 0x1000, 0, false, "cpl  P0.0", 2},
    {{0xC2, 0xAF}, 0x1000, 0, false, "clr  EA", 2},
    {{0xD2, 0x99}, 0x1000, 0, false, "setb TI", 2},
    {{0xB3}, 0x1000, 0, false, "cpl  C", 1},
    {{0xC3}, 0x1000, 0, false, "clr  C", 1},
    {{0xD3}, 0x1000, 0, false, "setb C", 1},
    {{0x74, 0xAB}, 0x1000, 0, false, "mov  a,#ABH", 2},
    {{0x75, 0x90, 0xFF}, 0x1000, 0, false, "mov  P1,#FFH", 3},
    {{0x75, 0x30, 0x00}, 0x1000, 0, false, "mov  30H,#00H", 3},
    {{0x85, 0x30, 0x20}, 0x1000, 0, false, "mov  20H,30H", 3},
    {{0x85, 0xE0, 0xF0}, 0x1000, 0, false, "mov  B,ACC", 3},
    {{0xF5, 0x90}, 0x1000, 0, false, "mov  P1,a", 2},
    {{0xF5, 0x0F}, 0x1000, 0, false, "mov  0FH,a", 2},
    {{0x90, 0x12, 0x34}, 0x1000, 0, false, "mov  dptr,#1234H", 3},
    {{0x83}, 0x1000, 0, false, "movc a,@a+pc", 1},
    {{0x93}, 0x1000, 0, false, "movc a,@a+dptr", 1},
    {{0xE0}, 0x1000, 0, false, "movx a,@dptr", 1},
    {{0xE2}, 0x1000, 0, false, "movx a,@r0", 1},
    {{0xE3}, 0x1000, 0, false, "movx a,@r1", 1},
    {{0xF0}, 0x1000, 0, false, "movx @dptr,a", 1},
    {{0xF2}, 0x1000, 0, false, "movx @r0,a", 1},
    {{0xF3}, 0x1000, 0, false, "movx @r1,a", 1},
    {{0xC0, 0xE0}, 0x1000, 0, false, "push  ACC", 2},
    {{0xD0, 0xD0}, 0x1000, 0, false, "pop  PSW", 2},
    {{0xA5}, 0x1000, 0, false, "DB A5H", 1},

    // Labels: code targets always go through the host, data only when symbolic.
    {{0x02, 0x12, 0x34}, 0x0000, 0, true, "ljmp main", 3},
    {{0x12, 0x12, 0x34}, 0x0000, 1, true, "lcall main", 3},
    {{0x80, 0xFE}, 0x1000, 0, true, "sjmp loop", 2},
    {{0x01, 0x00}, 0x07FE, 0, true, "ajmp page1", 2},
    {{0x31, 0x00}, 0x07FE, 0, true, "acall 0900", 2},
    {{0xD8, 0x05}, 0x1000, 0, true, "djnz r0,next", 2},
    {{0x40, 0x05}, 0x1000, 0, true, "jc   next", 2},
    {{0x20, 0x07, 0x04}, 0x1000, 1, true, "jb   20H.7,next", 3},
    {{0xD5, 0x30, 0x04}, 0x1000, 1, true, "djnz counter,next", 3},
    {{0xD5, 0x30, 0x04}, 0x1000, 0, true, "djnz 30H,next", 3},
    {{0xB4, 0x12, 0xFD}, 0x1000, 1, true, "cjne a,#12H,1000H", 3},
    {{0xB5, 0x30, 0xFD}, 0x1000, 1, true, "cjne a,counter,1000H", 3},
    {{0xB8, 0x30, 0xFD}, 0x1000, 1, true, "cjne r0,#30H,1000H", 3},
    {{0x05, 0x30}, 0x1000, 1, true, "inc  counter", 2},
    {{0x05, 0x30}, 0x1000, 0, true, "inc  30H", 2},
    {{0xF5, 0x90}, 0x1000, 1, true, "mov  PORT1,a", 2},
    {{0xF5, 0x90}, 0x1000, 0, true, "mov  P1,a", 2},
    {{0xF5, 0x0F}, 0x1000, 1, true, "mov  0FH,a", 2},
    {{0xF5, 0xF0}, 0x1000, 1, true, "mov  B,a", 2},
    {{0x85, 0x30, 0x40}, 0x1000, 1, true, "mov  var40,counter", 3},
    {{0x53, 0x30, 0x0F}, 0x1000, 1, true, "anl  30H,#0F", 3},
    {{0x53, 0x90, 0x0F}, 0x1000, 1, true, "anl  P1,#0F", 3},
    {{0x43, 0x30, 0x0F}, 0x1000, 1, true, "orl  counter,#0F", 3},
    {{0x63, 0x30, 0x0F}, 0x1000, 1, true, "xrl  counter,#0F", 3},
    {{0x52, 0x30}, 0x1000, 1, true, "anl  counter,A", 2},
    {{0x75, 0x30, 0x01}, 0x1000, 1, true, "mov  counter,#01H", 3},
    {{0xC0, 0x30}, 0x1000, 1, true, "push  counter", 2},
    {{0xD0, 0x40}, 0x1000, 1, true, "pop  var40", 2},
    {{0xD2, 0x07}, 0x1000, 1, true, "setb 20H.7", 2},
    {{0xA0, 0x07}, 0x1000, 1, true, "orl  C,/07H", 2},
    {{0xA6, 0x30}, 0x1000, 1, true, "mov  @r0,counter", 2},
    {{0x88, 0x40}, 0x1000, 1, true, "mov  var40,r0", 2},
    {{0xE5, 0x40}, 0x1000, 1, true, "mov  a,var40", 2},
};

// Register operands of the @R0, @R1, R0..R7 families, in opcode order.
const char* const kRegs[10] = {"@r0", "@r1", "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"};

std::vector<Case> FamilyCases()
{
    std::vector<Case> out;
    auto add = [&](std::vector<uint8_t> bytes, uint32_t address, std::string text, int length) {
        out.push_back({std::move(bytes), address, 0, false, std::move(text), length});
    };
    struct Family {
        uint8_t base;
        const char* before;
        const char* after;
    };
    const Family oneByte[] = {
        {0x06, "inc  ", ""},   {0x16, "dec  ", ""},   {0x26, "add  a,", ""}, {0x36, "addc a,", ""},
        {0x46, "orl  a,", ""}, {0x56, "anl  a,", ""}, {0x66, "xrl  a,", ""}, {0x96, "subb a,", ""},
        {0xC6, "xch  a,", ""}, {0xE6, "mov  a,", ""}, {0xF6, "mov  ", ",a"},
    };
    for (const auto& f : oneByte)
        for (int r = 0; r < 10; ++r)
            add({uint8_t(f.base + r)}, 0x1000, std::string(f.before) + kRegs[r] + f.after, 1);
    for (int r = 0; r < 10; ++r) {
        add({uint8_t(0x76 + r), 0x5A}, 0x1000, std::string("mov  ") + kRegs[r] + ",#5AH", 2);
        add({uint8_t(0x86 + r), 0x30}, 0x1000, std::string("mov  30H,") + kRegs[r], 2);
        add({uint8_t(0xA6 + r), 0x30}, 0x1000, std::string("mov  ") + kRegs[r] + ",30H", 2);
        add({uint8_t(0xB6 + r), 0x5A, 0x00}, 0x1000, std::string("cjne ") + kRegs[r] + ",#5AH,1003H", 3);
    }
    for (int r = 2; r < 10; ++r)
        add({uint8_t(0xD6 + r), 0xFE}, 0x1000, std::string("djnz ") + kRegs[r] + ",1000", 2);
    for (int page = 0; page < 8; ++page) {
        char target[8];
        std::snprintf(target, sizeof target, "%04X", 0x2000 | page << 8 | 0x45);
        add({uint8_t(page << 5 | 0x01), 0x45}, 0x2000, std::string("ajmp ") + target, 2);
        add({uint8_t(page << 5 | 0x11), 0x45}, 0x2000, std::string("acall ") + target, 2);
    }
    return out;
}

TEST_F(DisassemblerTest, ExactTextsOfEveryForm)
{
    codeLabels = {{0x1234, "main"}, {0x1000, "loop"}, {0x0800, "page1"}, {0x1007, "next"}};
    std::vector<Case> cases(std::begin(kForms), std::end(kForms));
    for (auto& c : FamilyCases())
        cases.push_back(c);

    std::set<int> opcodes;
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.bytes) + "at " + std::to_string(c.address) + " symbolic " + std::to_string(c.symbolic));
        if (c.labels)
            dataLabels = {{0x30, "counter"}, {0x90, "PORT1"}, {0x40, "var40"}, {0x07, "bitvar"}};
        else
            dataLabels.clear();
        const auto savedCode = codeLabels;
        if (!c.labels)
            codeLabels.clear();
        int length = 0;
        EXPECT_EQ(Dis(c.bytes, c.address, c.symbolic, &length), c.text);
        EXPECT_EQ(length, c.length);
        codeLabels = savedCode;
        for (const auto& l : lookups) {
            EXPECT_TRUE((l.space == 0 && l.kindMask == 3) || (l.space == 2 && l.kindMask == 1))
                << "FindLabel space " << l.space << " kindMask " << l.kindMask;
            if (!c.symbolic) {
                EXPECT_NE(l.space, 2) << "data symbol looked up without symbolic";
            }
        }
        opcodes.insert(c.bytes[0]);
    }
    EXPECT_EQ(opcodes.size(), 256u) << "every opcode has a row";
}

TEST_F(DisassemblerTest, LabelLookupsUseTheTargetAndOnlyTheOperandsThatAllowThem)
{
    struct Expect {
        std::vector<uint8_t> bytes;
        std::vector<unsigned long> code;  // code targets asked for
        std::vector<unsigned long> data;  // data addresses asked for (symbolic 1)
    };
    const Expect cases[] = {
        {{0x02, 0x43, 0x21}, {0x4321}, {}},
        {{0x80, 0x10}, {0x1012}, {}},
        {{0xD5, 0x30, 0x00}, {0x1003}, {0x30}},
        {{0xB5, 0x30, 0x00}, {}, {0x30}},
        {{0xB4, 0x30, 0x00}, {}, {}},
        {{0x53, 0x30, 0x01}, {}, {}},
        {{0xD2, 0x07}, {}, {}},
        {{0x85, 0x30, 0x40}, {}, {0x40, 0x30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Hex(c.bytes));
        int length = 0;
        Dis(c.bytes, 0x1000, 1, &length);
        std::set<unsigned long> code, data;
        for (const auto& l : lookups)
            (l.space == 0 ? code : data).insert(l.address);
        EXPECT_EQ(code, std::set<unsigned long>(c.code.begin(), c.code.end()));
        EXPECT_EQ(data, std::set<unsigned long>(c.data.begin(), c.data.end()));
    }
}

TEST_F(DisassemblerTest, RegisterAndBitNames)
{
    std::map<int, std::string> sfr = {
        {0x80, "P0"},    {0x81, "SP"},   {0x82, "DPL"}, {0x83, "DPH"}, {0x87, "PCON"}, {0x88, "TCON"},
        {0x89, "TMOD"},  {0x8A, "TL0"},  {0x8B, "TL1"}, {0x8C, "TH0"}, {0x8D, "TH1"},  {0x90, "P1"},
        {0x98, "SCON"},  {0x99, "SBUF"}, {0xA0, "P2"},  {0xA8, "IE"},  {0xB0, "P3"},   {0xB8, "IP"},
        {0xC8, "T2CON"}, {0xCC, "TL2"},  {0xCD, "TH2"}, {0xD0, "PSW"}, {0xE0, "ACC"},  {0xF0, "B"},
    };
    const std::map<int, std::vector<std::string>> namedBits = {
        {0x88, {"IT0", "IE0", "IT1", "IE1", "TR0", "TF0", "TR1", "TF1"}},
        {0x98, {"RI", "TI", "RB8", "TB8", "REN", "SM2", "SM1", "SM0"}},
        {0xA8, {"EX0", "ET0", "EX1", "ET1", "ES", "ADH", "AEH", "EA"}},
        {0xB0, {"RXD", "TXD", "INT0", "INT1", "T0", "T1", "WR", "RD"}},
        {0xB8, {"PX0", "PT0", "PX1", "PT1", "PS", "BDH", "BEH", "BFH"}},
        {0xD0, {"P", "F1", "OV", "RS0", "RS1", "F0", "AC", "CY"}},
        {0xF0, {"B.0H", "B.1", "B.2", "B.3", "B.4", "B.5", "B.6", "B.7"}},
    };
    const std::map<int, std::string> bitPrefix = {
        {0x80, "P0."},  {0x90, "P1."},  {0xA0, "P2."}, {0xC0, "C0H."}, {0xC8, "C8H."},
        {0xD8, "D8H."}, {0xE0, "ACC."}, {0xE8, "P4."}, {0xF8, "P5."},
    };
    char buf[16];
    for (int a = 0; a < 256; ++a) {
        std::string expected;
        if (a >= 0x80 && sfr.count(a)) {
            expected = sfr[a];
        } else {
            std::snprintf(buf, sizeof buf, "%02XH", a);
            expected = buf;
        }
        int length = 0;
        EXPECT_EQ(Dis({0x05, uint8_t(a)}, 0x1000, 0, &length), "inc  " + expected) << std::hex << a;
    }
    for (int b = 0; b < 256; ++b) {
        std::string expected;
        int reg = b & 0xF8;
        if (b < 0x80) {
            std::snprintf(buf, sizeof buf, "%02XH.%d", 0x20 + b / 8, b & 7);
            expected = buf;
        } else if (namedBits.count(reg)) {
            expected = namedBits.at(reg)[b & 7];
        } else {
            expected = bitPrefix.at(reg) + std::to_string(b & 7);
        }
        int length = 0;
        EXPECT_EQ(Dis({0xB2, uint8_t(b)}, 0x1000, 0, &length), "cpl  " + expected) << std::hex << b;
    }
}

TEST_F(DisassemblerTest, CodePointFlagsDoNotShowInTheText)
{
    int length = 0;
    Dis({0x02, 0x12, 0x34}, 0x3000, 0, &length);
    for (uint32_t a = 0x3000; a < 0x3003; ++a)
        p->SetCodePoint(a, 0xFF00, MS_CODE);
    char text[200];
    EXPECT_EQ(p->Disassemble(0x3000, text, 0), 3);
    EXPECT_STREQ(text, "ljmp 1234");
}

TEST_F(DisassemblerTest, LengthOfEveryOpcode)
{
    // MCS-51 instruction lengths by opcode; A5H counts as one byte.
    static const uint8_t kLength[256] = {
        1, 2, 3, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 0x
        3, 2, 3, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 1x
        3, 2, 1, 1, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 2x
        3, 2, 1, 1, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 3x
        2, 2, 2, 3, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 4x
        2, 2, 2, 3, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 5x
        2, 2, 2, 3, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 6x
        2, 2, 2, 1, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 7x
        2, 2, 2, 1, 1, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 8x
        3, 2, 2, 1, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // 9x
        2, 2, 2, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // Ax
        2, 2, 2, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  // Bx
        2, 2, 2, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // Cx
        2, 2, 2, 1, 1, 3, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2,  // Dx
        1, 2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // Ex
        1, 2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // Fx
    };
    for (int op = 0; op < 256; ++op) {
        int length = 0;
        std::string text = Dis({uint8_t(op), 0x12, 0x34}, 0x4000, 0, &length);
        EXPECT_EQ(length, kLength[op]) << std::hex << op;
        EXPECT_FALSE(text.empty()) << std::hex << op;
        EXPECT_LT(text.size(), 31u) << std::hex << op;
    }
}

}  // namespace

// ADD, ADDC, SUBB, INC, DEC, MUL, DIV and DA against the Intel definitions:
// CY and AC are the carry (borrow) out of bits 7 and 3, OV the signed overflow,
// and the incoming carry of ADDC and SUBB takes part in all three.
#include "tests/plugin/ExecutorCase.h"

using namespace exectest;

namespace {

// clang-format off
const Case kArithmetic[] = {
    // ADD
    {"ADD_imm_signed_overflow", {0x24, 0x40}, {Acc(0x40)}, {Acc(0x80), Psw(OV)}, 1, 0x102},
    {"ADD_imm_carry_and_overflow", {0x24, 0x80}, {Acc(0x80)}, {Acc(0x00), Psw(CY | OV)}, 1, 0x102},
    {"ADD_Rn_half_carry", {0x28}, {Acc(0x0F), R(0, 0x01)}, {Acc(0x10), Psw(AC)}, 1, 0x101},
    {"ADD_dir_carry_and_half_carry", {0x25, 0x30}, {Acc(0xFF), D(0x30, 0x01)}, {Acc(0x00), Psw(CY | AC)}, 1, 0x102},
    {"ADD_at_R1_overflow_half_carry", {0x27}, {Acc(0x01), R(1, 0x40), D(0x40, 0x7F)}, {Acc(0x80), Psw(AC | OV)}, 1, 0x101},
    {"ADD_clears_flags_keeps_user_bits", {0x24, 0x01}, {Acc(0x01), Psw(CY | AC | OV | F0 | F1)}, {Acc(0x02), Psw(F0 | F1)}, 1, 0x102},
    {"ADD_ignores_incoming_carry", {0x24, 0x01}, {Acc(0x01), Psw(CY)}, {Acc(0x02), Psw(0)}, 1, 0x102},
    // ADDC
    {"ADDC_imm_carry_in_sets_AC", {0x34, 0x0F}, {Acc(0x01), Psw(CY)}, {Acc(0x11), Psw(AC)}, 1, 0x102},
    {"ADDC_imm_carry_in_wraps", {0x34, 0xFF}, {Acc(0x00), Psw(CY)}, {Acc(0x00), Psw(CY | AC)}, 1, 0x102},
    {"ADDC_R7_carry_in_overflows", {0x3F}, {Acc(0x7F), R(7, 0x00), Psw(CY)}, {Acc(0x80), Psw(AC | OV)}, 1, 0x101},
    {"ADDC_dir_no_signed_overflow", {0x35, 0x30}, {Acc(0x80), D(0x30, 0x7F), Psw(CY)}, {Acc(0x00), Psw(CY | AC)}, 1, 0x102},
    {"ADDC_at_R0_no_carry", {0x36}, {Acc(0x12), R(0, 0x30), D(0x30, 0x34)}, {Acc(0x46)}, 1, 0x101},
    // SUBB
    {"SUBB_imm_borrow_from_bit4", {0x94, 0x01}, {Acc(0x10)}, {Acc(0x0F), Psw(AC)}, 1, 0x102},
    {"SUBB_imm_borrow_out", {0x94, 0x01}, {Acc(0x00)}, {Acc(0xFF), Psw(CY | AC)}, 1, 0x102},
    {"SUBB_R2_manual_example", {0x9A}, {Acc(0xC9), R(2, 0x54), Psw(CY)}, {Acc(0x74), Psw(OV)}, 1, 0x101},
    {"SUBB_dir_signed_overflow", {0x95, 0x30}, {Acc(0x80), D(0x30, 0x01)}, {Acc(0x7F), Psw(AC | OV)}, 1, 0x102},
    {"SUBB_imm_zero_with_borrow_in", {0x94, 0x00}, {Acc(0x00), Psw(CY)}, {Acc(0xFF), Psw(CY | AC)}, 1, 0x102},
    {"SUBB_at_R1_minus_one", {0x97}, {Acc(0x7F), R(1, 0x40), D(0x40, 0xFF)}, {Acc(0x80), Psw(CY | OV)}, 1, 0x101},
    {"SUBB_borrow_in_sets_AC", {0x94, 0x00}, {Acc(0x10), Psw(CY)}, {Acc(0x0F), Psw(AC)}, 1, 0x102},
    {"SUBB_clears_flags", {0x94, 0x02}, {Acc(0x05), Psw(CY | AC | OV)}, {Acc(0x02), Psw(0)}, 1, 0x102},
    // INC / DEC: no flags
    {"INC_A_wraps_keeps_CY", {0x04}, {Acc(0xFF), Psw(CY)}, {Acc(0x00)}, 1, 0x101},
    {"INC_dir", {0x05, 0x30}, {D(0x30, 0x7F)}, {D(0x30, 0x80)}, 1, 0x102},
    {"INC_dir_ACC", {0x05, 0xE0}, {Acc(0x00)}, {Acc(0x01)}, 1, 0x102},
    {"INC_at_R0_wraps", {0x06}, {R(0, 0x40), D(0x40, 0xFF)}, {D(0x40, 0x00)}, 1, 0x101},
    {"INC_R3", {0x0B}, {R(3, 0x10)}, {R(3, 0x11)}, 1, 0x101},
    {"DEC_A_wraps", {0x14}, {Acc(0x00)}, {Acc(0xFF)}, 1, 0x101},
    {"DEC_dir_wraps", {0x15, 0x30}, {D(0x30, 0x00)}, {D(0x30, 0xFF)}, 1, 0x102},
    {"DEC_at_R1_upper_ram", {0x17}, {R(1, 0x90), I(0x90, 0x01)}, {I(0x90, 0x00)}, 1, 0x101},
    {"DEC_R7", {0x1F}, {R(7, 0x01), Psw(CY | AC | OV)}, {R(7, 0x00)}, 1, 0x101},
    {"INC_DPTR_carries_into_DPH", {0xA3}, {Dptr(0x12FF)}, {Dptr(0x1300)}, 2, 0x101},
    {"INC_DPTR_wraps", {0xA3}, {Dptr(0xFFFF)}, {Dptr(0x0000)}, 2, 0x101},
    {"INC_DPTR_low_only", {0xA3}, {Dptr(0x0010)}, {Dptr(0x0011)}, 2, 0x101},
    // MUL AB: B high, A low; OV when the product exceeds FFH, CY cleared
    {"MUL_manual_example", {0xA4}, {Acc(0x50), Breg(0xA0), Psw(CY)}, {Acc(0x00), Breg(0x32), Psw(OV)}, 4, 0x101},
    {"MUL_fits_in_A", {0xA4}, {Acc(0x0C), Breg(0x0A), Psw(CY | OV)}, {Acc(0x78), Breg(0x00), Psw(0)}, 4, 0x101},
    {"MUL_largest", {0xA4}, {Acc(0xFF), Breg(0xFF)}, {Acc(0x01), Breg(0xFE), Psw(OV)}, 4, 0x101},
    // DIV AB: A quotient, B remainder
    {"DIV_manual_example", {0x84}, {Acc(0xFB), Breg(0x12), Psw(CY | OV)}, {Acc(0x0D), Breg(0x11), Psw(0)}, 4, 0x101},
    {"DIV_quotient_zero", {0x84}, {Acc(0x05), Breg(0x07)}, {Acc(0x00), Breg(0x05)}, 4, 0x101},
    {"DIV_by_zero_sets_OV", {0x84}, {Acc(0x42), Breg(0x00), Psw(CY)}, {Psw(OV)}, 4, 0x101},
    // DA A: only CY (set, never cleared) and P change
    {"DA_manual_example", {0xD4}, {Acc(0xBE)}, {Acc(0x24), Psw(CY)}, 1, 0x101},
    {"DA_keeps_incoming_carry", {0xD4}, {Acc(0x30), Psw(CY)}, {Acc(0x90)}, 1, 0x101},
    {"DA_valid_bcd_unchanged", {0xD4}, {Acc(0x99)}, {}, 1, 0x101},
    {"DA_half_carry_adjusts_low", {0xD4}, {Acc(0x12), Psw(AC)}, {Acc(0x18)}, 1, 0x101},
    {"DA_low_digit_only", {0xD4}, {Acc(0x0A)}, {Acc(0x10)}, 1, 0x101},
    {"DA_high_digit_only", {0xD4}, {Acc(0xA0)}, {Acc(0x00), Psw(CY)}, 1, 0x101},
    {"DA_both_digits", {0xD4}, {Acc(0x9A)}, {Acc(0x00), Psw(CY)}, 1, 0x101},
    {"DA_low_step_carry_forces_high", {0xD4}, {Acc(0xFA)}, {Acc(0x60), Psw(CY)}, 1, 0x101},
    {"DA_leaves_OV", {0xD4}, {Acc(0x45), Psw(OV | AC)}, {Acc(0x4B)}, 1, 0x101},
    {"ADD_then_DA_packed_bcd", {0x24, 0x67, 0xD4}, {Acc(0x56)}, {Acc(0x23), Psw(CY | OV)}, 2, 0x103, 0x100, 2},
};
// clang-format on

class ExecutorArithmetic : public ExecutorCase {};

TEST_P(ExecutorArithmetic, Step)
{
    RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Executor, ExecutorArithmetic, ::testing::ValuesIn(kArithmetic), CaseName());

uint32_t ReadByte(CProcessor* p, uint32_t address)
{
    uint32_t v = 0;
    p->Read(address, &v, MS_DATA);
    return v;
}

// Every operand pair and incoming carry, against the flag definitions of the
// manual stated bit by bit: CY out of bit 7, AC out of bit 3, OV when the
// carries out of bits 6 and 7 differ (borrows for SUBB).
TEST(ExecutorArithmeticSweep, AddAddcSubbOverAllOperands)
{
    CProcessor* p = testhost::FreshProcessor();
    const uint8_t code[] = {0x28, 0x38, 0x98};  // ADD A,R0; ADDC A,R0; SUBB A,R0
    p->LoadCode(0x100, code, sizeof code, MS_CODE);
    const char* names[] = {"ADD", "ADDC", "SUBB"};
    int failures = 0;
    for (int op = 0; op < 3; ++op)
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                for (int carry = 0; carry < 2; ++carry) {
                    Poke1(p, Acc(a));
                    Poke1(p, R(0, b));
                    Poke1(p, Psw(carry ? CY | F0 : F0));
                    p->SetPC(0x100 + op);
                    p->Execute();
                    const int c = op == 0 ? 0 : carry;
                    int r, cy, ac, c6;
                    if (op < 2) {
                        r = (a + b + c) & 0xFF;
                        cy = a + b + c > 0xFF;
                        ac = (a & 0x0F) + (b & 0x0F) + c > 0x0F;
                        c6 = (a & 0x7F) + (b & 0x7F) + c > 0x7F;
                    } else {
                        r = (a - b - c) & 0xFF;
                        cy = a < b + c;
                        ac = (a & 0x0F) < (b & 0x0F) + c;
                        c6 = (a & 0x7F) < (b & 0x7F) + c;
                    }
                    const uint32_t psw = F0 | (cy ? CY : 0) | (ac ? AC : 0) | (c6 != cy ? OV : 0) | Parity(r);
                    const uint32_t gotA = ReadByte(p, kAcc), gotPsw = ReadByte(p, kPsw);
                    if ((gotA != uint32_t(r) || gotPsw != psw) && ++failures <= 10)
                        ADD_FAILURE() << names[op] << " A=" << Hex(a) << " src=" << Hex(b) << " CY=" << carry << ": A "
                                      << Hex(gotA) << " PSW " << Hex(gotPsw) << ", expected A " << Hex(r) << " PSW "
                                      << Hex(psw);
                }
    EXPECT_EQ(failures, 0);
}

// DA A over every accumulator value and incoming AC and CY, by the manual's two
// steps: the low digit first (its carry may set CY), then the high digit of
// the result of that step.
TEST(ExecutorArithmeticSweep, DecimalAdjustOverAllInputs)
{
    CProcessor* p = testhost::FreshProcessor();
    const uint8_t code[] = {0xD4};
    p->LoadCode(0x100, code, sizeof code, MS_CODE);
    int failures = 0;
    for (int a = 0; a < 256; ++a)
        for (int flags = 0; flags < 4; ++flags) {
            const bool acIn = flags & 1, cyIn = flags & 2;
            Poke1(p, Acc(a));
            Poke1(p, Psw((acIn ? AC : 0) | (cyIn ? CY : 0) | OV));
            p->SetPC(0x100);
            p->Execute();
            int r = a;
            bool cy = cyIn;
            if ((r & 0x0F) > 9 || acIn) {
                r += 0x06;
                cy = cy || r > 0xFF;
                r &= 0xFF;
            }
            if ((r >> 4) > 9 || cy) {
                r += 0x60;
                cy = cy || r > 0xFF;
                r &= 0xFF;
            }
            const uint32_t psw = OV | (acIn ? AC : 0) | (cy ? CY : 0) | Parity(r);
            const uint32_t gotA = ReadByte(p, kAcc), gotPsw = ReadByte(p, kPsw);
            if ((gotA != uint32_t(r) || gotPsw != psw) && ++failures <= 10)
                ADD_FAILURE() << "DA A=" << Hex(a) << " AC=" << acIn << " CY=" << cyIn << ": A " << Hex(gotA) << " PSW "
                              << Hex(gotPsw) << ", expected A " << Hex(r) << " PSW " << Hex(psw);
        }
    EXPECT_EQ(failures, 0);
}

}  // namespace

// ANL/ORL/XRL in every addressing form, the accumulator operations, and the
// bit instructions on RAM bits (bytes 20H-2FH) and on SFR bits.
#include "tests/plugin/ExecutorCase.h"

using namespace exectest;

namespace {

// The three logic operations over every addressing form: A = C3H and the
// operand 1AH give results of both parities.
std::vector<Case> LogicCases()
{
    struct Op {
        const char* name;
        uint8_t base;
        uint8_t result;
    };
    const Op ops[] = {{"ANL", 0x50, 0x02}, {"ORL", 0x40, 0xDB}, {"XRL", 0x60, 0xD9}};
    const uint8_t a = 0xC3, operand = 0x1A;
    // clang-format off
    std::vector<Case> cases;
    for (const Op& op : ops) {
        std::string n = op.name;
        uint8_t b = op.base;
        cases.push_back({n + "_A_Rn", {uint8_t(b + 0x0C)}, {Acc(a), R(4, operand)}, {Acc(op.result)}, 1, 0x101});
        cases.push_back({n + "_A_dir", {uint8_t(b + 5), 0x30}, {Acc(a), D(0x30, operand)}, {Acc(op.result)}, 1, 0x102});
        cases.push_back({n + "_A_dir_SFR", {uint8_t(b + 5), 0xF0}, {Acc(a), Breg(operand)}, {Acc(op.result)}, 1, 0x102});
        cases.push_back({n + "_A_at_R0", {uint8_t(b + 6)}, {Acc(a), R(0, 0x40), D(0x40, operand)}, {Acc(op.result)}, 1, 0x101});
        cases.push_back({n + "_A_at_R1_upper_ram", {uint8_t(b + 7)}, {Acc(a), R(1, 0xF0), I(0xF0, operand), Breg(0x55)}, {Acc(op.result)}, 1, 0x101});
        cases.push_back({n + "_A_imm", {uint8_t(b + 4), operand}, {Acc(a)}, {Acc(op.result)}, 1, 0x102});
        cases.push_back({n + "_dir_A", {uint8_t(b + 2), 0x30}, {Acc(operand), D(0x30, a)}, {D(0x30, op.result)}, 1, 0x102});
        cases.push_back({n + "_dir_A_SFR", {uint8_t(b + 2), 0x90}, {Acc(operand), D(0x90, a)}, {D(0x90, op.result)}, 1, 0x102});
        cases.push_back({n + "_dir_imm", {uint8_t(b + 3), 0x30, operand}, {D(0x30, a)}, {D(0x30, op.result)}, 2, 0x103});
        cases.push_back({n + "_dir_imm_ACC", {uint8_t(b + 3), 0xE0, operand}, {Acc(a)}, {Acc(op.result)}, 2, 0x103});
    }
    // clang-format on
    return cases;
}

// clang-format off
const Case kAccumulator[] = {
    {"CLR_A", {0xE4}, {Acc(0x5A), Psw(CY)}, {Acc(0x00)}, 1, 0x101},
    {"CPL_A", {0xF4}, {Acc(0x5B)}, {Acc(0xA4)}, 1, 0x101},
    {"RL_A_ignores_carry", {0x23}, {Acc(0x85), Psw(CY)}, {Acc(0x0B)}, 1, 0x101},
    {"RL_A_no_carry_out", {0x23}, {Acc(0x85)}, {Acc(0x0B)}, 1, 0x101},
    {"RLC_A_bit7_to_carry", {0x33}, {Acc(0x85)}, {Acc(0x0A), Psw(CY)}, 1, 0x101},
    {"RLC_A_carry_to_bit0", {0x33}, {Acc(0x05), Psw(CY)}, {Acc(0x0B), Psw(0)}, 1, 0x101},
    {"RR_A", {0x03}, {Acc(0x85)}, {Acc(0xC2)}, 1, 0x101},
    {"RRC_A_bit0_to_carry", {0x13}, {Acc(0x85)}, {Acc(0x42), Psw(CY)}, 1, 0x101},
    {"RRC_A_carry_to_bit7", {0x13}, {Acc(0x84), Psw(CY)}, {Acc(0xC2), Psw(0)}, 1, 0x101},
    {"SWAP_A", {0xC4}, {Acc(0x5B)}, {Acc(0xB5)}, 1, 0x101},
};
// clang-format on

// clang-format off
const Case kBit[] = {
    {"CLR_C", {0xC3}, {Psw(CY | AC)}, {Psw(AC)}, 1, 0x101},
    {"SETB_C", {0xD3}, {}, {Psw(CY)}, 1, 0x101},
    {"CPL_C_set", {0xB3}, {Psw(CY)}, {Psw(0)}, 1, 0x101},
    {"CPL_C_clear", {0xB3}, {}, {Psw(CY)}, 1, 0x101},
    {"CLR_bit_20H_7", {0xC2, 0x07}, {D(0x20, 0xFF)}, {D(0x20, 0x7F)}, 1, 0x102},
    {"SETB_bit_2FH_7", {0xD2, 0x7F}, {}, {D(0x2F, 0x80)}, 1, 0x102},
    {"CPL_bit_26H_0_set", {0xB2, 0x30}, {D(0x26, 0x81)}, {D(0x26, 0x80)}, 1, 0x102},
    {"CPL_bit_26H_1_clear", {0xB2, 0x31}, {D(0x26, 0x00)}, {D(0x26, 0x02)}, 1, 0x102},
    {"SETB_bit_TCON_IT1", {0xD2, 0x8A}, {}, {D(0x88, 0x04)}, 1, 0x102},
    {"CLR_bit_P3_7", {0xC2, 0xB7}, {}, {D(0xB0, 0x7F)}, 1, 0x102},
    {"CPL_bit_B_3", {0xB2, 0xF3}, {Breg(0x01)}, {Breg(0x09)}, 1, 0x102},
    {"SETB_bit_PSW_CY", {0xD2, 0xD7}, {}, {Psw(CY)}, 1, 0x102},
    {"CLR_bit_PSW_AC", {0xC2, 0xD6}, {Psw(AC | CY)}, {Psw(CY)}, 1, 0x102},
    {"SETB_bit_byte_2FH_not_SFR_bit", {0xD2, 0x78}, {}, {D(0x2F, 0x01)}, 1, 0x102},
    {"ANL_C_bit_clear", {0x82, 0x00}, {Psw(CY)}, {Psw(0)}, 2, 0x102},
    {"ANL_C_bit_set", {0x82, 0x00}, {Psw(CY), D(0x20, 0x01)}, {}, 2, 0x102},
    {"ANL_C_bit_carry_clear", {0x82, 0x00}, {D(0x20, 0x01)}, {}, 2, 0x102},
    {"ANL_C_not_bit_clear", {0xB0, 0x09}, {Psw(CY)}, {}, 2, 0x102},
    {"ANL_C_not_bit_set", {0xB0, 0x09}, {Psw(CY), D(0x21, 0x02)}, {Psw(0)}, 2, 0x102},
    {"ORL_C_bit_set", {0x72, 0x97}, {}, {Psw(CY)}, 2, 0x102},  // P1.7, P1 = FFH
    {"ORL_C_bit_clear", {0x72, 0x10}, {}, {}, 2, 0x102},
    {"ORL_C_not_bit_clear", {0xA0, 0x10}, {}, {Psw(CY)}, 2, 0x102},
    {"ORL_C_not_bit_set", {0xA0, 0x10}, {D(0x22, 0x01)}, {}, 2, 0x102},
    {"ORL_C_not_bit_keeps_carry", {0xA0, 0x10}, {Psw(CY), D(0x22, 0x01)}, {}, 2, 0x102},
    {"MOV_C_bit_set", {0xA2, 0x2C}, {D(0x25, 0x10)}, {Psw(CY)}, 1, 0x102},
    {"MOV_C_bit_clear", {0xA2, 0x2C}, {D(0x25, 0xEF), Psw(CY)}, {Psw(0)}, 1, 0x102},
    {"MOV_C_bit_SFR_P1_0", {0xA2, 0x90}, {}, {Psw(CY)}, 1, 0x102},
    {"MOV_bit_C_set", {0x92, 0x05}, {Psw(CY)}, {D(0x20, 0x20)}, 2, 0x102},
    {"MOV_bit_C_clear_SFR_P2_3", {0x92, 0xA3}, {}, {P2(0xF7)}, 2, 0x102},
};
// clang-format on

class ExecutorLogic : public ExecutorCase {};
class ExecutorAccumulator : public ExecutorCase {};
class ExecutorBit : public ExecutorCase {};

TEST_P(ExecutorLogic, Step)
{
    RunCase(GetParam());
}
TEST_P(ExecutorAccumulator, Step)
{
    RunCase(GetParam());
}
TEST_P(ExecutorBit, Step)
{
    RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Executor, ExecutorLogic, ::testing::ValuesIn(LogicCases()), CaseName());
INSTANTIATE_TEST_SUITE_P(Executor, ExecutorAccumulator, ::testing::ValuesIn(kAccumulator), CaseName());
INSTANTIATE_TEST_SUITE_P(Executor, ExecutorBit, ::testing::ValuesIn(kBit), CaseName());

}  // namespace

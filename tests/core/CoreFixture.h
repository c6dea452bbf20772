// A fresh controller per test, reached from the inside.
#pragma once

#include "core/ControllerCore.h"
#include "tests/core/HostStub.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

namespace coretest {

constexpr uint8_t TI = 0x02, RI = 0x01, REN = 0x10;

inline void Load(CControllerCore& c, uint16_t at, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes)
        c.code[at++] = b;
}

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override { hoststub::Reset(); }
    // About 400 KB: never on the stack.
    std::unique_ptr<CControllerCore> core = std::make_unique<CControllerCore>();
    CControllerCore& c = *core;
    uint32_t Requests() const { return c.interruptRequests.load(); }
};

}  // namespace coretest

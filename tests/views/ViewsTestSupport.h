// Shared set-up of the widget tests: the real processor plug-in with the
// typed test program or the bundled example loaded, and a data source over
// them whose run state the test sets.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>

#include "debuginfo/DebugDatabase.h"
#include "tests/expr/PluginProcessor.h"
#include "tests/expr/TypedProgram.h"
#include "tests/views/StoppedSource.h"
#include "views/DataWindow.h"

class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cpu = FreshPluginProcessor();
        runs = std::make_unique<WindowlessRuns>(cpu);
        source = runs->Source(&db, &running);
    }
    void LoadTyped()
    {
        ASSERT_TRUE(LoadTypedProgram(db, cpu));
        cpu->SetPC(0x100);
    }
    void LoadExample()
    {
        db.SetProcessor(cpu);
        ASSERT_EQ(db.ReadAbsoluteFile(std::string(EXAMPLES_DIR) + "/blink.omf"), 1);
        cpu->SetPC(cpu->GetStartAddress());
    }
    // Executes up to count instructions; false when a stop came first.
    bool Run(int count)
    {
        for (int i = 0; i < count; ++i)
            if (cpu->Execute() < 0)
                return false;
        return true;
    }
    uint32_t ReadByte(uint32_t address, int space)
    {
        uint32_t value = 0;
        cpu->Read(address, &value, space);
        return value & 0xFF;
    }
    void WriteByte(uint32_t address, uint8_t value, int space) { cpu->Write(address, &value, space); }

    CProcessor* cpu = nullptr;
    DebugDatabase db;
    std::unique_ptr<WindowlessRuns> runs;
    DataSource source;
    bool running = false;
};

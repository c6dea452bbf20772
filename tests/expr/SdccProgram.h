// An SDCC fixture program (tests/fixtures/sdcc) on the real processor: its
// Intel HEX loaded, its .cdb read into a database of its own, and a way to
// run it to a C line.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debuginfo/CdbReader.h"
#include "debuginfo/DebugDatabase.h"
#include "debuginfo/FileImage.h"
#include "debuginfo/HexLoader.h"
#include "expr/Expression.h"
#include "expr/ValueFormat.h"
#include "tests/expr/PluginProcessor.h"

struct SdccProgram {
    explicit SdccProgram(const std::string& stem) : cpu(FreshPluginProcessor())
    {
        const std::string base = std::string(FIXTURE_DIR "/sdcc/") + stem;
        std::string hex = base + ".ihx";
        HexLoader loader(*cpu, nullptr, nullptr);
        loaded = loader.LoadHexFile(hex) != 0;
        SdccDebugFile debug = FindSdccDebugFile(hex);
        if (debug.program)
            ApplyCdb(db, *debug.program, debug.framePointer, debug.externalFramePointer);
        cpu->SetPC(0);
    }

    // Runs until the program counter reaches the start of the C line, at
    // most steps instructions; false when it never gets there.
    bool RunToLine(const std::string& module, uint32_t line, long steps = 2000000)
    {
        uint32_t address = 0;
        if (!db.LineToAddress(line, db.ModuleIndexByName(module), address))
            return false;
        // Leave the line first when standing on it, so that each call
        // reaches the next arrival.
        if (cpu->GetPC() == address)
            cpu->Execute();
        for (long i = 0; i < steps; ++i) {
            if (cpu->GetPC() == address)
                return true;
            cpu->Execute();
        }
        return false;
    }

    // The watch text of an expression, "illegal expression" when it fails.
    std::string Text(const std::string& expression, int format = WF_HEX)
    {
        ExpressionContext c(expression, db, cpu);
        if (EvaluateExpression(c) != 0)
            return "illegal expression";
        std::string text;
        FormatValue(text, c, 200, format);
        return text;
    }

    bool Evaluate(const std::string& expression, ExprValue& out)
    {
        ExpressionContext c(expression, db, cpu);
        if (EvaluateExpression(c) != 0)
            return false;
        out = c.value;
        return true;
    }

    bool Write(const std::string& expression, const std::string& text)
    {
        ExpressionContext c(expression, db, cpu);
        return EvaluateExpression(c) == 0 && WriteValueText(c, text);
    }

    uint8_t Byte(uint32_t address, int space)
    {
        uint32_t b = 0;
        cpu->Read(address, &b, space);
        return uint8_t(b);
    }

    CProcessor* cpu;
    DebugDatabase db;
    bool loaded = false;
};

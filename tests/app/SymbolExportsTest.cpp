// The debug database's functions a plug-in imports, called the way a plug-in
// calls them: found by their plain names in the executable, reaching the
// database of the exported session's state.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "app/SessionState.h"
#include "app/SymbolExports.h"
#include "debuginfo/DebugDatabase.h"
#include "tests/debuginfo/TestDoubles.h"

namespace {

template <typename F> F Exported(const char* name)
{
    void* self = dlopen(nullptr, RTLD_NOW);
    void* symbol = self != nullptr ? dlsym(self, name) : nullptr;
    return reinterpret_cast<F>(symbol);
}

class Exports : public ::testing::Test {
protected:
    void SetUp() override { exported.Database().SetProcessor(&processor); }

    FakeProcessor processor;
    // Declared after the processor, so it is destroyed first and its database never outlives the
    // processor it points to.
    ScopedExportedState exported;
};

TEST_F(Exports, AreFoundByPlainName)
{
    for (const char* name :
         {"AddModule", "AddProcedure", "AddDebugSymbol", "AddGlobalSymbol", "AddLineInfo", "FindLabel"})
        EXPECT_NE(Exported<void*>(name), nullptr) << name;
}

TEST_F(Exports, PluginRegistersRegistersAndBits)
{
    auto addGlobal = Exported<decltype(&AddGlobalSymbol)>("AddGlobalSymbol");
    auto findLabel = Exported<decltype(&FindLabel)>("FindLabel");
    ASSERT_NE(addGlobal, nullptr);
    ASSERT_NE(findLabel, nullptr);
    char tcon[] = "TCON";
    char it0[] = "IT0";
    addGlobal(0x88, tcon, reinterpret_cast<CTypdesc*>(3), 2);
    addGlobal(0x88, it0, reinterpret_cast<CTypdesc*>(1), 2);
    char buffer[kLabelBufferSize];
    EXPECT_EQ(findLabel(0x88, buffer, 2, 1, 2), 1);
    EXPECT_STREQ(buffer, "TCON");  // a byte address names the register, not the bit
    EXPECT_EQ(findLabel(0x88, buffer, -1, 1, 2), 1);
    EXPECT_STREQ(buffer, "TCON");
    EXPECT_EQ(findLabel(0x1234, buffer, 0, 3, 4), 0);
    EXPECT_STREQ(buffer, "1234");
    EXPECT_EQ(findLabel(0x1234, buffer, 0, 3, 8), 0);
    EXPECT_STREQ(buffer, "    1234");
    const SymbolInfo* it0Symbol = exported.Database().FindSymbol("IT0", -1, nullptr);
    ASSERT_NE(it0Symbol, nullptr);
    EXPECT_EQ(it0Symbol->kind, SK_GLOBAL);
    EXPECT_EQ(it0Symbol->module, -1);
    EXPECT_EQ(it0Symbol->type.BasicCode(), 1);
}

TEST_F(Exports, LongNamesAreCutToTheAgreedBuffer)
{
    std::string longName(200, 'n');
    AddGlobalSymbol(0x40, longName.data(), nullptr, 2);
    char buffer[kLabelBufferSize + 16];
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(FindLabel(0x40, buffer, 2, 1, 2), 1);
    EXPECT_EQ(std::strlen(buffer), size_t(kLabelBufferSize - 1));
    // The first byte past the agreed size must keep its fill, which shows that the cut name and
    // its terminator stayed inside.
    EXPECT_EQ(buffer[kLabelBufferSize], 'X');
}

TEST_F(Exports, ModulesProceduresSymbolsAndLines)
{
    RecordingAnnouncer announcer;
    exported.Database().SetProjectAnnouncer(&announcer);
    void* module = AddModule("plug", nullptr);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(static_cast<ModuleInfo*>(module)->sourcePath, "");
    void* procedure = AddProcedure("entry", module, 0x100, 0x11F);
    ASSERT_NE(procedure, nullptr);
    // 0x110 to 0x118 lies inside entry's 0x100 to 0x11F, so no procedure is returned, yet the
    // announcer still hears of it.
    EXPECT_EQ(AddProcedure("inside", module, 0x110, 0x118), nullptr);
    EXPECT_EQ(AddProcedure("orphan", nullptr, 0, 1), nullptr);
    char name[] = "value";
    AddDebugSymbol(0x30, name, 0, 0x0A, module, procedure, reinterpret_cast<CTypdesc*>(4));
    AddLineInfo(0x100, 5, module);
    AddLineInfo(0x104, 6, nullptr);
    // The announcer is local to this test while the database belongs to the fixture, so it is
    // detached before it goes out of scope.
    exported.Database().SetProjectAnnouncer(nullptr);

    const SymbolInfo* value = exported.Database().LookupQualifiedSymbol("plug:entry:value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->kind, SK_LOCAL);
    EXPECT_EQ(value->space, 2);
    EXPECT_EQ(value->type.BasicCode(), 4);
    EXPECT_TRUE(exported.Database().HasLineAt(0x100));
    EXPECT_FALSE(exported.Database().HasLineAt(0x104));
    EXPECT_EQ(announcer.modules, (std::vector<std::string>{"plug"}));
    EXPECT_EQ(announcer.procedures, (std::vector<std::string>{"plug/entry", "plug/inside"}));
}

}  // namespace

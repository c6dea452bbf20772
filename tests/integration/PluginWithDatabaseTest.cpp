// The processor plug-in against the host's real symbol exports: the names it
// registers land in the debug database, and its disassembler finds the
// program's labels there.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/SessionState.h"
#include "common/HostExports.h"
#include "debuginfo/DebugDatabase.h"

// The host functions that are not the database's: nothing to do in this host.
extern "C" {
void UpdateAllWatches() {}
void AddToCallStackWnd(unsigned long, unsigned long) {}
void RemoveFromCallStackWnd(unsigned long) {}
void WriteCurrentTraceRecord(int, unsigned long) {}
void DoNextStimulation() {}
void InsertProcMenuItem(unsigned int, const char*, unsigned int, const char*, const char*, unsigned long) {}
}

namespace {

CProcessor* Plugin()
{
    static CProcessor* p = [] {
        void* h = dlopen(CTRLCORE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            std::fprintf(stderr, "%s\n", dlerror());
            std::abort();
        }
        return *static_cast<CProcessor**>(dlsym(h, "prc"));
    }();
    return p;
}

std::string Text(CProcessor* p, uint32_t address, int symbolic)
{
    char text[200];
    p->Disassemble(address, text, symbolic);
    return text;
}

class PluginWithDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.ClearDatabase();
        db.SetProcessor(Plugin());
        Plugin()->Init(1, 0);  // a host window: the plug-in registers its names
    }
    void TearDown() override
    {
        Plugin()->Init(0, 0);
        db.ClearDatabase();
        db.SetProcessor(nullptr);
    }
    ScopedExportedState exported;
    DebugDatabase& db = exported.Database();
};

TEST_F(PluginWithDatabase, RegisterAndBitNamesBecomeGlobalSymbols)
{
    EXPECT_EQ(db.FindSymbol("DPH", -1, nullptr) != nullptr, true);
    EXPECT_EQ(db.FindSymbol("TF1", -1, nullptr) != nullptr, true);
    EXPECT_EQ(db.FindSymbol("ADH", -1, nullptr), nullptr);
    EXPECT_EQ(db.FindSymbol("84H", -1, nullptr), nullptr);
    // A direct address is shown by the name the database now knows for it.
    const uint8_t movP1A[] = {0xF5, 0x90};
    ASSERT_EQ(Plugin()->LoadCode(0x0100, movP1A, 2, 'C'), 1);
    EXPECT_EQ(Text(Plugin(), 0x0100, 1), "mov  P1,a");
}

TEST_F(PluginWithDatabase, CodeLabelsComeFromTheLoadedProgram)
{
    ASSERT_EQ(db.ReadAbsoluteFile(EXAMPLES_DIR "/blink.omf"), 1);
    // From the listing SDCC wrote for the same build (blink.rst):
    // 0000DB  12 00 B2  lcall _put_char;  00000B  02 00 6D  ljmp _timer0_isr.
    EXPECT_EQ(Text(Plugin(), 0x00DB, 0), "lcall put_char");
    EXPECT_EQ(Text(Plugin(), 0x000B, 0), "ljmp timer0_isr");
    // An address without a label is written as four hexadecimal digits.
    EXPECT_EQ(Text(Plugin(), 0x00C8, 0).rfind("lcall ", 0), 0u);
}

}  // namespace

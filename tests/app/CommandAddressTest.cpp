// Locations in commands, resolved through the debug information of an SDCC
// program (tests/fixtures/batch/shapes.c; addresses from SDCC's shapes.cdb).
#include <gtest/gtest.h>

#include <string>

#include "app/CommandAddress.h"
#include "debuginfo/DebugDatabase.h"
#include "tests/debuginfo/TestDoubles.h"

namespace {

class CommandAddress : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.SetProcessor(&processor);
        ASSERT_EQ(db.ReadAbsoluteFile(FIXTURE_DIR "/batch/shapes.omf"), 1);
    }
    FakeProcessor processor;
    DebugDatabase db;
};

TEST_F(CommandAddress, NumbersNamesAndSourceLines)
{
    uint32_t shapeCount = 0;
    ASSERT_TRUE(db.AddressOfName("shape_count", shapeCount, -1, nullptr));
    struct Case {
        const char* word;
        LocationUse use;
        uint32_t address;
    } cases[] = {
        {"0x1A2", LocationUse::Code, 0x1A2},       {"1a2", LocationUse::Code, 0x1A2},
        {"0XADD", LocationUse::Code, 0xADD},  // "0x" always means the number
        {"add", LocationUse::Code, 0xA0},     // the function wins over 0xADD
        {"fade", LocationUse::Code, 0xFADE},  // no such name: the number
        {"add_shape", LocationUse::Code, 0xAF},    {"main", LocationUse::Code, 0x105},
        {"shapes:main", LocationUse::Code, 0x105}, {"shapes:31", LocationUse::Code, 0xB1},
        {"shapes.c:31", LocationUse::Code, 0xB1},  {"src/shapes.c:31", LocationUse::Code, 0xB1},
        {"shapes.c:30", LocationUse::Code, 0xB1},  // a declaration: the statement below it
        {"shapes.c:48", LocationUse::Code, 0x147}, {"shape_count", LocationUse::Data, shapeCount},
        {"P1", LocationUse::Data, 0x90},  // the plug-in's register names would be here too
    };
    for (const Case& c : cases) {
        uint32_t address = 0;
        std::string error = "stale";
        if (std::string(c.word) == "P1")
            db.AddSymbol(0x90, "P1", SK_GLOBAL, 2, -1, nullptr, TypeRef{});
        LocationOptions options;
        options.use = c.use;
        ASSERT_TRUE(ResolveLocation(db, c.word, options, address, error)) << c.word << ": " << error;
        EXPECT_EQ(address, c.address) << c.word;
        EXPECT_TRUE(error.empty()) << c.word;
    }
}

TEST_F(CommandAddress, TextThatNamesNothingIsRefusedByName)
{
    struct Case {
        const char* word;
        LocationUse use;
        const char* error;
    } cases[] = {
        {"add_shapes", LocationUse::Code, "***add_shapes is neither a number nor a known name"},
        {"zz", LocationUse::Code, "***zz is neither a number nor a known name"},
        {"0x", LocationUse::Code, "***0x is neither a number nor a known name"},
        {"12ab_", LocationUse::Code, "***12ab_ is neither a number nor a known name"},
        // A variable is no place for a code breakpoint.
        {"shape_count", LocationUse::Code, "***shape_count is neither a number nor a known name"},
        {"shapes.c:999", LocationUse::Code, "***shapes.c:999: no code at or after that line"},
        {"nosuch.c:3", LocationUse::Code, "***nosuch.c:3: no module nosuch.c"},
        {"", LocationUse::Code, "***an address is missing"},
    };
    for (const Case& c : cases) {
        uint32_t address = 0x55;
        std::string error;
        LocationOptions options;
        options.use = c.use;
        EXPECT_FALSE(ResolveLocation(db, c.word, options, address, error)) << c.word;
        EXPECT_EQ(error, c.error);
    }
    // Without numbers, hexadecimal digits are only a name.
    uint32_t address = 0;
    std::string error;
    LocationOptions names;
    names.numbers = false;
    EXPECT_FALSE(ResolveLocation(db, "1a2", names, address, error));
    EXPECT_TRUE(ResolveLocation(db, "add", names, address, error));
    EXPECT_EQ(address, 0xA0u);
}

// A line comes only from the module that owns the address; where two lines
// start at one address the later one is the statement that runs there.
TEST_F(CommandAddress, LineForAddressStaysInItsModule)
{
    ModuleInfo* shapes = nullptr;
    const int module = db.ModuleIndexByName("shapes", &shapes);
    ASSERT_NE(module, -1);
    uint32_t line = 0;
    ASSERT_TRUE(db.LineForAddress(0x105, module, nullptr, line));
    EXPECT_EQ(line, 43u);  // "void main(void)" (40) and its first statement share 0x105
    ASSERT_TRUE(db.LineForAddress(0x150, module, nullptr, line));
    EXPECT_EQ(line, 48u);  // inside the loop body
    ASSERT_TRUE(db.LineForAddress(0x175, module, db.ProcedureForAddress(0x175, shapes), line));
    EXPECT_EQ(line, 47u);

    // SDCC's multiplication lies in the library, which has no lines; the
    // line records of shapes below it are not its lines.
    const uint32_t mulint = 0x199;  // __mulint in shapes.map
    ModuleInfo* owner = db.ModuleForAddress(mulint);
    ASSERT_NE(owner, nullptr);
    EXPECT_NE(owner, shapes);
    EXPECT_FALSE(db.LineForAddress(mulint, owner->index, db.ProcedureForAddress(mulint, owner), line));
    // A procedure bounds the search: no line of an earlier function.
    ProcedureInfo add{"add", 0xA4, 0xAE};
    EXPECT_TRUE(db.LineForAddress(0xA4, module, &add, line));
    ProcedureInfo gap{"gap", 0xA5, 0xAE};
    EXPECT_FALSE(db.LineForAddress(0xA5, module, &gap, line));
    EXPECT_FALSE(db.LineForAddress(0x105, -1, nullptr, line));
}

}  // namespace

// Replays the inputs the fuzz targets found interesting through the readers
// the ordinary way; under the sanitizer build this is the fuzzers' check.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "debuginfo/CdbReader.h"
#include "debuginfo/DebugDatabase.h"
#include "debuginfo/FileImage.h"
#include "debuginfo/HexLoader.h"
#include "tests/debuginfo/TestDoubles.h"

namespace {

std::vector<std::filesystem::path> Corpus(const char* reader)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(FIXTURE_DIR "/fuzz/") + reader))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    return files;
}

TEST(FuzzCorpus, TextLoaders)
{
    for (const char* reader : {"intel_hex", "srecord"}) {
        auto files = Corpus(reader);
        EXPECT_GE(files.size(), 2u) << reader;
        for (const auto& path : files) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(ReadFileImage(path.string(), bytes));
            FakeProcessor processor;
            RecordingMessages messages;
            HexLoader loader(processor, &messages, nullptr);
            int result = std::string(reader) == "intel_hex" ? loader.LoadHexImage(bytes.data(), bytes.size())
                                                            : loader.LoadSRecordImage(bytes.data(), bytes.size());
            // 0 always comes with its message, 1 never does.
            EXPECT_TRUE(result == 0 || result == 1) << path;
            EXPECT_EQ(messages.shown.size(), result == 0 ? 1u : 0u) << path;
        }
    }
}

TEST(FuzzCorpus, AbsoluteFiles)
{
    auto files = Corpus("absolute_file");
    EXPECT_GE(files.size(), 2u);
    for (const auto& path : files) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadFileImage(path.string(), bytes));
        FakeProcessor processor;
        DebugDatabase db;
        db.SetProcessor(&processor);
        int result = db.ReadAbsoluteImage(bytes.data(), bytes.size(), path.string());
        EXPECT_TRUE(result == 0 || result == 1) << path;
        ASSERT_GE(db.ModuleCount(), 1) << path;
        EXPECT_EQ(db.ModuleAt(0)->name, "LIBRARY");
        // Whatever the file, every stored type is none, basic or a
        // descriptor the database owns.
        std::set<const CTypdesc*> owned;
        for (const auto& d : db.TypeDescriptors())
            owned.insert(d.get());
        for (const auto& d : db.TypeDescriptors()) {
            for (TypeRef ref : {d->type, d->link})
                EXPECT_TRUE(!ref.IsDescriptor() || owned.count(ref.Descriptor())) << path;
            EXPECT_GE(d->ByteSize(), 0);
        }
        db.ClearDatabase();
    }
}

TEST(FuzzCorpus, SdccDebugFiles)
{
    auto files = Corpus("sdcc_debug_file");
    EXPECT_GE(files.size(), 3u);
    for (const auto& path : files) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadFileImage(path.string(), bytes));
        CdbProgram program = ParseCdb(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        DebugDatabase db;
        CdbApplied applied = ApplyCdb(db, program);
        // One module of its own per module record, after "LIBRARY".
        EXPECT_EQ(db.ModuleCount(), int(program.modules.size()) + 1) << path;
        EXPECT_EQ(applied.modules, int(program.modules.size())) << path;
        std::set<const CTypdesc*> owned;
        for (const auto& d : db.TypeDescriptors())
            owned.insert(d.get());
        for (const auto& [name, symbols] : db.SymbolNameIndex())
            for (const SymbolInfo* s : symbols) {
                EXPECT_TRUE(!s->type.IsDescriptor() || owned.count(s->type.Descriptor())) << path << " " << name;
                EXPECT_LE(s->registerCount, kMaxSymbolRegisters);
            }
    }
}

}  // namespace

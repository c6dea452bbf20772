// Replays the command texts the fuzz target found interesting on a session of
// the example program with the real plug-in: every line of every input is
// interpreted, and what the session asks of its windows stays sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/CommandInterpreter.h"
#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "app/SessionDocument.h"
#include "app/SessionState.h"
#include "debuginfo/DebugDatabase.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/QuietFrame.h"

namespace {

using apptest::TempDir;

// Collects every request that would be unsound for a window to receive.
struct Faults {
    std::vector<std::string> found;
    void Add(const std::string& what) { found.push_back(what); }
};

class CheckingFrame : public apptest::QuietFrame {
public:
    explicit CheckingFrame(Faults& faults) : faults_(faults) { mode = VM_HLL; }
    bool ShowInModuleView(ModuleInfo* module, uint32_t address, bool, bool) override
    {
        if (!module || address > 0xFFFF)
            faults_.Add("module view at " + std::to_string(address));
        ++shownCount;
        return true;
    }
    bool ShowInUnknownView(uint32_t address, bool, bool) override
    {
        if (address > 0xFFFF)
            faults_.Add("unknown view at " + std::to_string(address));
        ++shownCount;
        return true;
    }
    int shownCount = 0;

private:
    Faults& faults_;
};

class CheckingWindows : public CommandWindows {
public:
    explicit CheckingWindows(Faults& faults) : faults_(faults) {}
    std::vector<int> memory;
    int watches = 0;
    void ShowAnalyser(const WindowPlacement*) override {}
    void ShowProject(const WindowPlacement*) override {}
    void ShowLocals(const WindowPlacement*) override {}
    void ShowRegisters(const WindowPlacement*) override {}
    void ShowCallStack(const WindowPlacement*) override {}
    void ShowTrace(const WindowPlacement*) override {}
    bool ShowWatch(const WindowPlacement*) override { return true; }
    void AddWatch(const std::string& expression, int format) override
    {
        if (expression.empty() || (format != 1 && format != 2 && format != 4))
            faults_.Add("watch '" + expression + "' format " + std::to_string(format));
        ++watches;
    }
    std::vector<int> MemoryWindowIds() override { return memory; }
    void CreateMemoryWindow(int id, int, const std::string&, const WindowPlacement*) override
    {
        if (memory.size() >= size_t(kMaxMemoryWindows) || std::find(memory.begin(), memory.end(), id) != memory.end())
            faults_.Add("memory window " + std::to_string(id));
        memory.push_back(id);
    }
    void ShowPluginWindow(int, const WindowPlacement*) override {}
    void OpenPluginWindowByMenu(int) override {}
    std::string CommandBoxText() override { return "w.r"; }

private:
    Faults& faults_;
};

class NoRun : public RunStopper {
public:
    void StopRun() override {}
    bool RunThreadExecuting() override { return false; }
};

std::vector<std::filesystem::path> CorpusFiles()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(FIXTURE_DIR "/fuzz/command"))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CommandFuzzCorpus, EveryInputLeavesTheSessionSound)
{
    TempDir dir;
    SetSettingsFilePath(dir.File("zemo.ini"));
    PutProfileInForce(SettingsFilePath());
    AppendProcessorEntry(CTRLCORE_PATH);
    std::filesystem::copy_file(FIXTURE_DIR "/../../examples/blink.omf", dir.File("blink.omf"));
    // The same watch list the fuzz target's session has, so "w.w" fills it.
    apptest::WriteText(dir.File("blink.wsp"), "[Project]\nPROCDLL=" CTRLCORE_PATH
                                              "\n"
                                              "[Watches]\nexpression0=counter\nexpression1=counter $d\n"
                                              "expression2=P1 $b\nexpression3= $x\nexpression4=$d\n");
    ScopedExportedState exported;

    Faults faults;
    SessionPaths paths;
    CheckingFrame frame(faults);
    apptest::RecordingMessages bindingMessages;
    ProcessorBinding binding(bindingMessages);
    CVARNODoc doc(paths, binding, exported.Database(), frame);
    ASSERT_TRUE(doc.Open(dir.File("blink.omf")));
    CheckingWindows windows(faults);
    NoRun run;
    CommandInterpreter interpreter(doc, windows, run);
    CProcessor* p = doc.Binding().Processor();

    const std::vector<std::filesystem::path> files = CorpusFiles();
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        std::ifstream in(path, std::ios::binary);
        const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t start = 0;
        while (start <= input.size()) {
            size_t end = input.find('\n', start);
            if (end == std::string::npos)
                end = input.size();
            interpreter.InterpretCommand(input.substr(start, end - start));
            start = end + 1;
        }
        EXPECT_EQ(faults.found, std::vector<std::string>{});
        faults.found.clear();
        // The processor still answers with a code space of 64 KB.
        EXPECT_EQ(p->GetSpaceLimit(MS_CODE), 0xFFFF);
        // Each input starts from the same setup, as in the fuzz target.
        std::vector<CodePointEntry> listed;
        intptr_t cursor = 0;
        CodePointEntry entry{};
        while (p->EnumCodePoints(&cursor, &entry)) {
            listed.push_back(entry);
            if (cursor == 0)
                break;
        }
        for (const CodePointEntry& e : listed)
            p->ClearCodePoint(uint32_t(e.address), e.space);
        for (int space : {MS_CODE, MS_XDATA, MS_DATA, MS_IDATA, MS_BIT, MS_PDATA})
            p->RemoveMemoryRange(-1, space);
        p->SetMeasurePoint(nullptr);
        doc.tracepoint = Tracepoint{};
        doc.stimulationPoint = StimulationPoint{};
        doc.measurePoint = MeasurePoint{};
        windows.memory.clear();
    }
    EXPECT_GE(files.size(), 20u);
    // The corpus reaches the window and the location commands.
    EXPECT_GT(frame.shownCount, 1);
    EXPECT_GT(windows.watches, 0);
    doc.Close();
}

}  // namespace

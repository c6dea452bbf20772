// libFuzzer target for command lines: each input is split into lines, and
// every line is interpreted on one open session of the example program. The
// session binds the real plug-in of the same build, instrumented as this
// executable is, so the sanitizers see the whole path from the command to
// the simulated memory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CommandInterpreter.h"
#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "app/SessionDocument.h"
#include "app/SessionState.h"
#include "common/HostExports.h"
#include "debuginfo/DebugDatabase.h"

// Host functions the session's other parts would provide.
extern "C" {
void UpdateAllWatches() {}
void AddToCallStackWnd(unsigned long, unsigned long) {}
void RemoveFromCallStackWnd(unsigned long) {}
void WriteCurrentTraceRecord(int, unsigned long) {}
void DoNextStimulation() {}
void InsertProcMenuItem(unsigned int, const char*, unsigned int, const char*, const char*, unsigned long) {}
}

namespace {

class QuietMessages : public AppMessages {
public:
    BoxAnswer ShowMessage(const std::string&, const std::string&, BoxIcon, BoxButtons) override
    {
        return BoxAnswer::Ok;
    }
};

class Frame : public SessionFrame {
public:
    explicit Frame(ProcessorBinding& binding) : binding_(binding) {}
    QuietMessages messages;
    AppMessages& Messages() override { return messages; }
    LoaderMessages* LoaderMessageSink() override { return nullptr; }
    ProgressSink* Progress() override { return nullptr; }
    ProjectAnnouncer* Project() override { return nullptr; }
    intptr_t OwnerHandle() override { return 1; }
    bool SelectProcessor(const std::string&) override { return binding_.LoadProcessorLibrary(CTRLCORE_PATH); }
    void SetProjectName(const std::string&) override {}
    void ListModules() override {}
    void HideProject() override {}
    void ClearProject() override {}
    void LoadSessionMenu() override {}
    void SessionStarted() override {}
    void SessionEnded() override {}
    void SetProgressBar(int) override {}
    void SetProcessorPane(const std::string&) override {}
    void SetPcPane(const std::string&) override {}
    void AddRecentFile(const std::string&) override {}
    void SetCommandBoxText(const std::string&) override {}
    // A shown location is always inside the code space.
    bool ShowInModuleView(ModuleInfo* module, uint32_t address, bool, bool) override
    {
        if (!module || address > 0xFFFF)
            std::abort();
        return true;
    }
    bool ShowInUnknownView(uint32_t address, bool, bool) override
    {
        if (address > 0xFFFF)
            std::abort();
        return true;
    }
    int ActiveViewMode() override { return VM_HLL; }
    ModuleInfo* ActiveViewModule() override { return nullptr; }
    void SetActiveViewMode(int) override {}
    void UpdateAll() override {}

private:
    ProcessorBinding& binding_;
};

class Windows : public CommandWindows {
public:
    std::vector<int> memory;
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
            std::abort();
    }
    std::vector<int> MemoryWindowIds() override { return memory; }
    void CreateMemoryWindow(int id, int, const std::string&, const WindowPlacement*) override
    {
        // Ten windows at most, each with a number of its own.
        if (memory.size() >= size_t(kMaxMemoryWindows))
            std::abort();
        for (int used : memory)
            if (used == id)
                std::abort();
        memory.push_back(id);
    }
    void ShowPluginWindow(int, const WindowPlacement*) override {}
    void OpenPluginWindowByMenu(int) override {}
    std::string CommandBoxText() override { return "w.r"; }
};

class Stopper : public RunStopper {
public:
    void StopRun() override {}
    bool RunThreadExecuting() override { return false; }
};

struct Session {
    std::string dir;
    QuietMessages bindingMessages;
    ProcessorBinding binding{bindingMessages};
    SessionPaths paths;
    Frame frame{binding};
    // The plug-in's symbol calls reach the document's database.
    ScopedExportedState exported;
    CVARNODoc document{paths, binding, exported.Database(), frame};
    Windows windows;
    Stopper stopper;
    CommandInterpreter interpreter{document, windows, stopper};
};

// The example program beside the executable's source tree, copied so the
// session's workspace never lands in the repository.
Session* OpenSession()
{
    auto* s = new Session;
    char pattern[] = "/tmp/fuzz-command-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    s->dir = pattern;
    const std::string example = std::string(EXAMPLES_DIR) + "/blink.omf";
    std::filesystem::copy_file(example, s->dir + "/blink.omf");
    SetSettingsFilePath(s->dir + "/zemo.ini");
    PutProfileInForce(SettingsFilePath());
    // A watch list for "w.w" to fill, in every format the store writes.
    std::ofstream(s->dir + "/blink.wsp") << "[Watches]\nexpression0=counter\nexpression1=counter $d\n"
                                            "expression2=P1 $b\nexpression3= $x\nexpression4=$d\n";
    if (!s->document.Open(s->dir + "/blink.omf"))
        std::abort();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session* session = OpenSession();
    CVARNODoc& doc = session->document;
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        session->interpreter.InterpretCommand(input.substr(start, end - start));
        start = end + 1;
    }
    // Each input starts from the same setup: no point, window or range of
    // the previous one stays.
    CProcessor* p = doc.Processor();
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
    session->windows.memory.clear();
    return 0;
}

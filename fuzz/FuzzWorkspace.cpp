// The workspace restore on arbitrary files: every key may be missing, huge,
// negative or not a number, and the restore must still end, replay only
// lines of the file and hand the windows a dock state that survives being
// written and read again unchanged.
#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "app/SessionDocument.h"
#include "app/Workspace.h"
#include "debuginfo/DebugDatabase.h"
#include "fuzz/FuzzProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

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
    QuietMessages messages;
    AppMessages& Messages() override { return messages; }
    LoaderMessages* LoaderMessageSink() override { return nullptr; }
    ProgressSink* Progress() override { return nullptr; }
    ProjectAnnouncer* Project() override { return nullptr; }
    intptr_t OwnerHandle() override { return 1; }
    bool SelectProcessor(const std::string&) override { return false; }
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
    bool ShowInModuleView(ModuleInfo*, uint32_t, bool, bool) override { return true; }
    bool ShowInUnknownView(uint32_t, bool, bool) override { return true; }
    int ActiveViewMode() override { return 0; }
    ModuleInfo* ActiveViewModule() override { return nullptr; }
    void SetActiveViewMode(int) override {}
    void UpdateAll() override {}
};

class Desk : public WorkspaceWindows {
public:
    std::string text;  // the input, to check what is replayed
    void RecalcLayout() override {}
    bool MainWindowMaximized() override { return false; }
    ScreenRect MainWindowRect() override { return {}; }
    void ShowMainWindowMaximized() override {}
    void PlaceMainWindow(const ScreenRect& r) override
    {
        if (r.right <= r.left || r.bottom <= r.top)
            std::abort();
    }
    std::vector<WorkspaceWindow> Windows() override
    {
        WorkspaceWindow analyser;
        analyser.kind = WorkspaceWindowKind::Analyser;
        analyser.visible = true;
        return {analyser};
    }
    void CloseHiddenWindow(const WorkspaceWindow&) override {}
    std::vector<WorkspaceWatchRow> WatchRows() override { return {}; }
    std::string AnalyserClockText() override { return {}; }
    std::string AnalyserStimulationFile() override { return {}; }
    void SetAnalyserClockText(const std::string& t) override { Check(t); }
    void SetAnalyserStimulationFile(const std::string& t) override { Check(t); }
    DockState SaveDockState() override { return {}; }
    void ApplyDockState(const DockState& state) override
    {
        DockState repaired = state;
        RepairDockState(repaired);
        if (!(repaired == state))
            std::abort();  // the restore hands over a repaired state
        ProfileDocument written;
        WriteDockState(state, [&](const std::string& s, const std::string& k, const std::string& v) {
            return written.Set(s, k, v);
        });
        if (!(ReadDockState(written) == state))
            std::abort();
    }
    // Every value handed on is text of the file.
    void Check(const std::string& value) const
    {
        if (value.empty() || text.find(value) == std::string::npos)
            std::abort();
    }
};

class Sink : public WorkspaceCommandSink {
public:
    explicit Sink(Desk& desk) : desk_(desk) {}
    void Interpret(const std::string& text, const WindowPlacement*) override { desk_.Check(text); }

private:
    Desk& desk_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/fuzz-workspace-" + std::to_string(::getpid()) + ".wsp";
    static QuietMessages bindingMessages;
    static ProcessorBinding binding(bindingMessages);
    static FuzzProcessor processor;
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    SessionPaths paths;
    paths.hexFile = "fuzz.hex";  // so a workspace without "Name" is restored too
    Frame frame;
    DebugDatabase database;
    CVARNODoc document(paths, binding, database, frame);
    Desk desk;
    desk.text.assign(reinterpret_cast<const char*>(data), size);
    Sink sink(desk);
    Workspace workspace(document, desk, sink);
    workspace.UsePlugin(WorkspacePlugin{&processor, "fuzz.so", nullptr});
    workspace.Restore(path);
    return 0;
}

// A session frame with nothing behind it, for tests of the session logic:
// it records message boxes, the addresses shown with selection, the command
// box text and the refreshes; tests override what else they watch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Analyser.h"
#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "app/SessionFrame.h"
#include "debuginfo/DebugDatabase.h"
#include "tests/app/AppTestSupport.h"

namespace apptest {

class QuietFrame : public SessionFrame {
public:
    RecordingMessages messages;
    std::vector<uint32_t> shown;  // addresses shown with selection
    std::string commandBox;
    int updates = 0;
    int mode = VM_ASM;  // the active view's mode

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
    void SetCommandBoxText(const std::string& text) override { commandBox = text; }
    bool ShowInModuleView(ModuleInfo*, uint32_t address, bool select, bool) override
    {
        if (select)
            shown.push_back(address);
        return true;
    }
    bool ShowInUnknownView(uint32_t address, bool select, bool) override
    {
        if (select)
            shown.push_back(address);
        return true;
    }
    int ActiveViewMode() override { return mode; }
    ModuleInfo* ActiveViewModule() override { return nullptr; }
    void SetActiveViewMode(int m) override { mode = m; }
    void UpdateAll() override { ++updates; }
};

// An analyser host whose message boxes are recorded, not shown.
class QuietAnalyserHost : public AnalyserHost {
public:
    RecordingMessages messages;
    AppMessages& Messages() override { return messages; }
};

// A directory ready for a session on the example program: its own settings
// file in force, copies of blink.omf and blink.ihx, and (with listPlugin) a
// workspace naming the plug-in, which the settings file lists, so no dialog
// is needed.
inline void PrepareExampleSession(const TempDir& dir, bool listPlugin)
{
    SetSettingsFilePath(dir.File("zemo.ini"));
    PutProfileInForce(SettingsFilePath());
    for (const char* name : {"blink.ihx", "blink.omf"})
        std::filesystem::copy_file(FIXTURE_DIR "/../../examples/" + std::string(name), dir.File(name));
    if (listPlugin) {
        AppendProcessorEntry(CTRLCORE_PATH);
        WriteText(dir.File("blink.wsp"), "[Project]\nPROCDLL=" CTRLCORE_PATH "\n");
    }
}

}  // namespace apptest

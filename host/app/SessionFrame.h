// What a session needs from the main frame, its bars and its listing views.
// The GUI implements it with widgets, the batch mode without a display, the
// tests record it.
#pragma once

#include <cstdint>
#include <string>

#include "AppMessages.h"
#include "ViewModes.h"

struct ModuleInfo;
class LoaderMessages;
class ProgressSink;
class ProjectAnnouncer;


class SessionFrame {
public:
    virtual ~SessionFrame() = default;

    virtual AppMessages& Messages() = 0;
    // Sinks handed to the loaders; any may be null.
    virtual LoaderMessages* LoaderMessageSink() = 0;
    virtual ProgressSink* Progress() = 0;
    virtual ProjectAnnouncer* Project() = 0;

    // The window handed to the processor's Init; never 0 while a frame exists.
    virtual intptr_t OwnerHandle() = 0;
    // Shows the Select Processor dialog; true when a processor is bound
    // afterwards. unlisted names the workspace's library when it was refused
    // because it is not in the processor list (empty otherwise).
    virtual bool SelectProcessor(const std::string& unlisted) = 0;

    // Project window.
    virtual void SetProjectName(const std::string& name) = 0;
    virtual void ListModules() = 0;
    virtual void HideProject() = 0;
    virtual void ClearProject() = 0;

    // The session menu, loaded before the processor's Init inserts its items.
    virtual void LoadSessionMenu() = 0;

    // Bars, panes and the recent-file list.
    virtual void SessionStarted() = 0;  // session toolbar, Debug and Analyser bars, call-stack window
    virtual void SessionEnded() = 0;    // bars hidden, debug and plug-in windows closed, menus back
    virtual void SetProgressBar(int percent) = 0;
    virtual void SetProcessorPane(const std::string& text) = 0;
    virtual void SetPcPane(const std::string& text) = 0;
    virtual void AddRecentFile(const std::string& path) = 0;
    virtual void SetCommandBoxText(const std::string& text) = 0;

    // Listing views. The frame finds or creates the view of a module (or the
    // one view of code outside all modules), selects or marks the row of the
    // address and activates the view; false when no view could be made.
    virtual bool ShowInModuleView(ModuleInfo* module, uint32_t address, bool select, bool mark) = 0;
    virtual bool ShowInUnknownView(uint32_t address, bool select, bool mark) = 0;
    // The active listing view: its mode (0 without a view), its module (null
    // for the unknown-code view) and a mode change.
    virtual int ActiveViewMode() = 0;
    virtual ModuleInfo* ActiveViewModule() = 0;
    virtual void SetActiveViewMode(int mode) = 0;

    // Refreshes every debug window.
    virtual void UpdateAll() = 0;
};

// The workspace file behind a session: restored when it opens, stored when
// it closes or is saved.
class WorkspaceStore {
public:
    virtual ~WorkspaceStore() = default;
    virtual void Restore(const std::string& workspacePath) = 0;
    virtual bool Store(const std::string& workspacePath) = 0;
};

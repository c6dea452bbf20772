// The main frame's chrome around a session: message boxes, the Select
// Processor dialog, the project window, the session menu, the bars, the
// status-bar panes, the progress bar and the recent-file list.
//
// A front end derives from SessionChrome (usually through SessionFrame) and
// overrides what it shows. Only Messages() must be answered, because a box
// asks a question; everything else defaults to doing nothing, which is what
// a front end without that piece of chrome wants. All calls come on the
// thread that owns the session.
#pragma once

#include <cstdint>
#include <string>

#include "app/AppMessages.h"

class LoaderMessages;
class ProgressSink;
class ProjectAnnouncer;

class SessionChrome {
public:
    virtual ~SessionChrome() = default;

    virtual AppMessages& Messages() = 0;
    // Sinks handed to the loaders; any may be null.
    virtual LoaderMessages* LoaderMessageSink() { return nullptr; }
    virtual ProgressSink* Progress() { return nullptr; }
    virtual ProjectAnnouncer* Project() { return nullptr; }

    // The window handed to the processor's Init; never 0 while a frame exists.
    virtual intptr_t OwnerHandle() { return reinterpret_cast<intptr_t>(this); }
    // Shows the Select Processor dialog; true when a processor is bound
    // afterwards. unlisted names the workspace's library when it was refused
    // because it is not in the processor list (empty otherwise).
    virtual bool SelectProcessor(const std::string& /*unlisted*/) { return false; }

    // Project window.
    virtual void SetProjectName(const std::string&) {}
    virtual void ListModules() {}
    virtual void HideProject() {}
    virtual void ClearProject() {}

    // The session menu, loaded before the processor's Init inserts its items.
    virtual void LoadSessionMenu() {}

    // Bars, panes and the recent-file list.
    virtual void SessionStarted() {}  // session toolbar, Debug and Analyser bars, call-stack window
    virtual void SessionEnded() {}    // bars hidden, debug and plug-in windows closed, menus back
    virtual void SetProgressBar(int /*percent*/) {}
    virtual void SetProcessorPane(const std::string&) {}
    virtual void SetPcPane(const std::string&) {}
    virtual void AddRecentFile(const std::string&) {}
    // The command box of the Debug toolbar. Only CVARNODoc::SetCommandBoxText
    // calls it, which also puts the message on the event stream
    // (SessionEventKind::Message); a front end's own messages go there too.
    virtual void SetCommandBoxText(const std::string&) {}
};

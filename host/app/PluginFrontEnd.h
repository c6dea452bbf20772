// The front end that shows a session, for the plug-in's calls into the host
// that belong to the main window rather than to the session's state. The
// front end that owns a Session hands itself to Session::SetFrontEnd; the
// defaults do nothing, which is what a session without windows wants.
#pragma once

class PluginFrontEnd {
public:
    virtual ~PluginFrontEnd() = default;

    // A value the plug-in's windows show changed: every window is refreshed.
    // Comes on any thread, the run thread included.
    virtual void UpdateAllWatches() {}
    // A command of the plug-in for the session menu and the toolbars; comes
    // from the processor's Init on the thread that owns the session.
    virtual void InsertProcMenuItem(unsigned /*identifier*/, const char* /*menuText*/, unsigned /*bitmap*/,
                                    const char* /*shortText*/, const char* /*longText*/, unsigned long /*placement*/)
    {
    }
};

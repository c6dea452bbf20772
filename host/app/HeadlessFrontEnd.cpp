/*
 * Runs a session without any windows. The object hands itself to the session as its user
 * interface: messages go to the HeadlessMessages it was given, questions are answered at once, and
 * windows, watches and menu items are only kept as records. Those records let later queries, such
 * as MemoryWindowIds and WatchRows, answer as if the windows were open. A processor library comes
 * either from BindProcessor or, when that was given none, from SelectProcessor.
 */
#include "app/HeadlessFrontEnd.h"

#include "app/ProcessorBinding.h"

HeadlessFrontEnd::HeadlessFrontEnd(HeadlessMessages& messages, SessionEventSink& events, RunNotices* runNotices)
    : messages_(messages),
      events_(events),
      session_(*this, SessionUi{*this, *this, *this, *this, runNotices ? *runNotices : quietNotices_})
{
    session_.SetFrontEnd(this);
    session_.Events().Subscribe(&events_);
    // The holder's thread only waits while a command runs.
    session_.ServeStimulationOnRunThread();
}

HeadlessFrontEnd::~HeadlessFrontEnd()
{
    // Closing comes first, while the event sink and the front end are still attached, so whatever
    // the session reports on the way still has a receiver. The two are then detached in the
    // reverse order of the constructor.
    session_.Close();
    session_.Events().Unsubscribe(&events_);
    session_.SetFrontEnd(nullptr);
}

bool HeadlessFrontEnd::BindProcessor(const std::string& library)
{
    // True here means only that nothing failed; no library is loaded yet.
    if (library.empty())
        return true;  // the session binds from the workspace or the list
    if (!session_.Binding().LoadProcessorLibrary(library))
        return false;
    return true;
}

void HeadlessFrontEnd::InsertProcMenuItem(unsigned identifier, const char* menuText, unsigned bitmap,
                                          const char* shortText, const char* longText, unsigned long placement)
{
    // A null text is stored as an empty one, since a std::string must not be built from a null
    // pointer.
    menuRecords_.push_back({identifier, menuText ? menuText : "", bitmap, shortText ? shortText : "",
                            longText ? longText : "", placement});
}

BoxAnswer HeadlessFrontEnd::ShowMessage(const std::string& text, const std::string& caption, BoxIcon,
                                        BoxButtons buttons)
{
    messages_.BoxText(caption.empty() ? text : caption + ": " + text);
    // Nobody can answer, so the declining button is chosen: Cancel for OK/Cancel, and No wherever
    // there is a No, even if Cancel is offered as well. A box with just an OK button is
    // acknowledged.
    switch (buttons) {
    case BoxButtons::OkCancel: return BoxAnswer::Cancel;
    case BoxButtons::YesNo:
    case BoxButtons::YesNoCancel: return BoxAnswer::No;
    default: return BoxAnswer::Ok;
    }
}

void HeadlessFrontEnd::ShowMessage(const std::string& text, const std::string& caption, MessageIcon)
{
    ShowMessage(text, caption, BoxIcon::Exclamation, BoxButtons::Ok);
}

// A headless session never writes the settings file, so the plug-in
// installed with the program is used without being entered in the
// processor list.
bool HeadlessFrontEnd::SelectProcessor(const std::string& unlisted)
{
    const std::string installed = InstalledPluginPath(ExecutableDirectory());
    if (!unlisted.empty()) {
        // The names are compared as plain text, so another spelling of the same path is refused
        // like any other unlisted library.
        if (unlisted == installed)
            return session_.Binding().LoadProcessorLibrary(installed);
        messages_.BindingText("zemo: the workspace names the processor library " + unlisted +
                              ", which the processor list does not name; give it with --processor");
        return false;
    }
    const std::vector<std::string> list = ReadProcessorList();
    // The first list entry wins and the installed plug-in serves only when the list is empty. If
    // that one library fails to load, the next entry is not tried.
    const std::string library = list.empty() ? installed : list.front();
    if (library.empty()) {
        messages_.BindingText("zemo: no processor library is listed; give one with --processor");
        return false;
    }
    return session_.Binding().LoadProcessorLibrary(library);
}

void HeadlessFrontEnd::AddWatch(const std::string& expression, int format)
{
    // Repeated expressions are kept as separate rows, in the order they were added.
    watches_.emplace_back(expression, format);
}

std::vector<WorkspaceWatchRow> HeadlessFrontEnd::WatchRows()
{
    std::vector<WorkspaceWatchRow> rows;
    for (const auto& [expression, format] : watches_)
        rows.push_back({expression, format});
    return rows;
}

std::vector<int> HeadlessFrontEnd::MemoryWindowIds()
{
    std::vector<int> ids;
    for (const WorkspaceWindow& w : windows_)
        if (w.kind == WorkspaceWindowKind::Memory)
            ids.push_back(w.id);
    return ids;
}

void HeadlessFrontEnd::CreateMemoryWindow(int id, int format, const std::string& addressText,
                                          const WindowPlacement* placement)
{
    // An id already in use does not add a second window; its record gets the new format and
    // address.
    WorkspaceWindow& window = Keep(WorkspaceWindowKind::Memory, id, placement);
    window.memoryFormat = format;
    window.addressText = addressText;
}

bool HeadlessFrontEnd::Has(WorkspaceWindowKind kind, int id) const
{
    for (const WorkspaceWindow& w : windows_)
        if (w.kind == kind && w.id == id)
            return true;
    return false;
}

// Records a window as the GUI would have it: shown, with the sizes of its
// placement record when the workspace gave one.
WorkspaceWindow& HeadlessFrontEnd::Keep(WorkspaceWindowKind kind, int id, const WindowPlacement* placement)
{
    // Kind and id together identify a window, so windows of different kinds may share an id.
    WorkspaceWindow* window = nullptr;
    for (WorkspaceWindow& w : windows_)
        if (w.kind == kind && w.id == id)
            window = &w;
    if (!window) {
        windows_.push_back({});
        window = &windows_.back();
        window->kind = kind;
        window->id = id;
        window->pluginKind = kind == WorkspaceWindowKind::Plugin ? 2 : 0;
    }
    window->visible = true;
    // Without a placement, a window that is already recorded keeps its earlier sizes.
    if (placement)
        window->bar = placement->Sizes();
    return *window;
}

void HeadlessFrontEnd::CreateAnalyser()
{
    Analyser& analyser = session_.TheAnalyser();
    // An analyser that already exists is left alone, its clock text included.
    if (analyser.Exists())
        return;
    // The session's clock (--clock, the workspace's) outlives the creation.
    const std::string clock = analyser.Controls().clockText;
    // The clock text was copied beforehand because Create may reset the controls; it can be put
    // back only once the analyser exists.
    analyser.Create();
    SetAnalyserClockText(clock);
}

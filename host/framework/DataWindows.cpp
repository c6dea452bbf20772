// The data windows of a session (DataWindowSet) behind the frame's
// DataWindows: made when a session opens, gone when it closes, their bars in
// the frame's dock registry so that the View commands and the Float and Dock
// commands find them.
#include "DataWindows.h"

#include <QDockWidget>
#include <QFileDialog>

#include "Analyser.h"
#include "BreakpointsDialog.h"
#include "CommandIds.h"
#include "DataWindowSet.h"
#include "DebugDatabase.h"
#include "DockLayout.h"
#include "MemoryConfigDialog.h"
#include "MemoryWindow.h"
#include "Session.h"
#include "TraceLog.h"
#include "TraceViewer.h"
#include "TracepointEditDialog.h"
#include "AnalyserWindow.h"

namespace {

class SessionDataWindows : public DataWindows {
public:
    explicit SessionDataWindows(DesktopContext& context) : c_(context)
    {
        source_.database = &context.session.Database();
        source_.runInProgress = context.runInProgress;
        source_.whenStopped = [this]() -> std::optional<StoppedProcessor> {
            if (!sessionOpen_)
                return std::nullopt;
            return c_.session.Document().WhenStopped();
        };
    }

    void SessionOpened() override
    {
        sessionOpen_ = true;
        set_ = std::make_unique<DataWindowSet>(
            c_.frame, source_, c_.messages, c_.session.TheAnalyser(), kTraceFileName,
            [this](QWidget* content, int id, Qt::DockWidgetAreas sides) {
                QDockWidget* dock = MakeBar(c_.frame, content, id, sides);
                c_.frame.Docks().Adopt(id, dock);
                return dock;
            });
        QObject::connect(set_.get(), &DataWindowSet::updateAllRequested, &c_.frame,
                         [this] { c_.updateAll(); });
    }
    void SessionClosed() override
    {
        set_.reset();
        sessionOpen_ = false;
    }
    void Refresh() override
    {
        if (set_)
            set_->UpdateAll();
    }

    void ShowAnalyser(const WindowPlacement* p) override { if (set_) set_->ShowAnalyser(p); }
    void ShowLocals(const WindowPlacement* p) override { if (set_) set_->ShowLocals(p); }
    void ShowRegisters(const WindowPlacement* p) override { if (set_) set_->ShowRegisters(p); }
    void ShowTrace(const WindowPlacement* p) override { if (set_) set_->ShowTrace(p); }
    bool ShowWatch(const WindowPlacement* p) override { return set_ && set_->ShowWatch(p); }
    void AddWatch(const std::string& expression, int format) override
    {
        if (set_)
            set_->AddWatch(expression, format);
    }
    std::vector<int> MemoryWindowIds() override { return set_ ? set_->MemoryWindowIds() : std::vector<int>{}; }
    void CreateMemoryWindow(int id, int format, const std::string& address, const WindowPlacement* p) override
    {
        if (set_)
            set_->CreateMemoryWindow(id, format, address, p);
    }

    std::vector<WorkspaceWindow> Windows() override
    {
        std::vector<WorkspaceWindow> windows;
        if (set_)
            set_->AppendWorkspaceWindows(windows);
        return windows;
    }
    void CloseHiddenWindow(const WorkspaceWindow& window) override
    {
        if (set_)
            set_->CloseHiddenWindow(window);
    }
    std::vector<WorkspaceWatchRow> WatchRows() override
    {
        return set_ ? set_->WatchRows() : std::vector<WorkspaceWatchRow>{};
    }
    std::string AnalyserClockText() override { return set_ ? set_->AnalyserClockText() : std::string(); }
    std::string AnalyserStimulationFile() override
    {
        return set_ ? set_->AnalyserStimulationFile() : std::string();
    }
    void SetAnalyserClockText(const std::string& text) override
    {
        if (set_)
            set_->SetAnalyserClockText(text);
    }
    void SetAnalyserStimulationFile(const std::string& path) override
    {
        if (set_)
            set_->SetAnalyserStimulationFile(path);
    }

    std::optional<std::string> ChooseStimulationFile() override
    {
        const QString path = QFileDialog::getOpenFileName(&c_.frame, QStringLiteral("Stimulation file"), QString(),
                                                          QStringLiteral("Stimulation Files (*.%1);;All Files (*)")
                                                              .arg(QString::fromLatin1(kStimulationDefaultExtension)));
        // A cancelled file dialog returns an empty path, which becomes nullopt so that a caller
        // can tell it from a chosen file.
        if (path.isEmpty())
            return std::nullopt;
        return path.toStdString();
    }
    void EditTracepoint() override
    {
        TracepointEditDialog dialog(c_.session.Document(), &c_.frame);
        dialog.exec();
    }
    void ReloadTraceViewer() override
    {
        // Trace() may be null while the set exists, so the pointer is tested before Visible and
        // the reload. A hidden trace window is not reloaded.
        if (set_ && set_->Trace() && set_->Visible(CMD_TRACE))
            set_->Trace()->ReloadTrace();
    }

    void RefreshMemoryWindows() override
    {
        if (set_)
            set_->Memory().RefreshMemoryWindows(nullptr, true);
    }
    bool AnalyserVisible() override { return set_ && set_->Visible(CMD_ANALYSER); }
    void UpdateAnalyserMeasure() override { RenderAnalyser(); }
    void UpdateAnalyserStimulation() override { RenderAnalyser(); }

    bool HandleCommand(int id) override
    {
        // Declining without a session lets DesktopSession::HandleCommand go on with its own
        // handling of the id.
        if (!set_)
            return false;
        switch (id) {
        case CMD_REGISTER: set_->ToggleRegisters(); return true;
        case CMD_WATCH:
        case CMD_WATCH_BUTTON: set_->ToggleWatch(); return true;
        case CMD_LOCALS: set_->ToggleLocals(); return true;
        case CMD_ANALYSER: set_->ToggleAnalyser(); return true;
        case CMD_TRACE: set_->ToggleTrace(); return true;
        case CMD_NEW_MEMORY:
        case CMD_NEW_MEMORY_BUTTON: set_->NewMemoryWindowFromMenu(); return true;
        default: break;
        }
        // The toggles above also work during a run. From here on the three dialog commands are
        // taken without effect while the run thread owns the processor: CMD_BREAKPOINTS returns
        // true and opens nothing, whereas an id that is not handled here returns false and goes
        // back to DesktopSession.
        if (c_.runInProgress())
            return id == CMD_BREAKPOINTS || id == CMD_TRACEPOINT_EDIT || id == CMD_MEMORY_CONFIGURATION;
        switch (id) {
        case CMD_BREAKPOINTS: {
            BreakpointsDialog dialog(c_.session.Document(), c_.codePointDisplay, &c_.frame);
            dialog.exec();
            c_.updateAll();
            return true;
        }
        case CMD_TRACEPOINT_EDIT: EditTracepoint(); return true;
        case CMD_MEMORY_CONFIGURATION: {
            if (c_.session.Document().WhenStopped()) {
                // The dialog receives a function instead of the result of the test above, so it
                // can ask for the stopped processor again while it is open.
                MemoryConfigDialog dialog([this] { return c_.session.Document().WhenStopped(); }, &c_.frame);
                dialog.exec();
            }
            return true;
        }
        default: return false;
        }
    }

    std::optional<CommandState> StateOf(int id) override
    {
        // The ids below get an answer without a session too, a disabled one, which keeps
        // DesktopSession::StateOf from reaching its own cases for them. Only an id that is not
        // listed gives nullopt and is passed on.
        const bool open = set_ != nullptr;
        switch (id) {
        case CMD_REGISTER:
        case CMD_LOCALS:
        case CMD_ANALYSER:
        case CMD_TRACE: return CommandState{open, open && set_->Visible(id)};
        case CMD_WATCH:
        case CMD_WATCH_BUTTON: return CommandState{open, open && set_->Visible(CMD_WATCH)};
        case CMD_NEW_MEMORY:
        case CMD_NEW_MEMORY_BUTTON:
            // Asking for this state has a side effect: hidden memory windows are dropped each time
            // the command states are updated during a session.
            if (open)
                set_->DropHiddenMemoryWindows();
            return CommandState{open, false};
        case CMD_BREAKPOINTS:
        case CMD_TRACEPOINT_EDIT:
        case CMD_MEMORY_CONFIGURATION: return CommandState{open && !c_.runInProgress(), false};
        default: return std::nullopt;
        }
    }

    void QuickWatch(const QString& expression) override
    {
        if (set_ && !c_.runInProgress())
            set_->QuickWatch(expression.toStdString());
    }

private:
    void RenderAnalyser()
    {
        // The analyser bar may not exist although the set does, so both pointers are tested. The
        // measure and stimulation updates both end in this one full render.
        if (set_ && set_->AnalyserBar())
            set_->AnalyserBar()->Render();
    }

    DesktopContext& c_;
    DataSource source_;
    std::unique_ptr<DataWindowSet> set_;
    bool sessionOpen_ = false;
};

}  // namespace

std::unique_ptr<DataWindows> CreateDataWindows(DesktopContext& context)
{
    return std::make_unique<SessionDataWindows>(context);
}

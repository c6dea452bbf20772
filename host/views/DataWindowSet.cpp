#include "views/DataWindowSet.h"

#include <QDockWidget>
#include <QMainWindow>

#include <functional>

#include "app/Analyser.h"
#include "expr/WatchList.h"
#include "views/AnalyserWindow.h"
#include "views/DockLayout.h"
#include "views/LocalsWindow.h"
#include "views/MemoryModel.h"
#include "views/MemoryWindow.h"
#include "views/QuickWatchDialog.h"
#include "views/RegisterWindow.h"
#include "views/TraceViewer.h"
#include "views/ViewIds.h"
#include "views/WatchWindow.h"

namespace {

constexpr Qt::DockWidgetAreas kDebugSides = Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea;

}  // namespace

DataWindowSet::DataWindowSet(QMainWindow& main, const DataSource& source, AppMessages& messages, Analyser& analyser,
                             std::string tracePath, BarMaker makeBar)
    : QObject(&main),
      main_(main),
      makeBar_(std::move(makeBar)),
      source_(source),
      messages_(messages),
      analyser_(analyser),
      tracePath_(std::move(tracePath))
{
    if (!makeBar_)
        makeBar_ = [this](QWidget* content, int id, Qt::DockWidgetAreas sides) {
            return MakeBar(main_, content, id, sides);
        };
    memory_ = std::make_unique<MemoryWindows>(
        source_, messages_,
        [this](MemoryWindow* w) {
            connect(w, &DataWindow::updateAllRequested, this, &DataWindowSet::updateAllRequested);
            connect(w, &MemoryWindow::accessBreaksChanged, this,
                    [this](MemoryWindow* from) { memory_->RefreshMemoryWindows(from, true); });
            Bar(w, w->Number(), false);
        },
        std::function<bool(MemoryWindow*)>());
}

DataWindowSet::~DataWindowSet()
{
    CloseAll();
}

void DataWindowSet::CloseAll()
{
    memory_->DestroyAll();
    for (QWidget* w : std::initializer_list<QWidget*>{watch_, locals_, registers_, trace_, analyserWindow_})
        if (w != nullptr)
            delete BarOf(w);
    watch_ = nullptr;
    locals_ = nullptr;
    registers_ = nullptr;
    trace_ = nullptr;
    analyserWindow_ = nullptr;
    watchList_.reset();
}

void DataWindowSet::ReloadTraceViewer()
{
    if (trace_ != nullptr && Visible(ID_TRACE_BAR))
        trace_->ReloadTrace();
}

void DataWindowSet::RefreshMemoryWindows()
{
    memory_->RefreshMemoryWindows(nullptr, true);
}

bool DataWindowSet::AnalyserVisible()
{
    return Visible(ID_ANALYSER_BAR);
}

void DataWindowSet::UpdateAnalyserMeasure()
{
    if (analyserWindow_ != nullptr)
        analyserWindow_->Render();
}

void DataWindowSet::UpdateAnalyserStimulation()
{
    UpdateAnalyserMeasure();
}

QDockWidget* DataWindowSet::BarOf(QWidget* content) const
{
    return content != nullptr ? qobject_cast<QDockWidget*>(content->parentWidget()) : nullptr;
}

QDockWidget* DataWindowSet::Bar(QWidget* content, int id, bool allSides)
{
    return makeBar_(content, id, allSides ? Qt::AllDockWidgetAreas : kDebugSides);
}

void DataWindowSet::Place(QWidget* content, const WindowPlacement* placement, bool created)
{
    QDockWidget* dock = BarOf(content);
    if (created || placement != nullptr)
        PlaceBar(main_, *dock, placement);
    else
        dock->show();
    content->show();
}

void DataWindowSet::ShowAnalyser(const WindowPlacement* placement)
{
    bool created = analyserWindow_ == nullptr;
    if (!analyser_.Exists())
        analyser_.Create();
    if (created) {
        analyserWindow_ = new AnalyserWindow(analyser_, source_);
        QDockWidget* bar = Bar(analyserWindow_, ID_ANALYSER_BAR, true);
        // However the bar is hidden or shown (its own menu, the View
        // command, the frame's toggle), the Analyser knows.
        connect(bar, &QDockWidget::visibilityChanged, this, [this, bar] { analyser_.SetVisible(!bar->isHidden()); });
        connect(analyserWindow_, &AnalyserWindow::traceSwitched, this, [this](bool on) {
            if (trace_ != nullptr)
                trace_->SetTracing(on);
        });
    }
    analyser_.SetVisible(true);
    Place(analyserWindow_, placement, created);
    analyserWindow_->Refresh();
}

void DataWindowSet::ShowLocals(const WindowPlacement* placement)
{
    bool created = locals_ == nullptr;
    if (created) {
        locals_ = new LocalsWindow(source_);
        connect(locals_, &DataWindow::updateAllRequested, this, &DataWindowSet::updateAllRequested);
        Bar(locals_, ID_LOCALS_BAR, false);
    }
    Place(locals_, placement, created);
    if (placement != nullptr)
        locals_->SetFirstColumnWidth(placement->additionalData);
}

void DataWindowSet::ShowRegisters(const WindowPlacement* placement)
{
    bool created = registers_ == nullptr;
    if (created) {
        registers_ = new RegisterWindow(source_);
        connect(registers_, &DataWindow::updateAllRequested, this, &DataWindowSet::updateAllRequested);
        Bar(registers_, ID_REGISTER_BAR, false);
    }
    Place(registers_, placement, created);
}

void DataWindowSet::ShowTrace(const WindowPlacement* placement)
{
    bool created = trace_ == nullptr;
    if (created) {
        trace_ = new TraceViewer(source_, tracePath_);
        Bar(trace_, ID_TRACE_BAR, false);
        trace_->SetTracing(analyser_.TraceEnabled());
    }
    Place(trace_, placement, created);
    // Filled as it opens, not left blank until the first Reload.
    if (created)
        trace_->ReloadTrace();
}

bool DataWindowSet::ShowWatch(const WindowPlacement* placement)
{
    bool created = watch_ == nullptr;
    if (created) {
        watchList_ = std::make_unique<WatchList>(*source_.database, true);
        watch_ = new WatchWindow(*watchList_, source_);
        connect(watch_, &DataWindow::updateAllRequested, this, &DataWindowSet::updateAllRequested);
        Bar(watch_, ID_WATCH_BAR, false);
    }
    Place(watch_, placement, created);
    if (placement != nullptr)
        watch_->SetFirstColumnWidth(placement->additionalData);
    return created;
}

void DataWindowSet::AddWatch(const std::string& expression, int format)
{
    if (watchList_ == nullptr)
        return;
    if (const std::optional<StoppedProcessor> processor = source_.WhenStopped())
        watchList_->AddWatchRow(*processor, expression, false, nullptr, nullptr, format);
}

std::vector<int> DataWindowSet::MemoryWindowIds() const
{
    return memory_->Ids();
}

void DataWindowSet::CreateMemoryWindow(int id, int format, const std::string& addressText,
                                       const WindowPlacement* placement)
{
    MemoryWindow* w = memory_->Create(id, format, addressText);
    if (w != nullptr)
        Place(w, placement, true);
}

void DataWindowSet::NewMemoryWindowFromMenu()
{
    MemoryWindow* w = memory_->CreateFromMenu();
    if (w != nullptr)
        Place(w, nullptr, true);
}

void DataWindowSet::Toggle(QWidget* content, void (DataWindowSet::*show)(const WindowPlacement*))
{
    if (content == nullptr) {
        (this->*show)(nullptr);
        return;
    }
    QDockWidget* dock = BarOf(content);
    dock->setVisible(dock->isHidden());
}

void DataWindowSet::ToggleRegisters()
{
    Toggle(registers_, &DataWindowSet::ShowRegisters);
}
void DataWindowSet::ToggleLocals()
{
    Toggle(locals_, &DataWindowSet::ShowLocals);
}
void DataWindowSet::ToggleTrace()
{
    Toggle(trace_, &DataWindowSet::ShowTrace);
}
void DataWindowSet::ToggleAnalyser()
{
    Toggle(analyserWindow_, &DataWindowSet::ShowAnalyser);
    analyser_.SetVisible(Visible(ID_ANALYSER_BAR));
}
void DataWindowSet::ToggleWatch()
{
    if (watch_ == nullptr)
        ShowWatch(nullptr);
    else
        BarOf(watch_)->setVisible(BarOf(watch_)->isHidden());
}

bool DataWindowSet::Visible(int barId) const
{
    QWidget* content = nullptr;
    switch (barId) {
    case ID_REGISTER_BAR: content = registers_; break;
    case ID_WATCH_BAR: content = watch_; break;
    case ID_LOCALS_BAR: content = locals_; break;
    case ID_TRACE_BAR: content = trace_; break;
    case ID_ANALYSER_BAR: content = analyserWindow_; break;
    default: return false;
    }
    return content != nullptr && !BarOf(content)->isHidden();
}

void DataWindowSet::QuickWatch(const std::string& expression)
{
    const std::optional<StoppedProcessor> processor = source_.WhenStopped();
    if (!processor)
        return;
    QuickWatchDialog dialog(
        source_, *processor, expression,
        [this]() -> WatchList* {
            if (watch_ == nullptr)
                ShowWatch(nullptr);  // made, floated and shown
            return watchList_.get();
        },
        &main_);
    quickWatch_ = &dialog;
    dialog.exec();
    quickWatch_ = nullptr;
}

void DataWindowSet::DropHiddenMemoryWindows()
{
    memory_->RefreshMemoryWindows(nullptr, true);
}

void DataWindowSet::UpdateAll()
{
    memory_->RefreshMemoryWindows(nullptr, false);
    for (DataWindow* w : std::initializer_list<DataWindow*>{watch_, locals_, registers_})
        if (w != nullptr)
            w->Refresh();
    if (quickWatch_ != nullptr)
        quickWatch_->Refresh();
    if (analyserWindow_ != nullptr && Visible(ID_ANALYSER_BAR))
        analyserWindow_->Refresh();
}

void DataWindowSet::AppendWorkspaceWindows(std::vector<WorkspaceWindow>& windows) const
{
    auto add = [&](QWidget* content, WorkspaceWindowKind kind) {
        if (content == nullptr)
            return;
        QDockWidget* dock = BarOf(content);
        WorkspaceWindow w;
        w.kind = kind;
        w.visible = !dock->isHidden();
        w.id = BarIdOf(*dock);
        w.bar = BarSizesOf(main_, *dock);
        windows.push_back(w);
    };
    add(watch_, WorkspaceWindowKind::Watch);
    if (watch_ != nullptr)
        windows.back().firstColumnWidth = watch_->FirstColumnWidth();
    add(locals_, WorkspaceWindowKind::Locals);
    if (locals_ != nullptr)
        windows.back().firstColumnWidth = locals_->FirstColumnWidth();
    add(registers_, WorkspaceWindowKind::Registers);
    add(analyserWindow_, WorkspaceWindowKind::Analyser);
    add(trace_, WorkspaceWindowKind::Trace);
    for (MemoryWindow* m : memory_->List()) {
        add(m, WorkspaceWindowKind::Memory);
        windows.back().memoryFormat = m->Model().Format();
        windows.back().addressText = m->AddressText();
    }
}

void DataWindowSet::CloseHiddenWindow(const WorkspaceWindow& window)
{
    // The trace window is destroyed; the others stay made but closed (and a
    // closed memory window goes at the next refresh).
    if (window.kind == WorkspaceWindowKind::Trace && trace_ != nullptr) {
        delete BarOf(trace_);
        trace_ = nullptr;
    }
}

std::vector<WorkspaceWatchRow> DataWindowSet::WatchRows() const
{
    std::vector<WorkspaceWatchRow> rows;
    if (watchList_ == nullptr)
        return rows;
    for (int r = 0; r + 1 < watchList_->RowCount(); ++r) {
        const WatchRow* row = watchList_->Row(r);
        if (row->level != 0)
            continue;
        rows.push_back({row->label, row->format});
    }
    return rows;
}

std::string DataWindowSet::AnalyserClockText() const
{
    return analyser_.Controls().clockText;
}

std::string DataWindowSet::AnalyserStimulationFile() const
{
    return analyser_.Controls().stimulationPath;
}

void DataWindowSet::SetAnalyserClockText(const std::string& text)
{
    if (analyserWindow_ != nullptr)
        analyserWindow_->SetClockText(QString::fromStdString(text));
}

void DataWindowSet::SetAnalyserStimulationFile(const std::string& path)
{
    if (analyserWindow_ != nullptr)
        analyserWindow_->SetStimulationPath(QString::fromStdString(path));
}

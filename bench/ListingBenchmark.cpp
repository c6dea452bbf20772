// Building the listings of a 5,000-line module, and the refresh of the
// debugger window after a stop with the listing, call stack and project
// windows open.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "debuginfo/DebugDatabase.h"
#include "framework/DesktopSession.h"
#include "framework/MainFrame.h"
#include "tests/views/StoppedSource.h"
#include "views/ListingRows.h"
#include "views/ListingView.h"

namespace {

class Quiet : public AppMessages {
public:
    BoxAnswer ShowMessage(const std::string&, const std::string&, BoxIcon, BoxButtons) override
    {
        return BoxAnswer::Ok;
    }
};

// A module of 5,000 lines: every other line has code, two bytes each, in 50
// procedures; comments open and close along the way.
struct LargeModule {
    Quiet quiet;
    ProcessorBinding binding{quiet};
    DebugDatabase db;
    ModuleInfo* module = nullptr;
    std::vector<std::string> lines;

    LargeModule()
    {
        if (!binding.LoadProcessorLibrary(PLUGIN_PATH))
            std::abort();
        db.SetProcessor(binding.Processor());
        module = db.AddModule("large", "");
        uint32_t address = 0x1000;
        for (int n = 1; n <= 5000; ++n) {
            if (n % 100 == 1)
                lines.push_back("/* procedure " + std::to_string(n / 100) + " */");
            else if (n % 2 == 0) {
                lines.push_back("    value = value + " + std::to_string(n) + ";  // step");
                db.AddLineRecord(address, uint32_t(n), module->index);
                address += 2;
            } else {
                lines.push_back("");
            }
            if (n % 100 == 0) {
                db.AddProcedure(module, "proc" + std::to_string(n / 100), address - 100, address - 1, nullptr);
            }
        }
    }
};

LargeModule& Large()
{
    static LargeModule large;
    return large;
}

void BM_BuildHllListing5000(benchmark::State& state)
{
    LargeModule& m = Large();
    ListingRows rows;
    for (auto _ : state) {
        rows.BuildSourceRows(m.lines, *m.module);
        benchmark::DoNotOptimize(rows.Count());
    }
}
BENCHMARK(BM_BuildHllListing5000)->Unit(benchmark::kMillisecond);

void BM_BuildMixListing5000(benchmark::State& state)
{
    LargeModule& m = Large();
    ListingRows rows;
    for (auto _ : state) {
        rows.BuildMixedRows(m.lines, *m.module, *m.binding.Processor(), m.db);
        benchmark::DoNotOptimize(rows.Count());
    }
    state.counters["rows"] = rows.Count();
}
BENCHMARK(BM_BuildMixListing5000)->Unit(benchmark::kMillisecond);

// What a listing asks of its session, for a view without one.
class BenchHost : public ListingHost {
public:
    explicit BenchHost(LargeModule& m) : m_(m), runs_(m.binding.Processor()) {}
    CVARNODoc* Document() override { return nullptr; }
    DebugDatabase& Database() override { return m_.db; }
    std::optional<StoppedProcessor> WhenStopped() override { return runs_.WhenStopped(); }
    bool RunInProgress() override { return false; }
    CodePointCommands* CodePoints() override { return nullptr; }
    void Command(int) override {}
    void Message(const QString&) override {}
    void QuickWatch(const QString&) override {}
    void CodePointsChanged() override {}

private:
    LargeModule& m_;
    WindowlessRuns runs_;
};

// The listing view itself: the source file read, the rows built, the model
// reset and the marks taken, for HLL and then MIX, as a mode switch does.
void BM_ListingViewHllAndMix5000(benchmark::State& state)
{
    LargeModule& m = Large();
    QTemporaryDir dir;
    const QString path = dir.filePath("large.c");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    for (const std::string& line : m.lines)
        file.write((line + "\n").c_str());
    file.close();
    m.module->sourcePath = path.toStdString();
    BenchHost host(m);
    CVARNOView view(host);
    view.resize(800, 600);
    view.show();
    view.LoadModule(m.module);
    for (auto _ : state) {
        view.Update(0x0C000002);
        view.Update(0x0C000004);
        benchmark::DoNotOptimize(view.Rows().Count());
    }
}
BENCHMARK(BM_ListingViewHllAndMix5000)->Unit(benchmark::kMillisecond);

// The whole refresh after a stop: the session's UpdateAll (marks of every
// listing, call stack, PC pane, data windows) and the repaint it causes.
void BM_RefreshAfterStop(benchmark::State& state)
{
    QTemporaryDir dir;
    for (const char* name : {"blink.omf", "blink.c"})
        QFile::copy(QStringLiteral(EXAMPLES_DIR "/") + name, dir.filePath(name));
    SetSettingsFilePath(dir.filePath("zemo.ini").toStdString());
    PutProfileInForce(SettingsFilePath());
    SetMessageBoxHook([](const std::string&, const std::string&) { return BoxAnswer::Ok; });
    CMainFrame frame;
    DesktopSession session(frame);
    session.TheSession().Binding().LoadProcessorLibrary(PLUGIN_PATH);
    frame.resize(1280, 900);
    frame.show();
    if (!session.OpenDocument(dir.filePath("blink.omf")))
        std::abort();
    session.HandleCommand(183);  // the call stack is open already; make sure it is shown
    session.HandleCommand(183);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        session.UpdateAll();
        frame.repaint();
        for (QWidget* w : frame.findChildren<QWidget*>())
            if (w->isVisible() && w->inherits("QAbstractScrollArea"))
                static_cast<QWidget*>(w->findChild<QWidget*>("qt_scrollarea_viewport"))->repaint();
    }
    session.CloseDocument();
    SetMessageBoxHook({});
}
BENCHMARK(BM_RefreshAfterStop)->Unit(benchmark::kMillisecond);

}  // namespace

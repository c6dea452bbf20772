#include "app/SessionDocument.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/CodePointCommands.h"
#include "app/ProcessorBinding.h"
#include "app/ProfileFile.h"
#include "common/PlainText.h"
#include "debuginfo/CdbReader.h"
#include "debuginfo/DebugDatabase.h"
#include "debuginfo/FileImage.h"
#include "debuginfo/HexLoader.h"

namespace {

bool Readable(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// In the reader's own unit, so that its source-newer test compares like with like.
int64_t ModificationTime(const std::string& path)
{
    int64_t time = 0;
    return FileModificationTime(path, time) ? time : 0;
}

// SDCC's debug file beside the program replaces what the program file
// itself told about modules, symbols and lines; a stale or unreadable one
// leaves the program as it was read, with one message.
void UseSdccDebugFile(const SdccDebugFile& sdcc, DebugDatabase& database, SessionFrame& frame)
{
    if (sdcc.program) {
        database.ClearProgramInformation();
        database.SetProjectAnnouncer(frame.Project());
        ApplyCdb(database, *sdcc.program, sdcc.framePointer, sdcc.externalFramePointer);
    }
    if (!sdcc.message.empty())
        frame.Messages().ShowMessage(sdcc.message, "zemo", BoxIcon::Exclamation);
}

}  // namespace

CVARNODoc::CVARNODoc(SessionPaths& paths, ProcessorBinding& binding, DebugDatabase& database, SessionFrame& frame)
    : breakRules(database, events_), paths_(paths), binding_(binding), database_(database), frame_(frame)
{
}

bool CVARNODoc::HasProcessor() const
{
    return binding_.Processor() != nullptr;
}

bool CVARNODoc::Open(const std::string& path)
{
    if (!Readable(path)) {
        frame_.Messages().ShowMessage("Cannot open the file \"" + path + "\".", "zemo", BoxIcon::Error);
        return false;
    }
    const size_t marker = HexMarkerIndex(path);
    const bool ok = marker != std::string::npos ? OpenHexSession(path, marker) : OpenObjectSession(path);
    if (!ok)
        return Fail();
    open_ = true;
    return true;
}

// A failed open leaves no session behind: the database is empty again, so a
// hex file opened next is not refused, and the settings file is in force.
bool CVARNODoc::Fail()
{
    database_.ClearDatabase();
    database_.objectLoaded = false;
    PutProfileInForce(SettingsFilePath());
    ResetFields();
    return false;
}

std::optional<StoppedProcessor> CVARNODoc::BindProcessorFromWorkspace()
{
    if (binding_.IsBound())
        return WhenStopped();
    // A workspace names a library that would be loaded into the program: it
    // is bound only when the user listed it in the settings file; anything
    // else is asked as if the workspace named none.
    const std::string library = GetProfileString("Project", "PROCDLL", "");
    if (library.empty() || !IsListedProcessor(library))
        frame_.SelectProcessor(library);
    else
        binding_.LoadProcessorLibrary(library);
    return binding_.IsBound() ? WhenStopped() : std::nullopt;
}

void CVARNODoc::InitProcessor(const StoppedProcessor& processor)
{
    frame_.LoadSessionMenu();
    processor->Init(frame_.OwnerHandle(), binding_.Language());
    // Each session starts with the stop on, whatever the last one set.
    SetStackOverflowStop(stackOverflowStop_);
}

bool CVARNODoc::OpenHexSession(const std::string& path, size_t marker)
{
    if (database_.objectLoaded) {
        frame_.Messages().ShowMessage(kHexAfterObjectText, "zemo", BoxIcon::Exclamation);
        return false;
    }
    paths_.workspace = path.substr(0, marker) + ".wsp";
    std::optional<StoppedProcessor> processor;
    {
        // A hex session reads its processor from its workspace but leaves the
        // file that was in force.
        ScopedProfileSelection workspace(paths_.workspace);
        processor = BindProcessorFromWorkspace();
        if (!processor)
            return false;
    }
    InitProcessor(*processor);
    if (LoadFileFn loadFile = binding_.LoadFile(); loadFile && loadFile(path.c_str()) != 0) {
        documentPath_ = path;
        return true;
    }
    std::string loaded = path;
    HexLoader loader(**processor, frame_.LoaderMessageSink(), frame_.Progress());
    if (!loader.LoadHexFile(loaded)) {
        if (loaded.empty())
            frame_.Messages().ShowMessage("Cannot open the hex file \"" + path + "\".", "zemo", BoxIcon::Error);
        return false;
    }
    paths_.hexFile = path;
    frame_.SetProgressBar(0);
    hexLoaded = true;
    // Named after the file, as an object file's root is.
    frame_.SetProjectName(BaseName(path));
    UseSdccDebugFile(FindSdccDebugFile(path), database_, frame_);
    if (database_.ModuleCount() > 0)
        frame_.ListModules();
    FinishOpen(path, *processor);
    return true;
}

bool CVARNODoc::OpenObjectSession(const std::string& path)
{
    if (IsWorkspacePath(path)) {
        paths_.workspace = path;
        PutProfileInForce(path);
        paths_.objectFile = GetProfileString("Project", "Name", "");
        std::string source = GetProfileString("Project", "SourcePath", "");
        if (!source.empty() && source.back() != '/' && source.back() != '\\')
            source += '/';
        database_.sourcePathPrefix = source;
    } else {
        paths_.objectFile = path;
        if (paths_.workspace.empty())
            paths_.workspace = WorkspaceAtLastDot(path);
    }

    // The workspace stays in force until the session closes.
    PutProfileInForce(paths_.workspace);
    const std::optional<StoppedProcessor> processor = BindProcessorFromWorkspace();
    if (!processor)
        return false;

    if (std::string hex = GetProfileString("Project", "Hexfile", ""); !hex.empty())
        paths_.hexFile = hex;
    if (!paths_.hexFile.empty()) {
        if (LoadFileFn loadFile = binding_.LoadFile(); loadFile && loadFile(paths_.hexFile.c_str()) != 0) {
            documentPath_ = path;
            return true;
        }
        std::string loaded = paths_.hexFile;
        HexLoader loader(**processor, frame_.LoaderMessageSink(), frame_.Progress());
        if (!loader.LoadHexFile(loaded)) {
            if (loaded.empty())
                frame_.Messages().ShowMessage("Cannot open the hex file \"" + paths_.hexFile + "\".", "zemo",
                                              BoxIcon::Error);
            paths_.unopenedHexFile = paths_.hexFile;
            paths_.hexFile.clear();
        }
    }
    frame_.SetProgressBar(0);
    frame_.SetProjectName(BaseName(path));
    InitProcessor(*processor);

    if (!paths_.objectFile.empty()) {
        database_.absoluteFileTime = ModificationTime(paths_.objectFile);
        if (LoadFileFn loadFile = binding_.LoadFile(); loadFile && loadFile(paths_.objectFile.c_str()) != 0) {
            documentPath_ = path;
            return true;
        }
        const SdccDebugFile sdcc = FindSdccDebugFile(paths_.objectFile);
        database_.SetProcessor(processor->Get());
        database_.SetProjectAnnouncer(sdcc.program ? nullptr : frame_.Project());
        database_.SetMessages(frame_.LoaderMessageSink());
        const int read = database_.ReadAbsoluteFile(paths_.objectFile, frame_.Progress());
        if (read == -1) {
            // A workspace may name a program that has been moved or deleted.
            frame_.Messages().ShowMessage("Cannot open the program file \"" + paths_.objectFile + "\".", "zemo",
                                          BoxIcon::Error);
            return false;
        }
        if (read != 1 || !HasProgramModule()) {
            frame_.Messages().ShowMessage(kNoObjectInformationText, "zemo", BoxIcon::Exclamation);
            return false;
        }
        database_.objectLoaded = true;
        UseSdccDebugFile(sdcc, database_, frame_);
        frame_.ListModules();
    } else if (!paths_.hexFile.empty()) {
        UseSdccDebugFile(FindSdccDebugFile(paths_.hexFile), database_, frame_);
        if (database_.ModuleCount() > 0)
            frame_.ListModules();
    }
    FinishOpen(path, *processor);
    return true;
}

// The reader always starts with its own "LIBRARY" module; a file that adds
// no module of its own holds no object information.
bool CVARNODoc::HasProgramModule() const
{
    for (int i = 0; i < database_.ModuleCount(); ++i)
        if (database_.ModuleAt(i)->name != "LIBRARY")
            return true;
    return false;
}

void CVARNODoc::FinishOpen(const std::string& path, const StoppedProcessor& processor)
{
    frame_.SessionStarted();
    if (workspace_)
        workspace_->Restore(paths_.workspace);
    if (hexLoaded && database_.ModuleCount() == 0)
        frame_.HideProject();
    frame_.SetProgressBar(0);
    frame_.SetProcessorPane(processor->GetName());
    documentPath_ = path;
    frame_.AddRecentFile(path);
    OpenFirstListing(processor);
}

void CVARNODoc::OpenFirstListing(const StoppedProcessor& p)
{
    if (database_.HasLineInformation()) {
        chosenMode = VM_HLL;
        ProcedureInfo* main = database_.ProcedureByName("MAIN");
        if (!main)
            main = database_.ProcedureByName("main");
        ShowLocation(main ? main->start : p->GetStartAddress(), false);
        return;
    }
    if (database_.ModuleCount() > 0) {
        int64_t start = database_.ModuleStartAddress(0);
        if (start == -1 && database_.ModuleCount() > 1)
            start = database_.ModuleStartAddress(1);
        if (start != -1) {
            ShowLocation(uint32_t(start), false);
            return;
        }
    }
    ShowLocation(p->GetStartAddress(), true);
}

bool CVARNODoc::ShowLocation(uint32_t address, bool select, bool mark)
{
    currentLocation = address;
    ModuleInfo* module = database_.ModuleForAddress(address);
    ProcedureInfo* range = module ? database_.ProcedureForAddress(address, module) : nullptr;
    if (!module || (range && range->name == "CONST"))
        return frame_.ShowInUnknownView(address, select, mark && !select);
    return frame_.ShowInModuleView(module, address, select, mark && !select);
}

void CVARNODoc::SetViewMode(int mode)
{
    chosenMode = mode;
    frame_.SetActiveViewMode(mode);
}

CVARNODoc::CommandState CVARNODoc::ViewModeState(int mode, bool running) const
{
    if (running)
        return {false, false};
    const int active = frame_.ActiveViewMode();
    ModuleInfo* module = frame_.ActiveViewModule();
    const bool lines = module && database_.ModuleHasLines(module->index);
    if (mode == VM_ASM)
        return {true, !(active != VM_ASM && lines)};
    return {lines, lines && active == mode};
}

bool CVARNODoc::Save()
{
    if (!open_ || !workspace_)
        return false;
    const std::string target = WorkspaceAtFirstDot(documentPath_);
    ScopedProfileSelection selection(target);
    return workspace_->Store(target);
}

void CVARNODoc::Close()
{
    if (!open_)
        return;
    if (!database_.objectLoaded && !hexLoaded && paths_.hexFile.empty()) {
        open_ = false;
        ResetFields();
        return;
    }
    if (stopRun_)
        stopRun_(stopContext_);
    // The run has ended, so the processor is stopped from here on.
    const std::optional<StoppedProcessor> stopped = WhenStopped();
    CProcessor* p = stopped ? stopped->Get() : nullptr;
    if (p && !hexLoaded)
        p->Init(0, binding_.Language());
    {
        ScopedProfileSelection selection(paths_.workspace);
        if (workspace_)
            workspace_->Store(paths_.workspace);
    }
    PutProfileInForce(SettingsFilePath());
    if (database_.objectLoaded)
        paths_.hexFile.clear();
    database_.ClearDatabase();
    database_.objectLoaded = false;
    if (p)
        p->Reset();
    frame_.SetPcPane("");
    frame_.ClearProject();
    frame_.SessionEnded();

    // Every listed code point goes, each in its own space, so no access
    // break stays behind for the next session.
    tracepoint = Tracepoint{};
    if (p) {
        ClearListedCodePoints(*p);
        p->SetMeasurePoint(nullptr);
    }
    paths_.workspace.clear();
    open_ = false;
    ResetFields();
}

void CVARNODoc::ResetFields()
{
    paths_.unopenedHexFile.clear();
    hexLoaded = false;
    newViewMode = VM_HLL;
    chosenMode = VM_ASM;
    tracepoint = Tracepoint{};
    stimulationPoint = StimulationPoint{};
    measurePoint = MeasurePoint{};
    breakRules.ClearAll();
    stackOverflowStop_ = true;
    documentPath_.clear();
}

bool CVARNODoc::SetStackOverflowStop(bool on)
{
    const SetStackOverflowStopFn set = binding_.SetStackOverflowStop();
    if (!set)
        return false;
    stackOverflowStop_ = on;
    EditProcessor([set, on](CProcessor&) { set(on ? 1 : 0); });
    return true;
}

ProcessorEdit MeasurePoint::PlaceInProcessor(bool measure, bool resetStatistics)
{
    return [point = this, address = address, measure, resetStatistics](CProcessor& p) {
        p.SetMeasurePoint(nullptr);
        point->statistics.address = int32_t(address);
        if (resetStatistics)
            point->ResetStatistics();
        if (measure)
            p.SetMeasurePoint(&point->statistics);
    };
}

void CVARNODoc::SetCommandBoxText(const std::string& text)
{
    frame_.SetCommandBoxText(text);
    if (!text.empty())
        events_.Publish(SessionEventKind::Message, text);
}

bool CVARNODoc::EditProcessor(const ProcessorEdit& edit)
{
    CProcessor* p = binding_.Processor();
    if (!p)
        return false;
    if (editor_)
        return editor_(*p, edit);
    edit(*p);
    return true;
}

std::optional<StoppedProcessor> CVARNODoc::WhenStopped() const
{
    CProcessor* p = binding_.Processor();
    if (!p || (runHoldsProcessor_ && runHoldsProcessor_()))
        return std::nullopt;
    return StoppedProcessor(p);
}

#include "app/Workspace.h"

#include "app/CodePointCommands.h"
#include "app/ProfileFile.h"
#include "app/SessionDocument.h"
#include "common/PlainText.h"
#include "debuginfo/DebugDatabase.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <map>
#include <set>

namespace {

constexpr const char* kProject = "Project";
constexpr const char* kSummary = "CtrlBars-Summary";
constexpr const char* kBarPrefix = "CtrlBars-Bar";
constexpr const char* kStackOverflowStopKey = "StackOverflowStop";
constexpr const char* kSourceFolderKey = "SourceFolder";

// A plug-in that never ends its list must not hang the store.
constexpr int kMaxListed = 1 << 20;

std::string Format(const char* format, auto... values)
{
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string Numbered(const char* name, int n)
{
    return Format("%s%d", name, n);
}

bool Put(const std::string& section, const std::string& key, const std::string& value)
{
    return WriteProfileString(section, key.c_str(), value.c_str());
}

// Reads as the profile functions hand values out, from a document loaded once.
std::string Read(const ProfileDocument& file, const std::string& section, const std::string& key)
{
    auto stored = file.Find(section, key);
    return stored ? ProfileValueText(*stored) : std::string();
}

int ReadInt(const ProfileDocument& file, const std::string& section, const std::string& key, int defaultValue)
{
    const std::string text = Read(file, section, key);
    return text.empty() ? defaultValue : ProfileValueInt(text);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A decimal with an optional sign; false when there is none or it does not
// fit an int.
bool ReadDecimal(const std::string& text, size_t& at, int& value)
{
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    long long v = 0;
    const size_t first = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        v = v * 10 + (text[at] - '0');
        if (v > INT_MAX)
            return false;
    }
    if (at == first)
        return false;
    value = int(negative ? -v : v);
    return true;
}

// "left,top,right,bottom". A text that is not four numbers, or a rectangle
// without area, would put the main window where nobody can reach it.
std::optional<ScreenRect> ParseRect(const std::string& text)
{
    int v[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            while (at < text.size() && IsBlank(text[at]))
                ++at;
            if (at >= text.size() || text[at] != ',')
                return std::nullopt;
            ++at;
        }
        if (!ReadDecimal(text, at, v[i]))
            return std::nullopt;
    }
    if (v[2] <= v[0] || v[3] <= v[1])
        return std::nullopt;
    return ScreenRect{v[0], v[1], v[2], v[3]};
}

// The number k of a name formed with prefix + "%d", any case; -1 otherwise.
int NumberAfter(const std::string& name, const std::string& prefix)
{
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9)
        return -1;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return -1;
    const std::string digits = name.substr(prefix.size());
    if (digits.size() > 1 && digits[0] == '0')
        return -1;  // "%d" never writes a leading zero
    int k = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        k = k * 10 + (c - '0');
    }
    return k;
}

// The numbered sections or keys that exist, k below count, in the order of k.
// A number that comes twice keeps the name that comes first.
template <typename Names>
std::vector<std::pair<int, std::string>> Numbers(const Names& names, const std::string& prefix, int count)
{
    std::vector<std::pair<int, std::string>> found;
    for (const std::string& name : names) {
        const int k = NumberAfter(name, prefix);
        if (k >= 0 && k < count)
            found.emplace_back(k, name);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    found.erase(
        std::unique(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        found.end());
    return found;
}

char MemoryFormatLetter(int display)
{
    switch (display) {
    case 2:
    case 8: return 's';
    case 4:
    case 16: return 'l';
    case 32: return 'a';
    default: return 'b';
    }
}

bool Sizeable(const WorkspaceWindow& w)
{
    switch (w.kind) {
    case WorkspaceWindowKind::Analyser: return false;
    case WorkspaceWindowKind::Plugin: return w.pluginKind == 2;
    default: return true;
    }
}

std::string WindowCommand(const WorkspaceWindow& w)
{
    switch (w.kind) {
    case WorkspaceWindowKind::Plugin: return Format("w.x.0x%X", unsigned(w.id));
    case WorkspaceWindowKind::Project: return "w.b";
    case WorkspaceWindowKind::Watch: return "w.w";
    case WorkspaceWindowKind::Locals: return "w.l";
    case WorkspaceWindowKind::CallStack: return "w.s";
    case WorkspaceWindowKind::Registers: return "w.r";
    case WorkspaceWindowKind::Analyser: return "w.a";
    case WorkspaceWindowKind::Trace: return "w.t";
    case WorkspaceWindowKind::Memory:
        return std::string("w.m.") + MemoryFormatLetter(w.memoryFormat) + " " + w.addressText + " ";
    }
    return {};
}

// The kind letter of a listed entry, from its breakpoint bits alone, so a
// breakpoint that shares its address with the measure or stimulation point
// is kept; 0 for entries that are no breakpoint or are disabled.
char BreakpointKind(int32_t flags)
{
    if (flags & CPF_DISABLED)
        return 0;
    switch (flags & (CPF_READ | CPF_WRITE)) {
    case CPF_READ: return 'r';
    case CPF_WRITE: return 'w';
    case CPF_READ | CPF_WRITE: return 'b';
    default: return (flags & CPF_BREAK) ? 'p' : 0;
    }
}

}  // namespace

// --- Dock state ---

void RepairDockState(DockState& state)
{
    for (const DockBarState& bar : state.bars) {
        if (bar.dockSide)
            continue;
        const long long placeholder = (long long)bar.barId + kHiddenBarPlaceholder;
        for (DockBarState& side : state.bars)
            if (side.dockSide && side.barId != bar.mruDockId)
                for (int& id : side.bars)
                    if (id == placeholder)
                        id = 0;
    }
    for (DockBarState& side : state.bars) {
        for (size_t i = 0; i < side.bars.size(); ++i)
            if (side.bars[i] != 0 &&
                std::find(side.bars.begin(), side.bars.begin() + long(i), side.bars[i]) != side.bars.begin() + long(i))
                side.bars[i] = 0;
        while (!side.bars.empty() && side.bars.back() == 0)
            side.bars.pop_back();
    }
}

void WriteDockState(const DockState& state, const ProfilePut& put)
{
    put(kSummary, "Bars", std::to_string(state.bars.size()));
    if (!state.frameState.empty())
        put(kSummary, "FrameState", state.frameState);
    for (size_t k = 0; k < state.bars.size(); ++k) {
        const DockBarState& b = state.bars[k];
        const std::string section = Numbered(kBarPrefix, int(k));
        auto number = [&](const char* key, int value) { put(section, key, std::to_string(value)); };
        number("BarID", b.barId);
        number("Visible", b.visible);
        number("Horz", b.horizontal);
        number("Floating", b.floating);
        number("DockSide", b.dockSide);
        number("MRUDockID", b.mruDockId);
        number("MRUDockLeftPos", b.mruDockLeft);
        number("MRUDockTopPos", b.mruDockTop);
        number("MRUDockRightPos", b.mruDockRight);
        number("MRUDockBottomPos", b.mruDockBottom);
        number("MRUFloatXPos", b.mruFloatX);
        number("MRUFloatYPos", b.mruFloatY);
        number("XPos", b.xPos);
        number("YPos", b.yPos);
        if (b.dockSide) {
            number("Bars", int(b.bars.size()));
            for (size_t i = 0; i < b.bars.size(); ++i)
                number(Numbered("Bar#", int(i)).c_str(), b.bars[i]);
        }
    }
}

// Only what the file holds is read: a bar count or list length far beyond
// its sections and keys costs nothing.
DockState ReadDockState(const ProfileDocument& file)
{
    DockState state;
    state.frameState = Read(file, kSummary, "FrameState");
    // Bytes that no line of a file can hold mean the record is damaged.
    if (state.frameState.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        state.frameState.clear();
    const int count = ReadInt(file, kSummary, "Bars", 0);
    for (const auto& [k, section] : Numbers(file.SectionNames(), kBarPrefix, count)) {
        DockBarState b;
        b.barId = ReadInt(file, section, "BarID", 0);
        b.visible = ReadInt(file, section, "Visible", 1) != 0;
        b.horizontal = ReadInt(file, section, "Horz", 0) != 0;
        b.floating = ReadInt(file, section, "Floating", 0) != 0;
        b.dockSide = ReadInt(file, section, "DockSide", 0) != 0;
        b.mruDockId = ReadInt(file, section, "MRUDockID", 0);
        b.mruDockLeft = ReadInt(file, section, "MRUDockLeftPos", -1);
        b.mruDockTop = ReadInt(file, section, "MRUDockTopPos", -1);
        b.mruDockRight = ReadInt(file, section, "MRUDockRightPos", -1);
        b.mruDockBottom = ReadInt(file, section, "MRUDockBottomPos", -1);
        b.mruFloatX = ReadInt(file, section, "MRUFloatXPos", -1);
        b.mruFloatY = ReadInt(file, section, "MRUFloatYPos", -1);
        b.xPos = ReadInt(file, section, "XPos", -1);
        b.yPos = ReadInt(file, section, "YPos", -1);
        if (b.dockSide) {
            const auto listed = Numbers(file.KeyNames(section), "Bar#", ReadInt(file, section, "Bars", 0));
            if (!listed.empty()) {
                b.bars.assign(size_t(listed.back().first) + 1, 0);
                for (const auto& [i, key] : listed)
                    b.bars[size_t(i)] = ReadInt(file, section, key, 0);
            }
        }
        state.bars.push_back(std::move(b));
    }
    return state;
}

// --- Workspace ---

Workspace::Workspace(CVARNODoc& document, WorkspaceWindows& windows, WorkspaceCommandSink& commands)
    : document_(document), windows_(windows), commands_(commands)
{
}

WorkspacePlugin Workspace::Plugin() const
{
    if (plugin_)
        return *plugin_;
    const ProcessorBinding& binding = document_.Binding();
    return {document_.WhenStopped(), binding.IsBound() ? binding.LibraryPath() : std::string(),
            binding.LoadWorkspaceFile()};
}

bool Workspace::Store(const std::string& workspacePath)
{
    // The code points are the processor's: while a run holds it no workspace
    // is written, rather than one without them.
    if (document_.RunHoldsProcessor())
        return false;
    const WorkspacePlugin plugin = Plugin();
    // From scratch, so keys of windows that are closed now disappear; the old
    // file is replaced only once the new one is complete.
    ProfileTransaction transaction(workspacePath, true);
    windows_.RecalcLayout();

    const SessionPaths& paths = document_.Paths();
    Put(kProject, "Name", paths.objectFile);
    if (windows_.MainWindowMaximized()) {
        Put(kProject, "MainWnd", "M");
    } else {
        const ScreenRect r = windows_.MainWindowRect();
        Put(kProject, "MainWnd", Format("%d,%d,%d,%d", r.left, r.top, r.right, r.bottom));
    }
    Put(kProject, "SourcePath", document_.Database().sourcePathPrefix);
    // Only when chosen: a workspace without one reads as it did before.
    if (!document_.Database().sourceFolder.empty())
        Put(kProject, kSourceFolderKey, document_.Database().sourceFolder);
    Put(kProject, "Hexfile", paths.hexFile.empty() ? paths.unopenedHexFile : paths.hexFile);
    Put(kProject, "PROCDLL", plugin.libraryPath);

    StoreWindows();
    StoreCodePoints(plugin.processor);

    DockState dock = windows_.SaveDockState();
    RepairDockState(dock);
    WriteDockState(dock, Put);
    return transaction.Commit();
}

void Workspace::StoreWindows()
{
    std::vector<WorkspaceWindow> windows = windows_.Windows();
    std::stable_sort(windows.begin(), windows.end(),
                     [](const WorkspaceWindow& a, const WorkspaceWindow& b) { return a.kind < b.kind; });
    int n = 0;
    for (const WorkspaceWindow& w : windows) {
        if (!w.visible) {
            windows_.CloseHiddenWindow(w);
            continue;
        }
        // The restore stops at the first missing number, so a command that
        // cannot be stored as one line takes none.
        if (!Put(kProject, Numbered("Controlbar", n), WindowCommand(w)))
            continue;
        if (Sizeable(w)) {
            const std::string section = Numbered("Controlbar", n);
            auto number = [&](const char* key, int value) { Put(section, key, std::to_string(value)); };
            number("Bar-ID", w.bar.barId);
            number("FloatSizeX", w.bar.floatSizeX);
            number("FloatSizeY", w.bar.floatSizeY);
            number("HorzDockSizeX", w.bar.horzDockSizeX);
            number("HorzDockSizeY", w.bar.horzDockSizeY);
            number("VertDockSizeX", w.bar.vertDockSizeX);
            number("VertDockSizeY", w.bar.vertDockSizeY);
            number("DockHorz", w.bar.dockHorizontal ? 1 : 0);
            if (w.kind == WorkspaceWindowKind::Watch || w.kind == WorkspaceWindowKind::Locals)
                number("AddData", w.firstColumnWidth);
        }
        if (w.kind == WorkspaceWindowKind::Watch) {
            int k = 0;
            for (const WorkspaceWatchRow& row : windows_.WatchRows()) {
                if (Trim(row.expression).empty())
                    continue;  // would read back as the end of the list
                const char* suffix = row.format == 1 ? " $d" : row.format == 4 ? " $b" : "";
                if (Put("Watches", Numbered("expression", k), row.expression + suffix))
                    ++k;
            }
        }
        if (w.kind == WorkspaceWindowKind::Analyser) {
            Put(kProject, "SimClk", windows_.AnalyserClockText());
            if (document_.stimulationPoint.set)
                Put(kProject, "Stimulationpoint", Format("stm 0x%X", document_.stimulationPoint.address));
            if (const std::string file = windows_.AnalyserStimulationFile(); !file.empty())
                Put(kProject, "Stimulationfile", file);
        }
        ++n;
    }
}

// The conditions, hit counts and log messages as the commands that set
// them, one key each, after the breakpoints they belong to. A session
// without them writes no key.
void Workspace::StoreBreakRules(const std::set<uint32_t>& stored)
{
    int k = 0;
    for (const auto& [address, rule] : document_.breakRules.List()) {
        // Only with its breakpoint (enabled ones are kept): a rule read back
        // would set one of its own.
        if (!stored.count(address))
            continue;
        const std::pair<char, const std::string*> parts[] = {
            {'i', &rule.condition}, {'h', &rule.hitRule}, {'l', &rule.logMessage}};
        for (const auto& [letter, text] : parts)
            if (!text->empty())
                Put(kProject, Numbered("Breakrule", k++), Format("b.%c 0x%X ", letter, address) + *text);
    }
}

void Workspace::StoreCodePoints(const std::optional<StoppedProcessor>& stopped)
{
    if (stopped) {
        CProcessor* processor = stopped->Get();
        int k = 0;
        std::set<uint32_t> codeBreakpoints;
        for (const CodePointEntry& entry : ListedCodePoints(*processor)) {
            const char kind = BreakpointKind(entry.flags);
            if (kind != 0 && entry.space > ' ' && entry.space < 0x7F) {
                Put(kProject, Numbered("Breakpoint", k++),
                    Format("b.s 0x%X %c %c", uint32_t(entry.address), kind, char(entry.space)));
                if (kind == 'p')
                    codeBreakpoints.insert(uint32_t(entry.address));
            }
        }
        StoreBreakRules(codeBreakpoints);

        MemoryRange range{};
        k = 0;
        for (int index = 0; k < kMaxListed;) {
            const int next = processor->GetMemoryRange(&range, index);
            if (next == -1)
                break;
            Put(kProject, Numbered("MemCfg", k++),
                Format("s. %c 0x%8.8X 0x%8.8X", char(range.space), uint32_t(range.first), uint32_t(range.last)));
            index = next;
        }
    }

    const Tracepoint& tp = document_.tracepoint;
    std::vector<std::string> expressions;
    for (const std::string& e : tp.expressions)
        if (!Trim(e).empty())  // "t.a " alone would read back as another command
            expressions.push_back(e);
    if (tp.set && !expressions.empty()) {
        Put(kProject, "Tracepoint", Format("t.s 0x%X", tp.address));
        int k = 0;
        for (const std::string& e : expressions)
            if (Put(kProject, Numbered("TPExpr", k), "t.a " + e))
                ++k;
    }

    const MeasurePoint& mp = document_.measurePoint;
    if (mp.Set())
        Put(kProject, "Measurepoint", Format("m. 0x%X", mp.address));
    // Only a session that turned the stop off says so; the key's absence is
    // the default.
    if (!document_.StackOverflowStop())
        Put(kProject, kStackOverflowStopKey, "0");
}

void Workspace::Restore(const std::string& workspacePath)
{
    const WorkspacePlugin plugin = Plugin();
    ScopedProfileSelection selection(workspacePath);
    ProfileDocument file = ProfileFile(workspacePath).Load();
    document_.Database().sourceFolder = Read(file, kProject, kSourceFolderKey);

    if (Read(file, kProject, "Name").empty() && document_.Paths().hexFile.empty())
        return;
    // A file without the main window's place (written by hand, or cut
    // short) still holds the rest of the setup: the window keeps the
    // place it has.
    const std::string mainWindow = Read(file, kProject, "MainWnd");
    if (mainWindow == "M")
        windows_.ShowMainWindowMaximized();
    else if (std::optional<ScreenRect> rect = ParseRect(mainWindow))
        windows_.PlaceMainWindow(*rect);

    if (plugin.loadWorkspaceFile) {
        plugin.loadWorkspaceFile(workspacePath.c_str());
        file = ProfileFile(workspacePath).Load();  // the plug-in may keep its own keys there
    }

    RestoreWindows(file);
    DockState dock = ReadDockState(file);
    RepairDockState(dock);
    windows_.ApplyDockState(dock);

    auto replay = [&](const char* name) {
        for (int k = 0;; ++k) {
            const std::string command = Read(file, kProject, Numbered(name, k));
            if (command.empty())
                break;
            commands_.Interpret(command, nullptr);
        }
    };
    replay("Breakpoint");
    replay("Breakrule");
    if (!Read(file, kProject, "MemCfg0").empty()) {
        if (plugin.processor)
            (*plugin.processor)->RemoveMemoryRange(-1, 0);
        replay("MemCfg");
    }
    if (const std::string tracepoint = Read(file, kProject, "Tracepoint"); !tracepoint.empty()) {
        commands_.Interpret(tracepoint, nullptr);
        replay("TPExpr");
    }
    if (const std::string measure = Read(file, kProject, "Measurepoint"); !measure.empty())
        commands_.Interpret(measure, nullptr);
    if (Trim(Read(file, kProject, kStackOverflowStopKey)) == "0")
        document_.SetStackOverflowStop(false);

    const std::vector<WorkspaceWindow> windows = windows_.Windows();
    const bool analyserShown = std::any_of(windows.begin(), windows.end(), [](const WorkspaceWindow& w) {
        return w.kind == WorkspaceWindowKind::Analyser && w.visible;
    });
    if (analyserShown) {
        if (const std::string clock = Read(file, kProject, "SimClk"); !clock.empty())
            windows_.SetAnalyserClockText(clock);
        if (const std::string stimulation = Read(file, kProject, "Stimulationfile"); !stimulation.empty())
            windows_.SetAnalyserStimulationFile(stimulation);
        if (const std::string point = Read(file, kProject, "Stimulationpoint"); !point.empty())
            commands_.Interpret(point, nullptr);
    }
}

void Workspace::RestoreWindows(const ProfileDocument& file)
{
    // The dock records by bar id; the first section (lowest k) wins.
    const int barCount = ReadInt(file, kSummary, "Bars", 0);
    std::map<int, std::string> dockRecords;
    for (const auto& [k, section] : Numbers(file.SectionNames(), kBarPrefix, barCount))
        dockRecords.emplace(ReadInt(file, section, "BarID", 0), section);

    for (int n = 0;; ++n) {
        const std::string command = Read(file, kProject, Numbered("Controlbar", n));
        if (command.empty())
            break;
        const std::string section = Numbered("Controlbar", n);
        const int barId = ReadInt(file, section, "Bar-ID", 0);
        const auto record = barId != 0 ? dockRecords.find(barId) : dockRecords.end();
        if (record == dockRecords.end()) {
            commands_.Interpret(command, nullptr);
            continue;
        }
        const std::string& dock = record->second;
        WindowPlacement placement;
        placement.mruDockLeft = ReadInt(file, dock, "MRUDockLeftPos", -1);
        placement.mruDockRight = ReadInt(file, dock, "MRUDockRightPos", -1);
        placement.mruDockTop = ReadInt(file, dock, "MRUDockTopPos", -1);
        placement.mruDockBottom = ReadInt(file, dock, "MRUDockBottomPos", -1);
        placement.mruFloatX = ReadInt(file, dock, "MRUFloatXPos", -1);
        placement.mruFloatY = ReadInt(file, dock, "MRUFloatYPos", -1);
        placement.floatSizeX = ReadInt(file, section, "FloatSizeX", -1);
        placement.floatSizeY = ReadInt(file, section, "FloatSizeY", -1);
        placement.horzDockSizeX = ReadInt(file, section, "HorzDockSizeX", -1);
        placement.horzDockSizeY = ReadInt(file, section, "HorzDockSizeY", -1);
        placement.vertDockSizeX = ReadInt(file, section, "VertDockSizeX", -1);
        placement.vertDockSizeY = ReadInt(file, section, "VertDockSizeY", -1);
        placement.dockHorizontal = ReadInt(file, section, "DockHorz", 0);
        placement.additionalData = ReadInt(file, section, "AddData", -1);
        placement.barId = barId;
        commands_.Interpret(command, &placement);
    }
}

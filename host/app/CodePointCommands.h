// Code points set from the listing views (breakpoints, the tracepoint, the
// measure point, the stimulation point) and the logic of the Breakpoints and
// Tracepoint-Edit dialogs. Breakpoints live only as processor flags; the
// session keeps one record for each single point.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BreakpointRules.h"
#include "common/Processor.h"

class CVARNODoc;

// The current row of the active listing view: its address, its index in the
// view, and whether a code point may be placed on it (an assembler view, or a
// row of code).
struct CodeRow {
    uint32_t address = 0;
    int row = -1;
    bool usable = false;
    // An HLL row's further address ranges of its line (a for statement's
    // increment): a breakpoint on the row goes on each of them too.
    std::vector<uint32_t> alsoAt;
};

// What the commands ask of the windows after a change.
class CodePointDisplay {
public:
    virtual ~CodePointDisplay() = default;
    // Redraws every listing row that shows the address.
    virtual void RedrawAddress(uint32_t address) = 0;
    virtual void RefreshMemoryWindows() = 0;
    // The Analyser window exists and is visible.
    virtual bool AnalyserVisible() = 0;
    virtual void UpdateAnalyserMeasure() = 0;
    virtual void UpdateAnalyserStimulation() = 0;
};

// Flag bits that a breakpoint toggle leaves alone: the single points.
inline constexpr int32_t kSinglePointFlags = CPF_TRACE | CPF_MEASURE | CPF_STIMULATE;

// Gives a code address exactly this flag word and keeps the processor's
// code-point list in step with it: the address is listed while the word
// holds a breakpoint, an access break or the stimulation point, with those
// bits, and not listed otherwise. (SetCodePoint alone leaves the list
// untouched when the word holds the tracepoint or measure bit, and lists an
// empty entry for a word of 0.)
void WriteCodeFlags(CProcessor& processor, uint32_t address, int32_t flags);

// Marks the address as a measurement's start: the processor restarts the
// cycle counter at every breakpoint, enabled or not, while it measures, so a
// breakpoint already there is kept and otherwise a disabled one is set.
void MarkMeasureStart(CProcessor& processor, uint32_t address);

// The processor's listed code points, copied, so that a caller may change the
// list while it walks the copy.
std::vector<CodePointEntry> ListedCodePoints(CProcessor& processor);
// Every listed code point cleared, each in its own space.
void ClearListedCodePoints(CProcessor& processor);

class CodePointCommands {
public:
    CodePointCommands(CVARNODoc& document, CodePointDisplay& display);

    // Toggle Breakpoint: with a usable row, clears the breakpoint there or sets one.
    void ToggleBreakpoint(const std::optional<CodeRow>& current);
    // Set Breakpoint: sets an enabled breakpoint on a usable row.
    void SetBreakpoint(const std::optional<CodeRow>& current);
    // Sets the measurement's start marker on a usable row (MarkMeasureStart).
    void SetMeasureStart(const std::optional<CodeRow>& current);
    // The tracepoint, measure point and stimulation point toggles. Without a
    // current row they show where the point is.
    void ToggleTracepoint(const std::optional<CodeRow>& current);
    void ToggleMeasurePoint(const std::optional<CodeRow>& current);
    void ToggleStimulationPoint(const std::optional<CodeRow>& current);
    // Delete All Breakpoints and Deactivate All Breakpoints.
    void DeleteAll();
    void DeactivateAll();

    struct CommandState {
        bool enabled;
        bool checked;
    };
    CommandState TracepointState() const;
    CommandState MeasurePointState() const;
    CommandState StimulationPointState() const;

private:
    // Applies a change of code points through the session's run guard; the
    // change lists the addresses it touched, which are redrawn when it was
    // applied at once. A change left to the run's worker redraws nothing:
    // the listings show no marks during a run and draw them all at its end.
    bool EditCodePoints(std::function<void(CProcessor&, std::vector<uint32_t>&)> change);

    CVARNODoc& document_;
    CodePointDisplay& display_;
};

// Icons of the Breakpoints dialog's rows (images of bitmap 134).
enum BreakpointIcon : int { BI_ENABLED = 1, BI_DISABLED = 6, BI_OTHER = 11 };

struct BreakpointRow {
    std::string text;
    int icon = BI_ENABLED;
    uint32_t address = 0;
    int32_t space = 'c';  // the entry's space letter
    bool selected = false;
    // A code breakpoint's condition, hit-count rule and log message, and
    // how often it was hit since its rule was set.
    BreakRule rule;
    uint32_t hits = 0;
};

// The Breakpoints dialog (184) without its widgets.
class BreakpointsDialogModel {
public:
    BreakpointsDialogModel(CVARNODoc& document, CodePointDisplay& display);

    // One row per listed code point.
    void Open();
    const std::vector<BreakpointRow>& Rows() const { return rows_; }
    void Select(int row, bool selected);

    // Delete: clears the selected rows' code points and removes the rows.
    void Delete();
    // Toggle: enables or disables the selected breakpoints; other rows stay.
    void Toggle();
    // Gives a code breakpoint's row the rule (BreakpointRules::Set); false,
    // with the reason, when the rule is refused or the row is no code
    // breakpoint.
    bool SetRule(int row, const BreakRule& rule, std::string* reason = nullptr);

private:
    std::string BreakpointName(uint32_t address) const;

    CVARNODoc& document_;
    CodePointDisplay& display_;
    std::vector<BreakpointRow> rows_;
};

// The Tracepoint-Edit dialog without its widgets: the expression rows
// with one empty row at the end for a new expression, and an edit box over
// one row at a time.
class TracepointEditModel {
public:
    explicit TracepointEditModel(CVARNODoc& document);

    void Open();
    const std::vector<std::string>& Rows() const { return rows_; }
    // The address line: the tracepoint's address, empty while none is set.
    std::string AddressText() const;

    // Clicking a row opens the edit box over it; clicking outside the rows
    // closes it.
    void BeginEdit(int row);
    void EndEdit() { edited_ = -1; }
    int EditedRow() const { return edited_; }
    // Delete is enabled while the edited row is not the empty last row.
    bool DeleteExpressionEnabled() const;

    // Return in the edit box.
    void Return(const std::string& text);
    // Delete: hides the edit box and deletes the edited row.
    void DeleteExpression();
    // OK: the tracepoint's expressions become every row but the last.
    void Ok();

private:
    CVARNODoc& document_;
    std::vector<std::string> rows_;
    int edited_ = -1;
};

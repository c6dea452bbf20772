// The one list behind the Watch window, the Locals window and the Quick Watch
// dialog: rows of expressions with their values, expanding into indented
// child rows for pointers, arrays and structures. Plain logic: the desktop's
// item model (WatchListModel) draws it, the batch mode and the adapter read
// it directly. Every call that evaluates is given the stopped processor, so
// none can read a processor that a run is executing; the rest work on the
// rows alone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/StoppedProcessor.h"
#include "expr/Expression.h"
#include "expr/ValueFormat.h"

class DebugDatabase;
struct ModuleInfo;
struct ProcedureInfo;
struct SymbolInfo;

// Image and expansion state of a row; also the index of its box image.
enum WatchState : int {
    WS_VALUE = 0,        // top-level value
    WS_CHILD_VALUE = 1,  // child value
    WS_EXPANDED_CHILD = 5,
    WS_COLLAPSED_CHILD = 6,
    WS_EXPANDED = 7,   // top-level
    WS_COLLAPSED = 8,  // top-level
    WS_ILLEGAL = 9,
};

// Images of the 16 x 16 strip the rows are drawn with.
enum WatchImage : int {
    WI_BLANK = 0,
    WI_LEAF = 1,
    WI_VERTICAL = 2,
    WI_TEE = 3,
    WI_CORNER = 4,
};

struct WatchRow {
    int level = 0;
    bool lastChild = false;
    WatchRow* parent = nullptr;
    int state = WS_VALUE;
    std::string expression;  // as evaluated; structures end in "."; no leading "&"
    std::string label;       // column 0
    ExprValue value;
    char prefix = 0;        // "&" or "~" the expression began with
    std::string valueText;  // column 1
    std::string reason;     // why the value is not shown, or the last edit not written
    bool nameEditable = false;
    bool valueEditable = false;
    bool changed = false;
    bool address = false;
    int format = WF_HEX;
};

inline constexpr const char* kIllegalExpression = kIllegalExpressionText;

class WatchList;

// What the view of a list hears, with the list's rows before and after each
// change as an item model wants them.
class WatchListListener {
public:
    virtual ~WatchListListener() = default;
    virtual void RowsInserting(int first, int last) = 0;
    virtual void RowsInserted() = 0;
    virtual void RowsRemoving(int first, int last) = 0;
    virtual void RowsRemoved() = 0;
    virtual void RowsChanged(int first, int last) = 0;
    // Memory or a symbol changed: the main frame answers with UpdateAllWatches.
    virtual void ValueWritten() = 0;
    // The list is being destroyed; nothing of it may be reached after.
    virtual void ListDestroyed() = 0;
};

class WatchList {
public:
    enum Column { ColumnExpression = 0, ColumnValue = 1, ColumnCount = 2 };

    WatchList(DebugDatabase& database, bool deleteAllowed);
    WatchList(const WatchList&) = delete;
    WatchList& operator=(const WatchList&) = delete;
    ~WatchList();

    // The one view that hears the list's changes, or none.
    void SetListener(WatchListListener* listener) { listener_ = listener; }

    // Where setData, Qt's own way to commit an edit, finds the stopped
    // processor; without one, or while none is given, it commits nothing.
    void SetStoppedSource(std::function<std::optional<StoppedProcessor>()> whenStopped)
    {
        whenStopped_ = std::move(whenStopped);
    }
    std::optional<StoppedProcessor> WhenStopped() const { return whenStopped_ ? whenStopped_() : std::nullopt; }
    bool DeleteAllowed() const { return deleteAllowed_; }
    int defaultFormat = WF_HEX;

    int RowCount() const { return int(rows_.size()); }
    const WatchRow* Row(int row) const;
    int IndexOf(const WatchRow* row) const;

    // Fills the empty last row and appends a new one; returns the row.
    int AddWatchRow(const StoppedProcessor& processor, const std::string& expression, bool expand,
                    const ModuleInfo* module, const ProcedureInfo* procedure, int format);
    // Inserts a top-level row at position (the empty last row stays last).
    int InsertRow(const StoppedProcessor& processor, const std::string& text, int position);
    // Re-evaluates one row; true when its value text changed.
    bool RefreshRow(const StoppedProcessor& processor, int row, bool highlight);
    void RefreshAll(const StoppedProcessor& processor, bool highlight);
    bool ExpandRow(const StoppedProcessor& processor, int row);
    void CollapseRow(int row);
    // A click on the box image: expands a collapsed row, collapses an expanded one.
    void ToggleRow(const StoppedProcessor& processor, int row);
    // Collapses and removes a row; the empty last row is never removed.
    void DeleteRow(int row);
    // Removes every row but the empty last one.
    void ClearRows();
    // Locals and Quick Watch keep their empty last row from being typed into.
    void SetLastRowNameEditable(bool editable);

    // Editing. The text the edit box opens with; committing column 0 sets a
    // new expression, column 1 writes the value (then valueWritten).
    bool CanEdit(int row, int column) const;
    std::string EditText(int row, int column) const;
    bool CommitExpression(const StoppedProcessor& processor, int row, const std::string& text);
    bool CommitValue(const StoppedProcessor& processor, int row, const std::string& text);

    // The value cell's context menu.
    struct ValueMenu {
        bool formatsEnabled = false;
        bool binaryEnabled = false;
    };
    ValueMenu ValueMenuFor(int row) const;
    void SetRowFormat(const StoppedProcessor& processor, int row, int format);

    // The expression cell's context menu.
    struct ExpressionMenu {
        enum Kind { None, WatchMenu, ViewDataAs } kind = None;
        bool deleteEnabled = false;
        std::string changeText;  // "Change to XDATA", "Change to PDATA" or "Change to "
        bool changeEnabled = false;
    };
    ExpressionMenu ExpressionMenuFor(int row) const;
    // "Delete Watch", and "Delete" in "View Data as...": the rows that stay
    // are evaluated again.
    bool DeleteWatch(const StoppedProcessor& processor, int row);
    // "Change to XDATA" / "Change to PDATA" on the row's symbol.
    bool ChangeSpace(int row);

    // "View Data as...": type 2-8, with the pointer memory-space code (5 CODE,
    // 2 XDATA, 4 DATA, 1 IDATA, 3 PDATA) in bits 8-15 when "pointer to:" is
    // checked. 0 when the symbol's type is none of them.
    int ViewDataAsCurrent(int row) const;
    bool ApplyViewDataAs(const StoppedProcessor& processor, int row, int choice);

    // Images of a row, left to right: the connectors of its ancestors, its own
    // connector, its box.
    std::vector<int> RowImages(int row) const;

    // The expression column's title.
    const std::string& ExpressionTitle() const { return expressionTitle_; }
    void SetExpressionTitle(const std::string& title) { expressionTitle_ = title; }

    // The text a row evaluates: its expression without a trailing member
    // selection, with "&" again for an address row.
    static std::string EvaluationText(const WatchRow& row);

private:
    WatchRow* MutableRow(int row) { return row >= 0 && row < RowCount() ? rows_[size_t(row)].get() : nullptr; }
    bool Evaluate(const StoppedProcessor& processor, const std::string& text, ExpressionContext& context) const;
    static void SetFailure(WatchRow& row, const ExpressionContext& context);
    // Evaluates row's expression into it and formats the value.
    bool EvaluateInto(const StoppedProcessor& processor, WatchRow& row, int width) const;
    void FillRow(const StoppedProcessor& processor, int row, const std::string& expression, const std::string& label,
                 bool expand);
    void AppendEmptyRow();
    void InsertRows(int position, std::vector<std::unique_ptr<WatchRow>>& rows);
    void RemoveRows(int first, int count);
    void RowChanged(int row);
    SymbolInfo* SymbolOfRow(int row) const;
    bool IsLastRow(int row) const { return row == RowCount() - 1; }

    DebugDatabase& db_;
    std::function<std::optional<StoppedProcessor>()> whenStopped_;
    bool deleteAllowed_;
    bool lastRowNameEditable_ = true;
    std::string expressionTitle_ = "Watch Variable";
    std::vector<std::unique_ptr<WatchRow>> rows_;
    WatchListListener* listener_ = nullptr;
};

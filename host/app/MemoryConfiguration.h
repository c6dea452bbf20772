// The "Memory configuration" dialog (214) without its widgets: the list of
// the processor's memory ranges with an empty row for a new one, the edit box
// laid over one cell at a time, and applying the list to the processor.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ProcessorEdit.h"

class CProcessor;

inline constexpr const char* kMemoryConfigurationCaption = "Memory configuration";

enum MemoryConfigColumn : int { MCC_TYPE = 0, MCC_START = 1, MCC_END = 2, MCC_COUNT = 3 };

struct MemoryConfigRow {
    std::array<std::string, MCC_COUNT> cells;  // "typ", "start", "end"
    bool editable = true;                      // the range's origin; the marker row is not
    bool Empty() const { return cells[0].empty() && cells[1].empty() && cells[2].empty(); }
};

struct CellPosition {
    int row = 0;
    int column = 0;
    bool operator==(const CellPosition&) const = default;
};

class MemoryConfigurationModel {
public:
    // whenStopped gives the session's processor while no run goes on; while
    // it gives none, the ranges the run reads are left alone.
    explicit MemoryConfigurationModel(std::function<std::optional<StoppedProcessor>()> whenStopped);

    // The list as the processor holds it: the ranges in the reverse of its
    // order, then one empty row. The edit box is hidden. During a run the
    // list stays as it is.
    void Fill();
    const std::vector<MemoryConfigRow>& Rows() const { return rows_; }

    // The edit box: where it lies (none while hidden) and its text.
    std::optional<CellPosition> EditCell() const { return edit_; }
    const std::string& EditText() const { return editText_; }
    void SetEditText(const std::string& text) { editText_ = text; }

    // A click on a cell of a row; a row outside the list hides the edit box
    // and empties it. Rows that are not editable are not opened.
    void Click(int row, int column);
    // Return in the edit box.
    void Return();
    // Tab and Shift+Tab in the edit box. The text goes into its cell first,
    // so that nothing typed is lost by moving on.
    void Tab(bool shift);

    // "&Set" and "&Default". False, with nothing changed, while a
    // run is in progress.
    bool Set();
    bool Default();

private:
    void WriteEditText();
    void OpenEdit(int row, int column);
    int LastRow() const { return static_cast<int>(rows_.size()) - 1; }
    void AppendEmptyRow() { rows_.push_back(MemoryConfigRow{}); }
    static std::string AddressText(CProcessor& processor, int32_t space, uint32_t address);

    std::function<std::optional<StoppedProcessor>()> whenStopped_;
    std::vector<MemoryConfigRow> rows_;
    std::optional<CellPosition> edit_;
    std::string editText_;
};

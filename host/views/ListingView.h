// The listing view CVARNOView: one module in HLL, MIX or ASM, with the marks
// of the program counter and the code points in its first column, text
// picking, value tool tips, the function keys and the context menu 215.
//
// The view never reads the processor while a run is in progress: the marks
// are drawn from a snapshot of the program counter and the flag words taken
// at the last refresh, on the GUI thread while the program stood still.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ProcessorEdit.h"
#include "views/ListingRows.h"

class CProcessor;
class CVARNODoc;
class CodePointCommands;
struct CodeRow;
class DebugDatabase;
class CVARNOView;
class WindowRecording;
struct ModuleInfo;

// What a listing needs from its session and its main frame.
class ListingHost {
public:
    virtual ~ListingHost() = default;
    // The coverage the listings mark, when the user shows it.
    virtual const WindowRecording* Coverage() const { return nullptr; }
    virtual CVARNODoc* Document() = 0;
    virtual DebugDatabase& Database() = 0;
    // The processor while the GUI thread may use it: a session is open and
    // no run is in progress. None otherwise.
    virtual std::optional<StoppedProcessor> WhenStopped() = 0;
    virtual bool RunInProgress() = 0;
    virtual CodePointCommands* CodePoints() = 0;
    // A command as its menu item runs it (run control, view modes, Update All).
    virtual void Command(int id) = 0;
    // The command field's message area.
    virtual void Message(const QString& text) = 0;
    virtual void QuickWatch(const QString& expression) = 0;
    // A code point changed: every listing redraws its marks.
    virtual void CodePointsChanged() = 0;
    virtual void ViewActivated(CVARNOView*) {}
    virtual void ViewDestroyed(CVARNOView*) {}
};

enum ListingRole : int {
    LR_KIND = Qt::UserRole + 1,
    LR_ADDRESS,
    LR_FLAGS,
};

class ListingModel : public QAbstractTableModel {
public:
    explicit ListingModel(QObject* parent) : QAbstractTableModel(parent) {}

    // columns: the headers to show instead of the mode's own.
    void Reset(const ListingRows* rows, int mode, std::vector<ListingColumn> columns = {});
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const ListingRows* rows_ = nullptr;
    std::vector<ListingColumn> columns_;
    int mode_ = VM_HLL;
};

class CVARNOView : public QTreeView {
    Q_OBJECT

public:
    CVARNOView(ListingHost& host, QWidget* parent = nullptr);
    ~CVARNOView() override;

    // Shows a module in the document's mode for new views (HLL falls back to
    // ASM when the source cannot be read).
    void LoadModule(ModuleInfo* module);
    ModuleInfo* Module() const { return module_; }
    bool ModuleHasLines() const { return moduleHasLines_; }
    int Mode() const { return mode_; }
    // The update with a hint: 0x8000002 HLL, 0x8000001 ASM, 0x8000004 MIX;
    // any other rebuilds the current mode. A nonzero hint selects the row of
    // the document's current position afterwards.
    virtual void Update(int hint);
    // The source file could not be read for HLL or MIX (the text says which).
    const QString& SourceProblem() const { return sourceProblem_; }
    // The HLL listings' line-number column (column 1), shown or hidden in
    // every listing at once; the header's context menu switches it.
    // The row as the code-point commands take it, with the further address
    // ranges of an HLL row's line.
    CodeRow CodeRowAt(int row) const;
    static bool ShowsLineNumbers();
    static void SetLineNumbersShown(bool shown);

    // Finds the row of an address, scrolls it into view and makes it the
    // current row; -1 when none.
    virtual int LocateAddress(uint32_t address);
    void SelectRow(int row);
    void MarkRow(int row);
    // Clears the call-stack mark (the first marked row).
    void ClearMark();
    bool HasMark() const { return !marked_.empty(); }
    int MarkedRow() const { return marked_.empty() ? -1 : *marked_.begin(); }
    int SelectedRow() const { return selected_; }

    int CurrentRow() const { return currentRow_; }
    void SetCurrentRow(int row);
    const ListingRows& Rows() const { return rows_; }
    // The row the at-cursor commands act on: the current row, else the
    // selected one.
    int ActionRow() const;

    // The picked text.
    const QString& SelectedText() const { return selectedText_; }
    void SetSelection(int start, int end);
    void ClearSelection();
    void CopySelection() const;
    int CharacterWidth() const { return charWidth_; }
    // The text rectangle of a row, in viewport coordinates.
    QRect TextRect(int row) const;
    // The row's text of its text column.
    std::string RowText(int row) const;

    // Takes a new snapshot of the program counter and the flag words and
    // repaints (after a stop, a toggle, Update All).
    void RefreshMarks();
    uint32_t ProgramCounter() const { return pc_; }
    int32_t FlagsOfRow(int row) const;

    // The mark image and overlay a row shows (image -1: none).
    struct Marks {
        int image = -1;
        int overlay = -1;
        int extraOverlay = -1;  // CViewUnknown: the mark over the PC or selection arrow
        int coverage = 0;       // CoverageMark: the strip at the column's right edge
    };
    virtual Marks MarksOf(int row) const;
    // The row's coverage mark (CoverageMark), CM_NONE while coverage is not shown.
    int CoverageOf(int row) const;
    virtual QColor TextColor(int row, int column) const;
    QColor Background() const { return background_; }

    // Paints one cell (the delegate's work).
    void PaintCell(QPainter& painter, const QRect& rect, int row, int column, bool selected) const;

    // The hover text at a viewport point ("" for none).
    QString HoverTextAt(const QPoint& point) const;
    // The qualified word under a viewport point of a row's text ("" for none).
    QString QualifiedWordAt(int row, const QPoint& point, bool keepLibraryBare, int* start = nullptr,
                            int* length = nullptr) const;

    // The key actions, as the function keys run them.
    void ToggleBreakpointKey(bool enableToggle);
    void TogglePointKey(void (CodePointCommands::*toggle)(const std::optional<CodeRow>&));

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

    void Rebuild(int mode);
    void SetRowsShown();
    ListingHost& host_;
    ListingRows rows_;
    ListingModel* model_ = nullptr;
    ModuleInfo* module_ = nullptr;
    bool moduleHasLines_ = false;
    int mode_ = VM_HLL;
    QColor background_{Qt::white};

private:
    int RowAt(const QPoint& point) const;
    void ApplyLineNumberColumn();
    std::vector<uint32_t> FurtherRangesOf(int row) const;
    // HLL: the code row of the line the line table gives the address, -1
    // when the address lies in no line of this module.
    int SourceRowOf(uint32_t address) const;
    int ColumnAt(int row, int x, bool round) const;
    void RepaintRow(int row);
    void SnapColumns(int section, int oldSize, int newSize);
    void SetupFont();

    QString sourceProblem_;
    int currentRow_ = -1;
    int selected_ = -1;
    std::set<int> marked_;
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
    QString selectedText_;
    bool selectionActive_ = false;
    bool dragging_ = false;
    int charWidth_ = 8;
    uint32_t pc_ = 0;
    bool pcKnown_ = false;
    int pcRow_ = -1;  // HLL: the row of the line whose record is at the PC
    std::vector<int32_t> flags_;
};

class ListingDelegate : public QStyledItemDelegate {
public:
    explicit ListingDelegate(CVARNOView& view) : QStyledItemDelegate(&view), view_(view) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CVARNOView& view_;
};

// The font of the listings and the debug windows: Courier, or the
// platform's fixed-pitch font where there is none.
QFont ListingFont();

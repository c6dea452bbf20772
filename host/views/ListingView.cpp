#include "views/ListingView.h"

#include <cctype>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "app/CodePointCommands.h"
#include "app/LineTable.h"
#include "app/SessionDocument.h"
#include "app/WindowRecording.h"
#include "common/Processor.h"
#include "debuginfo/DebugDatabase.h"
#include "views/HoverText.h"
#include "views/MarkImages.h"

namespace {

constexpr int kTextInset = 6;
const QColor kDarkBlue(0, 0, 192);
const QColor kGrey(0x80, 0x80, 0x80);
const QColor kCommentGreen(0, 128, 0);

// Command numbers of the context menu 215 and the messages of the keys.
constexpr int kToggleBreakpoint = 32862, kRunToCursor = 32784, kRun = 32779, kStop = 32780, kUpdateAll = 32861;
constexpr int kMeasureStart = 32900;  // the menu's own: no frame command
constexpr int kViewHll = 1001, kViewMix = 1002, kViewAsm = 1003;
constexpr int kStepInto = 32781, kStepOver = 32783, kStepOut = 32782;
constexpr const char* kOnlyAsmLinesText = "*** breakpoint is only possible on ASM-lines !";
constexpr const char* kNextValidLineText = "*** break is set to the next valid line !";

QColor CoverageColour(int mark)
{
    switch (mark) {
    case CM_RAN: return QColor(0, 170, 0);
    case CM_ONE_WAY: return QColor(240, 160, 0);
    default: return QColor(220, 0, 0);
    }
}

bool StartsLikeAddress(const std::string& label)
{
    return !label.empty() && (std::isdigit(static_cast<unsigned char>(label[0])) || label[0] == ' ');
}

}  // namespace

QFont ListingFont()
{
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    font.setFixedPitch(true);
    font.setPointSize(10);
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return font;
}

// --- ListingModel ---

void ListingModel::Reset(const ListingRows* rows, int mode, std::vector<ListingColumn> columns)
{
    beginResetModel();
    rows_ = rows;
    mode_ = mode;
    columns_ = columns.empty() ? ListingColumns(mode) : std::move(columns);
    endResetModel();
}

int ListingModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !rows_ ? 0 : rows_->Count();
}

int ListingModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant ListingModel::data(const QModelIndex& index, int role) const
{
    if (!rows_ || !index.isValid() || index.row() >= rows_->Count())
        return {};
    const ListingRow& row = rows_->At(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        const int text = ListingTextColumn(mode_);
        if (index.column() == text)
            return QString::fromStdString(row.text);
        if (index.column() == 1)  // HLL rows are the source lines, numbered from 1
            return mode_ == VM_HLL ? QString::number(index.row() + 1) : QString::fromStdString(row.label);
        if (index.column() == 2 && mode_ == VM_ASM)
            return QString::fromStdString(row.bytes);
        return {};
    }
    case LR_KIND: return row.kind;
    case LR_ADDRESS: return qulonglong(row.address);
    case LR_FLAGS: return int(row.flags);
    default: return {};
    }
}

QVariant ListingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < int(columns_.size()))
        return QString::fromLatin1(columns_[size_t(section)].title);
    return {};
}

// --- ListingDelegate ---

void ListingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    view_.PaintCell(*painter, option.rect, index.row(), index.column(), option.state & QStyle::State_Selected);
}

QSize ListingDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int height = qMax(17, QFontMetrics(view_.font()).height() + 3);
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height);
}

// --- CVARNOView ---

CVARNOView::CVARNOView(ListingHost& host, QWidget* parent) : QTreeView(parent), host_(host)
{
    setObjectName(QStringLiteral("NList"));
    model_ = new ListingModel(this);
    setModel(model_);
    setItemDelegate(new ListingDelegate(*this));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideNone);
    setMouseTracking(true);
    viewport()->setCursor(Qt::IBeamCursor);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    connect(header(), &QHeaderView::sectionResized, this, &CVARNOView::SnapColumns);
    // The HLL line numbers are a column of their own, which the header's
    // menu hides and shows again (for every listing).
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QHeaderView::customContextMenuRequested, this, [this](const QPoint& at) {
        if (mode_ != VM_HLL)
            return;
        QMenu menu(this);
        QAction* numbers = menu.addAction(QStringLiteral("Line Numbers"));
        numbers->setObjectName(QStringLiteral("lineNumbersAction"));
        numbers->setCheckable(true);
        numbers->setChecked(ShowsLineNumbers());
        connect(numbers, &QAction::toggled, this, [this](bool on) { SetLineNumbersShown(on); });
        menu.exec(header()->mapToGlobal(at));
    });
    SetupFont();
}

CVARNOView::~CVARNOView()
{
    host_.ViewDestroyed(this);
}

void CVARNOView::SetupFont()
{
    setFont(ListingFont());
    charWidth_ = qMax(1, QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')));
}

void CVARNOView::LoadModule(ModuleInfo* module)
{
    module_ = module;
    CVARNODoc* document = host_.Document();
    moduleHasLines_ = module && host_.Database().ModuleHasLines(module->index);
    const int mode = document ? document->newViewMode : VM_HLL;
    Rebuild(moduleHasLines_ ? mode : VM_ASM);
}

void CVARNOView::Rebuild(int mode)
{
    const std::optional<StoppedProcessor> stopped = host_.WhenStopped();
    CProcessor* processor = stopped ? stopped->Get() : nullptr;
    if (!module_ || !processor)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ClearSelection();
    currentRow_ = -1;
    selected_ = -1;
    marked_.clear();
    sourceProblem_.clear();
    CVARNODoc* document = host_.Document();
    const std::string path = document ? document->DocumentPath() : std::string();
    std::string missing;
    const int built = rows_.Build(mode, *module_, *processor, host_.Database(), path, &missing);
    if (built != mode) {
        // The source was asked for and could not be read: say so where the
        // messages go and in the title, instead of a silent switch. The bare
        // name keeps the line short enough to be read whole.
        sourceProblem_ = QStringLiteral("*** %1 not found: assembler shown (File > Source Folder...)")
                             .arg(QString::fromStdString(missing));
        moduleHasLines_ = false;
        host_.Message(sourceProblem_);
    }
    mode_ = built;
    SetRowsShown();
    QApplication::restoreOverrideCursor();
}

namespace {

// Whether HLL listings show their line-number column; one choice for all.
bool gLineNumbersShown = true;

}  // namespace

bool CVARNOView::ShowsLineNumbers()
{
    return gLineNumbersShown;
}

void CVARNOView::SetLineNumbersShown(bool shown)
{
    gLineNumbersShown = shown;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* view = qobject_cast<CVARNOView*>(widget))
            view->ApplyLineNumberColumn();
}

void CVARNOView::ApplyLineNumberColumn()
{
    header()->setSectionHidden(1, mode_ == VM_HLL && !gLineNumbersShown);
}

void CVARNOView::SetRowsShown()
{
    model_->Reset(&rows_, mode_);
    const std::vector<ListingColumn> columns = ListingColumns(mode_);
    for (size_t i = 0; i < columns.size(); ++i)
        header()->resizeSection(int(i), columns[i].width);
    ApplyLineNumberColumn();
    RefreshMarks();
}

void CVARNOView::Update(int hint)
{
    if (!isVisible())
        return;
    ClearSelection();
    if ((hint & 0x8000002) == 0x8000002 && mode_ != VM_HLL) {
        if (moduleHasLines_ || (module_ && host_.Database().ModuleHasLines(module_->index))) {
            moduleHasLines_ = true;
            Rebuild(VM_HLL);
        }
    } else if ((hint & 0x8000001) == 0x8000001 && mode_ != VM_ASM) {
        Rebuild(VM_ASM);
    } else if ((hint & 0x8000004) == 0x8000004 && mode_ != VM_MIX) {
        if (moduleHasLines_)
            Rebuild(VM_MIX);
    } else {
        // Any other update builds the rows of the current mode again.
        Rebuild(mode_);
    }
    if (hint != 0) {
        if (CVARNODoc* document = host_.Document()) {
            const int row = LocateAddress(document->currentLocation);
            SelectRow(row);
        }
    }
}

std::vector<uint32_t> CVARNOView::FurtherRangesOf(int row) const
{
    std::vector<uint32_t> further;
    if (mode_ != VM_HLL || !module_ || row < 0 || row >= rows_.Count() || !rows_.IsUsableRow(row))
        return further;
    const uint32_t address = rows_.At(row).address;
    for (uint32_t at : host_.Database().LineRangeStarts(uint32_t(row + 1), module_->index))
        if (at != address)
            further.push_back(at);
    return further;
}

CodeRow CVARNOView::CodeRowAt(int row) const
{
    if (row < 0 || row >= rows_.Count())
        return CodeRow{};
    return CodeRow{rows_.At(row).address, row, rows_.IsUsableRow(row), FurtherRangesOf(row)};
}

int CVARNOView::SourceRowOf(uint32_t address) const
{
    if (mode_ != VM_HLL || !module_)
        return -1;
    const SourcePosition at = FindSourcePosition(host_.Database(), address);
    const int row = at.module == module_ ? at.line - 1 : -1;
    return rows_.CanCarryProgramCounter(row) ? row : -1;
}

int CVARNOView::LocateAddress(uint32_t address)
{
    // A line's later address ranges (a for statement's increment) belong to
    // its row; the rows know only the first.
    int row = SourceRowOf(address);
    if (row < 0)
        row = rows_.LocateAddress(address);
    if (row >= 0) {
        const QModelIndex index = model_->index(row, 0);
        scrollTo(index, QAbstractItemView::EnsureVisible);
        // A stop shown on the first or last visible rows hides what comes
        // next (or before): such a row goes to the middle instead.
        const int rowHeight = std::max(1, sizeHintForRow(row));
        const int context = std::min(5, viewport()->height() / rowHeight / 4) * rowHeight;
        const QRect shown = visualRect(index);
        if (shown.top() < context || shown.bottom() > viewport()->height() - context)
            scrollTo(index, QAbstractItemView::PositionAtCenter);
        // The arrow keys go on from here.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    currentRow_ = row;
    return row;
}

void CVARNOView::SelectRow(int row)
{
    if (row < 0 || row >= rows_.Count())
        return;
    selected_ = row;
    currentRow_ = row;
    const QModelIndex index = model_->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index, QAbstractItemView::EnsureVisible);
    viewport()->update();
}

void CVARNOView::MarkRow(int row)
{
    if (row < 0 || row >= rows_.Count())
        return;
    marked_.insert(row);
    scrollTo(model_->index(row, 0), QAbstractItemView::EnsureVisible);
    RepaintRow(row);
}

void CVARNOView::ClearMark()
{
    if (marked_.empty())
        return;
    const int row = *marked_.begin();
    marked_.erase(marked_.begin());
    RepaintRow(row);
}

void CVARNOView::SetCurrentRow(int row)
{
    currentRow_ = row;
}

int CVARNOView::ActionRow() const
{
    return currentRow_ >= 0 ? currentRow_ : selected_;
}

void CVARNOView::RefreshMarks()
{
    const std::optional<StoppedProcessor> stopped = host_.WhenStopped();
    CProcessor* processor = stopped ? stopped->Get() : nullptr;
    if (processor) {
        pc_ = processor->GetPC();
        pcKnown_ = true;
        pcRow_ = host_.Database().HasLineAt(pc_) ? SourceRowOf(pc_) : -1;
        flags_.resize(size_t(rows_.Count()));
        // One flag word per distinct address in a row: rows are ordered
        // mostly by address, so the last one read is often the next one.
        int64_t lastAddress = -1;
        int32_t last = 0;
        for (int i = 0; i < rows_.Count(); ++i) {
            const ListingRow& row = rows_.At(i);
            if (row.kind == LRK_TEXT && row.address == 0) {
                flags_[size_t(i)] = 0;
                continue;
            }
            if (int64_t(row.address) != lastAddress) {
                last = processor->GetCodePointFlags(row.address, 0, MS_CODE);
                lastAddress = row.address;
            }
            flags_[size_t(i)] = last;
        }
    }
    viewport()->update();
}

int32_t CVARNOView::FlagsOfRow(int row) const
{
    return row >= 0 && size_t(row) < flags_.size() ? flags_[size_t(row)] : 0;
}

CVARNOView::Marks CVARNOView::MarksOf(int row) const
{
    Marks marks;
    const ListingRow& r = rows_.At(row);
    const int32_t flags = FlagsOfRow(row);
    const bool pcRow = rows_.CanCarryProgramCounter(row);
    if (pcKnown_ && pcRow && (mode_ == VM_HLL && pcRow_ >= 0 ? row == pcRow_ : r.address == pc_))
        marks.overlay = 0;
    else if (marked_.count(row))
        marks.overlay = 7;
    else if (row == selected_)
        marks.overlay = 5;
    if (pcRow && (flags & CPF_BREAK))
        marks.image = (flags & CPF_DISABLED) ? 6 : 1;
    if (rows_.CanCarryCodePoints(row)) {
        if (const CVARNODoc* document = const_cast<ListingHost&>(host_).Document()) {
            if (document->tracepoint.set && document->tracepoint.address == r.address)
                marks.image = marks.image == 1 ? 9 : 8;
            if (document->measurePoint.Set() && document->measurePoint.address == r.address)
                marks.image = 10;
            if (document->stimulationPoint.set && document->stimulationPoint.address == r.address)
                marks.image = 12;
        }
    }
    marks.coverage = CoverageOf(row);
    return marks;
}

int CVARNOView::CoverageOf(int row) const
{
    const WindowRecording* coverage = host_.Coverage();
    if (!coverage || !coverage->CoverageShown())
        return CM_NONE;
    const ListingRow& r = rows_.At(row);
    if (mode_ == VM_HLL)
        return module_ ? coverage->MarkOfLine(*module_, row + 1) : CM_NONE;
    if (mode_ == VM_MIX && (r.flags & LLF_SOURCE_ROW))
        return module_ && r.kind == LRK_CODE ? coverage->MarkOfLineAt(*module_, r.address) : CM_NONE;
    return r.kind == LRK_TEXT ? CM_NONE : coverage->MarkOfAddress(r.address);
}

QColor CVARNOView::TextColor(int row, int column) const
{
    const ListingRow& r = rows_.At(row);
    if (mode_ == VM_ASM) {
        if (column == 1)
            return StartsLikeAddress(r.label) ? kGrey : QColor(Qt::black);
        if (column == 2)
            return kDarkBlue;
        return Qt::black;
    }
    if (mode_ == VM_MIX) {
        if (r.flags & LLF_SOURCE_ROW)
            return kDarkBlue;
        if (column == 1)
            return StartsLikeAddress(r.label) ? kGrey : QColor(Qt::black);
        return Qt::black;
    }
    if (column == 1)
        return kGrey;  // the line numbers
    return Qt::black;
}

QRect CVARNOView::TextRect(int row) const
{
    if (row < 0 || row >= rows_.Count())
        return {};
    const int column = ListingTextColumn(mode_);
    const QRect cell = visualRect(model_->index(row, column));
    const int left = header()->sectionViewportPosition(column) + kTextInset;
    const int length = int(rows_.At(row).text.size());
    int right = left + (length + 1) * charWidth_ + 2;
    right = qMin(right, header()->sectionViewportPosition(column) + header()->sectionSize(column));
    return QRect(QPoint(left, cell.top()), QPoint(right, cell.bottom()));
}

std::string CVARNOView::RowText(int row) const
{
    if (row < 0 || row >= rows_.Count())
        return {};
    return rows_.At(row).text;
}

void CVARNOView::PaintCell(QPainter& painter, const QRect& rect, int row, int column, bool selected) const
{
    if (row < 0 || row >= rows_.Count())
        return;
    painter.save();
    QColor background = background_;
    if (selected)
        background = QColor(0xDC, 0xE6, 0xF5);
    painter.fillRect(rect, background);
    painter.setFont(font());
    if (column == 0) {
        const Marks marks = MarksOf(row);
        const QRect icon(rect.left() + 2, rect.top() + (rect.height() - 16) / 2, 16, 16);
        if (icon.width() >= 2) {
            if (marks.image >= 0)
                painter.drawPixmap(icon.topLeft(), MarkPixmap(marks.image));
            // The arrow beside the point's mark, so both stay readable.
            if (marks.overlay >= 0)
                painter.drawPixmap(icon.topLeft() + QPoint(marks.image >= 0 ? 18 : 0, 0), MarkPixmap(marks.overlay));
            if (marks.extraOverlay >= 0)
                painter.drawPixmap(icon.topLeft() + QPoint(marks.image >= 0 || marks.overlay >= 0 ? 18 : 0, 0),
                                   MarkPixmap(marks.extraOverlay));
        }
        if (marks.coverage != CM_NONE)
            painter.fillRect(QRect(rect.right() - 4, rect.top(), 4, rect.height()), CoverageColour(marks.coverage));
        painter.restore();
        return;
    }
    const ListingRow& r = rows_.At(row);
    const int textColumn = ListingTextColumn(mode_);
    std::string text;
    if (column == textColumn)
        text = r.text;
    else if (column == 1)
        text = mode_ == VM_HLL ? std::to_string(row + 1) : r.label;
    else if (column == 2 && mode_ == VM_ASM)
        text = r.bytes;
    const int x = rect.left() + kTextInset;
    const QFontMetrics metrics(font());
    const int baseline = rect.top() + (rect.height() + metrics.ascent() - metrics.descent()) / 2;
    painter.setClipRect(rect);
    auto drawRun = [&](int at, const QString& run, const QColor& colour) {
        painter.setPen(colour);
        painter.drawText(x + at * charWidth_, baseline, run);
    };
    if (column == textColumn && row == currentRow_ && selectionStart_ != selectionEnd_) {
        // The in-line selection: before it in the row's colours, the picked
        // characters highlighted, the rest again in the row's colours.
        const QString all = QString::fromStdString(text);
        const int from = qBound(0, qMin(selectionStart_, selectionEnd_), int(all.size()));
        const int to = qBound(0, qMax(selectionStart_, selectionEnd_), int(all.size()));
        const QColor normal = TextColor(row, column);
        drawRun(0, all.left(from), normal);
        const QRect highlight(x + from * charWidth_, rect.top() + 1, (to - from) * charWidth_, rect.height() - 2);
        painter.fillRect(highlight, palette().color(QPalette::Highlight));
        drawRun(from, all.mid(from, to - from), palette().color(QPalette::HighlightedText));
        drawRun(to, all.mid(to), normal);
    } else if (column == textColumn && mode_ == VM_HLL) {
        const bool inComment = row > 0 && (rows_.At(row - 1).flags & LLF_COMMENT_OPEN);
        for (const TextPiece& piece : CommentPieces(text, inComment))
            drawRun(int(piece.start), QString::fromStdString(text.substr(piece.start, piece.length)),
                    piece.comment ? kCommentGreen : QColor(Qt::black));
    } else {
        drawRun(0, QString::fromStdString(text), TextColor(row, column));
    }
    painter.restore();
}

void CVARNOView::SnapColumns(int section, int, int newSize)
{
    if (section == 0 && newSize < 40)
        header()->resizeSection(0, 40);
    else if (section == 1 && mode_ != VM_HLL && newSize < 80)
        header()->resizeSection(1, 80);
}

void CVARNOView::RepaintRow(int row)
{
    if (row < 0 || row >= rows_.Count())
        return;
    QRect r = visualRect(model_->index(row, 0));
    r.setLeft(0);
    r.setRight(viewport()->width());
    viewport()->update(r);
}

int CVARNOView::RowAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() ? index.row() : -1;
}

int CVARNOView::ColumnAt(int row, int x, bool round) const
{
    const QRect rect = TextRect(row);
    const int length = int(rows_.At(row).text.size());
    if (x > rect.right())
        return length;
    if (x < rect.left())
        return 0;
    const int offset = x - rect.left();
    const int column = round ? (offset + charWidth_ / 2) / charWidth_ : offset / charWidth_;
    return qBound(0, column, length);
}

void CVARNOView::SetSelection(int start, int end)
{
    selectionStart_ = start;
    selectionEnd_ = end;
    const std::string text = RowText(currentRow_);
    const int from = qBound(0, qMin(start, end), int(text.size()));
    const int to = qBound(0, qMax(start, end), int(text.size()));
    selectedText_ = QString::fromStdString(text.substr(size_t(from), size_t(to - from)));
    RepaintRow(currentRow_);
}

void CVARNOView::ClearSelection()
{
    selectedText_.clear();
    selectionEnd_ = selectionStart_;
    dragging_ = false;
    selectionActive_ = false;
    if (currentRow_ >= 0)
        RepaintRow(currentRow_);
}

void CVARNOView::CopySelection() const
{
    if (!selectedText_.isEmpty())
        QApplication::clipboard()->setText(selectedText_);
}

void CVARNOView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QTreeView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const bool wasActive = selectionActive_;
    selectedText_.clear();
    selectionEnd_ = selectionStart_;
    dragging_ = false;
    RepaintRow(currentRow_);
    if (wasActive) {
        selectionActive_ = false;
        currentRow_ = -1;
        return;
    }
    const int row = RowAt(event->position().toPoint());
    if (row < 0)
        return;
    SelectRow(row);
    if (rows_.IsUsableRow(row))
        if (CVARNODoc* document = host_.Document())
            document->currentLocation = rows_.At(row).address;
    const QRect text = TextRect(row);
    const QPoint at = event->position().toPoint();
    if (text.contains(at)) {
        dragging_ = true;
        selectionActive_ = true;
        selectionStart_ = selectionEnd_ = (at.x() - text.left()) / charWidth_;
    }
}

void CVARNOView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        dragging_ = false;
        QTreeView::mouseMoveEvent(event);
        return;
    }
    if (!dragging_ || currentRow_ < 0)
        return;
    selectionEnd_ = ColumnAt(currentRow_, int(event->position().x()), true);
    if (selectionStart_ != selectionEnd_)
        RepaintRow(currentRow_);
}

void CVARNOView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        SetSelection(selectionStart_, selectionEnd_);
        if (selectedText_.isEmpty())
            selectionActive_ = false;
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void CVARNOView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int row = RowAt(at);
    if (row < 0 || row != currentRow_ || !TextRect(row).contains(at))
        return;
    int start = 0, length = 0;
    const QString word = QualifiedWordAt(row, at, false, &start, &length);
    if (word.isEmpty())
        return;
    selectionStart_ = start;
    selectionEnd_ = start + length;
    selectionActive_ = true;
    selectedText_ = word;
    RepaintRow(row);
}

QString CVARNOView::QualifiedWordAt(int row, const QPoint& point, bool keepLibraryBare, int* start, int* length) const
{
    if (row < 0 || row >= rows_.Count())
        return {};
    const QRect text = TextRect(row);
    if (!text.contains(point))
        return {};
    const std::string& line = rows_.At(row).text;
    const size_t column = size_t(qMax(0, (point.x() - text.left()) / charWidth_));
    size_t begin = 0;
    const std::string word = WordAt(line, column, module_, &begin);
    if (word.empty())
        return {};
    if (start)
        *start = int(begin);
    if (length)
        *length = int(word.size());
    return QString::fromStdString(QualifyWord(word, module_, rows_.At(row).address, host_.Database(), keepLibraryBare));
}

QString CVARNOView::HoverTextAt(const QPoint& point) const
{
    const std::optional<StoppedProcessor> stopped = host_.WhenStopped();
    CProcessor* processor = stopped ? stopped->Get() : nullptr;
    if (!processor)
        return {};
    const int row = RowAt(point);
    if (!selectedText_.isEmpty()) {
        // With a picked text the tip belongs to the current row's text.
        if (row != currentRow_ || !TextRect(row).adjusted(0, 0, 1, 1).contains(point))
            return {};
        return QString::fromStdString(HoverText(selectedText_.toStdString(), module_, host_.Database(), processor));
    }
    const QString name = QualifiedWordAt(row, point, true);
    if (name.isEmpty())
        return {};
    return QString::fromStdString(HoverText(name.toStdString(), module_, host_.Database(), processor)).left(199);
}

bool CVARNOView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = HoverTextAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport(), QRect(help->pos(), QSize(charWidth_, 10)));
        return true;
    }
    return QTreeView::viewportEvent(event);
}

void CVARNOView::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    host_.ViewActivated(this);
}

void CVARNOView::ToggleBreakpointKey(bool enableToggle)
{
    const std::optional<StoppedProcessor> stopped = host_.WhenStopped();
    CProcessor* processor = stopped ? stopped->Get() : nullptr;
    if (!processor)
        return;
    const int from = ActionRow();
    if (from < 0)
        return;
    bool moved = false;
    const int row = rows_.CodePointRow(from, &moved);
    if (row < 0) {
        if (mode_ == VM_MIX)
            host_.Message(QString::fromLatin1(kOnlyAsmLinesText));
        return;
    }
    const uint32_t address = rows_.At(row).address;
    const int32_t flags = processor->GetCodePointFlags(address, 0, MS_CODE);
    const int32_t keep = flags & (kSinglePointFlags | CPF_READ | CPF_WRITE);
    int32_t next = 0;
    if (mode_ == VM_MIX && row != from && !(flags & CPF_BREAK))
        host_.Message(moved ? QString::fromLatin1(kNextValidLineText)
                            : QString::asprintf("*** break is set to the line's first instruction, 0x%04X", address));
    if (mode_ == VM_HLL && moved) {
        next = keep | CPF_BREAK;
        host_.Message(QString::fromLatin1(kNextValidLineText));
    } else if (!enableToggle) {
        next = (flags & CPF_BREAK) ? keep : (keep | CPF_BREAK);
    } else if (mode_ == VM_HLL) {
        // A disabled breakpoint becomes active, an active one disabled, and
        // a row without one gets a disabled one.
        if (!(flags & CPF_BREAK))
            next = keep | CPF_BREAK | CPF_DISABLED;
        else if (flags & CPF_DISABLED)
            next = keep | CPF_BREAK;
        else
            next = keep | CPF_BREAK | CPF_DISABLED;
    } else {
        const bool active = (flags & CPF_BREAK) && !(flags & CPF_DISABLED);
        next = active ? (keep | CPF_BREAK | CPF_DISABLED) : (keep | CPF_BREAK);
    }
    WriteCodeFlags(*processor, address, next);
    // The line's other address ranges take the same breakpoint.
    for (uint32_t at : FurtherRangesOf(row)) {
        const int32_t others =
            processor->GetCodePointFlags(at, 0, MS_CODE) & (kSinglePointFlags | CPF_READ | CPF_WRITE);
        WriteCodeFlags(*processor, at, others | (next & (CPF_BREAK | CPF_DISABLED)));
    }
    host_.CodePointsChanged();
}

// F4 and F3: the point goes to the row the key acts on, silently.
void CVARNOView::TogglePointKey(void (CodePointCommands::*toggle)(const std::optional<CodeRow>&))
{
    CodePointCommands* points = host_.CodePoints();
    if (!points || !host_.WhenStopped())
        return;
    const int row = rows_.CodePointRow(ActionRow());
    if (row < 0)
        return;
    (points->*toggle)(CodeRow{rows_.At(row).address, row, true, {}});
    host_.CodePointsChanged();
}

void CVARNOView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (key == Qt::Key_F9 && shift) {
        if (!selectedText_.isEmpty())
            host_.QuickWatch(selectedText_);
        return;
    }
    if (event->isAutoRepeat() && key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        QTreeView::keyPressEvent(event);
        return;
    }
    auto clearSelection = [&] {
        selectedText_.clear();
        selectionEnd_ = selectionStart_;
        RepaintRow(currentRow_);
    };
    switch (key) {
    case Qt::Key_F5:
        if (shift) {
            if (selectionStart_ != selectionEnd_)
                clearSelection();
            host_.Command(kStop);
        } else {
            host_.Command(kRun);
        }
        return;
    case Qt::Key_F8:
        clearSelection();
        host_.Command(kRunToCursor);
        return;
    case Qt::Key_F10:
        clearSelection();
        host_.Command(kStepOver);
        return;
    case Qt::Key_F11:
        clearSelection();
        host_.Command(kStepInto);
        return;
    case Qt::Key_F12:
        clearSelection();
        host_.Command(kStepOut);
        return;
    case Qt::Key_F3: TogglePointKey(&CodePointCommands::ToggleMeasurePoint); return;
    case Qt::Key_F4: TogglePointKey(&CodePointCommands::ToggleTracepoint); return;
    case Qt::Key_F9: ToggleBreakpointKey(control); return;
    default: break;
    }
    QTreeView::keyPressEvent(event);
    // The arrow keys move the selected row, which is the current row.
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() != selected_) {
        selected_ = current.row();
        currentRow_ = current.row();
        viewport()->update();
    }
}

void CVARNOView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("id215"));
    auto add = [&](int id, const char* text) {
        QAction* a = menu.addAction(QString::fromLatin1(text));
        a->setObjectName(QStringLiteral("id%1").arg(id));
        a->setData(id);
        return a;
    };
    QAction* toggle = add(kToggleBreakpoint, "Toggle Breakpunkt");
    QAction* measureStart = add(kMeasureStart, "Measure Start Here");
    QAction* runTo = add(kRunToCursor, "Run to here");
    QAction* run = add(kRun, "Run");
    QAction* stop = add(kStop, "Stop");
    add(kUpdateAll, "Update All");
    menu.addSeparator();
    QAction* hll = add(kViewHll, "HLL");
    QAction* mix = add(kViewMix, "MIX");
    QAction* asmMode = add(kViewAsm, "ASM");
    for (QAction* a : {hll, mix, asmMode})
        a->setCheckable(true);
    if (!moduleHasLines_) {
        hll->setEnabled(false);
        mix->setEnabled(false);
    }
    (mode_ == VM_HLL ? hll : mode_ == VM_MIX ? mix : asmMode)->setChecked(true);
    const bool running = host_.RunInProgress();
    if (running) {
        for (QAction* a : {run, runTo, hll, mix, asmMode})
            a->setEnabled(false);
    } else {
        stop->setEnabled(false);
    }
    const QPoint at = viewport()->mapFromGlobal(event->globalPos());
    const int row = RowAt(at);
    if (row >= 0 && rows_.IsUsableRow(row)) {
        toggle->setEnabled(!running);
        runTo->setEnabled(!running);
        measureStart->setEnabled(!running);
        SelectRow(row);
    } else {
        toggle->setEnabled(false);
        runTo->setEnabled(false);
        measureStart->setEnabled(false);
    }
    if (QAction* chosen = menu.exec(event->globalPos())) {
        const int id = chosen->data().toInt();
        if (id == kToggleBreakpoint || id == kMeasureStart) {
            if (CodePointCommands* points = host_.CodePoints()) {
                const int r = ActionRow();
                const CodeRow at = CodeRowAt(r);
                if (id == kToggleBreakpoint)
                    points->ToggleBreakpoint(at);
                else
                    points->SetMeasureStart(at);
                host_.CodePointsChanged();
            }
        } else {
            host_.Command(id);
        }
    }
}

#include "views/UnknownCodeView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdio>

#include "app/SessionDocument.h"
#include "common/Processor.h"
#include "debuginfo/DebugDatabase.h"

CViewUnknown::CViewUnknown(ListingHost& host, QWidget* parent) : CVARNOView(host, parent)
{
    mode_ = VM_ASM;
    background_ = QColor(0xD0, 0xFF, 0xD0);
    QPalette p = palette();
    p.setColor(QPalette::Base, background_);
    setPalette(p);
    setWindowTitle(QString::fromLatin1(kUnknownCodeTitle));
}

const std::vector<ListingColumn>& CViewUnknown::Columns()
{
    static const std::vector<ListingColumn> columns = {
        {"BKPT", 40}, {"Adresse", 100}, {"Code", 100}, {"Command", 1000}};
    return columns;
}

ListingRow CViewUnknown::MakeRow(CProcessor& processor, uint32_t address, uint32_t& next) const
{
    ListingRow row;
    row.kind = LRK_CODE;
    row.address = address;
    char text[16];
    std::snprintf(text, sizeof text, "%8.4X", address);
    row.label = text;
    next = address + uint32_t(DisassembleAt(processor, address, row.text, &row.bytes));
    return row;
}

void CViewUnknown::ShowAddress(uint32_t address)
{
    if (int64_t(address) == lastRequested_)
        return;
    const std::optional<StoppedProcessor> stopped = host_.WhenStopped();
    CProcessor* processor = stopped ? stopped->Get() : nullptr;
    if (!processor)
        return;
    setUpdatesEnabled(false);
    if (!columnsCreated_) {
        columnsCreated_ = true;
        rows_.BuildAsmRows(ModuleInfo{}, *processor, host_.Database());
        model_->Reset(&rows_, VM_ASM, Columns());
        for (int i = 0; i < 4; ++i)
            header()->resizeSection(i, Columns()[size_t(i)].width);
    }
    if (address < first_ || address > end_ || int64_t(address) <= lastRequested_ || rows_.Count() == 0) {
        first_ = address;
        lastRequested_ = address;
        ClearSelection();
        std::vector<ListingRow>& rows = rows_.MutableRows();
        rows.clear();
        const int rowHeight = qMax(17, QFontMetrics(font()).height() + 3);
        const int fit = qMax(24, viewport()->height() / rowHeight) + 1;
        uint32_t at = address;
        for (int i = 0; i < fit; ++i) {
            uint32_t next = 0;
            rows.push_back(MakeRow(*processor, at, next));
            if (next <= at)
                break;
            at = next;
        }
        end_ = at;
        model_->Reset(&rows_, VM_ASM, Columns());
    } else if (int64_t(address) > int64_t(end_) - 10) {
        AppendRow();
        lastRequested_ = address;
    }
    RefreshMarks();
    setUpdatesEnabled(true);
}

void CViewUnknown::AppendRow()
{
    const std::optional<StoppedProcessor> stopped = host_.WhenStopped();
    CProcessor* processor = stopped ? stopped->Get() : nullptr;
    if (!processor)
        return;
    uint32_t next = 0;
    ListingRow row = MakeRow(*processor, end_, next);
    if (next <= end_)
        return;  // the end of the space
    rows_.MutableRows().push_back(std::move(row));
    end_ = next;
    model_->Reset(&rows_, VM_ASM, Columns());
    RefreshMarks();
}

void CViewUnknown::Update(int hint)
{
    if (!isVisible())
        return;
    ClearSelection();
    // Memory may have changed: the rows are made again from the first one.
    const uint32_t first = first_;
    lastRequested_ = -1;
    first_ = 0;
    end_ = 0;
    rows_.MutableRows().clear();
    ShowAddress(first);
    if (hint != 0)
        if (CVARNODoc* document = host_.Document())
            SelectRow(LocateAddress(document->currentLocation));
}

CVARNOView::Marks CViewUnknown::MarksOf(int row) const
{
    Marks marks = CVARNOView::MarksOf(row);
    // The caller's mark is added to the arrow of the PC or the selection
    // instead of replacing it.
    if (marks.overlay == 7 && row == SelectedRow())
        marks.overlay = 5;
    if (HasMark() && MarkedRow() == row && marks.overlay != 7)
        marks.extraOverlay = 7;
    return marks;
}

QColor CViewUnknown::TextColor(int row, int column) const
{
    if (column == 2)
        return Qt::black;
    return CVARNOView::TextColor(row, column);
}

void CViewUnknown::GrowIfAtEnd()
{
    const QScrollBar* bar = verticalScrollBar();
    if (bar->value() >= bar->maximum())
        AppendRow();
}

void CViewUnknown::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_PageDown) && currentIndex().isValid() &&
        currentIndex().row() >= rows_.Count() - 2)
        AppendRow();
    CVARNOView::keyPressEvent(event);
}

void CViewUnknown::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().y() < 0)
        GrowIfAtEnd();
    CVARNOView::wheelEvent(event);
}

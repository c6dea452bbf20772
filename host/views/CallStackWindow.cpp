#include "views/CallStackWindow.h"

#include <QContextMenuEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include "app/CallStackModel.h"
#include "app/LineTable.h"
#include "app/SessionDocument.h"
#include "debuginfo/DebugDatabase.h"
#include "views/ListingView.h"

void CallStackList::SetAvailable(bool available)
{
    available_ = available;
    viewport()->update();
}

void CallStackList::paintEvent(QPaintEvent* event)
{
    if (available_) {
        QListWidget::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    painter.setFont(ListingFont());
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(QPoint(8, 3 + painter.fontMetrics().ascent()), QString::fromLatin1(kCallStackNotAvailableText));
}

CallStackWindow::CallStackWindow(CallStackModel& model, DebugDatabase& database, CallStackHost& host, QWidget* parent)
    : QWidget(parent), model_(model), database_(database), host_(host)
{
    setObjectName(QStringLiteral("callStackWindow"));
    label_ = new QLabel(QStringLiteral("Stack"), this);
    label_->setObjectName(QStringLiteral("id1046"));
    list_ = new CallStackList(this);
    list_->setObjectName(QStringLiteral("id1032"));
    list_->setFont(ListingFont());
    list_->setContextMenuPolicy(Qt::NoContextMenu);
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Activate(list_->row(item)); });
    Refresh();
}

void CallStackWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CallStackWindow::Layout()
{
    // Docked, the label heads the list; floating, the list fills the bar.
    auto* dock = qobject_cast<QDockWidget*>(parentWidget());
    const bool floating = dock && dock->isFloating();
    label_->setVisible(!floating);
    const int top = floating ? 0 : 16;
    label_->setGeometry(4, 0, width() - 8, 16);
    list_->setGeometry(0, top, width(), qMax(0, height() - top));
}

void CallStackWindow::Refresh()
{
    if (!list_->Available())
        return;
    if (model_.TakeMarkClearRequest() && marked_)
        marked_->ClearMark();
    // The frames are named from the program counter's place too.
    std::optional<uint32_t> pc;
    if (CVARNODoc* document = host_.Document(); document && document->IsOpen())
        if (const std::optional<StoppedProcessor> processor = document->WhenStopped())
            pc = (*processor)->GetPC();
    const uint64_t revision = model_.Revision();
    if (revision == shownRevision_ && pc == shownPc_ && list_->count() > 0)
        return;
    shownRevision_ = revision;
    shownPc_ = pc;
    list_->setUpdatesEnabled(false);
    list_->clear();
    auto add = [this](const std::string& text, uint32_t value, uint32_t address) {
        auto* item = new QListWidgetItem(QString::fromStdString(text), list_);
        item->setData(Qt::UserRole, qulonglong(value));
        item->setData(kAddressRole, qulonglong(address));
    };
    if (pc) {
        // What the batch mode's bt and the debug adapter show, from one list.
        for (const StackFrame& frame : StackFrames(model_, database_, *pc, ShowsPushedData(database_))) {
            if (frame.kind == FrameKind::ProgramCounter)
                add(kProgramCounterLine, 0, frame.address);
            else
                add(FrameText(frame, model_), frame.value, frame.address);
        }
    } else {
        add(kProgramCounterLine, 0, 0);
    }
    list_->setUpdatesEnabled(true);
}

void CallStackWindow::SetAvailable(bool available)
{
    list_->SetAvailable(available);
    if (available)
        Refresh();
}

void CallStackWindow::ResetStack()
{
    model_.Reset();
    if (marked_)
        marked_->ClearMark();
    marked_.clear();
    shownRevision_ = ~uint64_t(0);
    shownPc_.reset();
    Refresh();
}

void CallStackWindow::ForgetView(CVARNOView* view)
{
    if (marked_ == view)
        marked_.clear();
}

void CallStackWindow::Activate(int line)
{
    CVARNODoc* document = host_.Document();
    if (!document || !document->IsOpen() || host_.RunInProgress() || line < 0 || line >= list_->count())
        return;
    if (line == 0) {
        if (const std::optional<StoppedProcessor> processor = document->WhenStopped())
            document->ShowLocation((*processor)->GetPC(), true);
        return;
    }
    bool ok = false;
    uint32_t address = uint32_t(list_->item(line)->data(kAddressRole).toULongLong(&ok));
    if (!ok)
        return;
    ModuleInfo* module = database_.ModuleForAddress(address);
    if (!module) {
        document->ShowLocation(address, false, true);
        return;
    }
    CVARNOView* view = host_.ViewOfModule(module);
    if (!view) {
        document->ShowLocation(address, false, true);
        marked_ = host_.ViewOfModule(module);
        return;
    }
    if (view == marked_) {
        view->ClearMark();
        marked_.clear();
        return;
    }
    if (marked_)
        marked_->ClearMark();
    if (database_.ModuleHasLines(module->index) && view->Mode() == VM_HLL) {
        // The line that holds the call, as the line table gives it.
        if (const SourcePosition at = FindSourcePosition(database_, address); at.module == module && at.line > 0)
            address = at.lineAddress;
    }
    marked_ = view;
    document->ShowLocation(address, false, true);
}

void CallStackWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    if (extend_)
        extend_(menu);
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
}

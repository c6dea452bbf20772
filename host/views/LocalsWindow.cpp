#include "views/LocalsWindow.h"

#include <QVBoxLayout>

#include "expr/Locals.h"
#include "views/ViewIds.h"
#include "views/WatchWindow.h"

LocalsWindow::LocalsWindow(const DataSource& source, QWidget* parent)
    : DataWindow(source, parent), locals_(std::make_unique<LocalsList>(*source.database))
{
    setObjectName(IdName(ID_LOCALS_BAR));
    setWindowTitle(QStringLiteral("Locals"));
    view_ = new WatchListView(locals_->List(), source, this);
    view_->setObjectName(IdName(ID_LOCALS_LIST));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    connect(view_, &WatchListView::updateAllRequested, this, &DataWindow::updateAllRequested);
    Refresh();
}

LocalsWindow::~LocalsWindow() = default;

int LocalsWindow::FirstColumnWidth() const
{
    return view_->columnWidth(0);
}

void LocalsWindow::SetFirstColumnWidth(int width)
{
    if (width > 0)
        view_->setColumnWidth(0, width);
}

void LocalsWindow::DoRefresh(const StoppedProcessor& processor)
{
    view_->HideEditor();
    locals_->RefreshLocals(processor);
}

QWidget* LocalsWindow::Content()
{
    return view_;
}

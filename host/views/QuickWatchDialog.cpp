/*
 * Shows one expression, evaluated by a QuickWatch model, in an expandable list with a status line
 * beneath it. Refresh, Recalculate and AddWatch each ask source_.WhenStopped() for the processor,
 * and without a stopped one they leave the model as it is. Text typed into the field reaches the
 * model only through Recalculate, so AddWatch works from what the model last took in. The status
 * line is derived from row 0 of the model's list and has to be rewritten after the model changes.
 */
#include "views/QuickWatchDialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "expr/QuickWatch.h"
#include "expr/WatchList.h"
#include "views/ViewIds.h"
#include "views/WatchWindow.h"

QuickWatchDialog::QuickWatchDialog(const DataSource& source, const StoppedProcessor& processor,
                                   const std::string& expression, std::function<WatchList*()> watchList,
                                   QWidget* parent)
    : QDialog(parent),
      source_(source),
      model_(std::make_unique<QuickWatch>(*source.database, processor, expression)),
      watchList_(std::move(watchList))
{
    setObjectName(IdName(ID_QUICK_WATCH_DIALOG));
    setWindowTitle(QStringLiteral("Quick Watch"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Expression:"), this), 0, 0);
    field_ = new QLineEdit(QString::fromLatin1(expression), this);
    field_->setObjectName(IdName(ID_QW_EXPRESSION));
    field_->setFont(DebugWindowFont());
    grid->addWidget(field_, 1, 0);
    view_ = new WatchListView(model_->List(), source, this);
    view_->setObjectName(IdName(ID_QW_LIST));
    QPalette pal = view_->palette();
    pal.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
    view_->setPalette(pal);
    view_->setMinimumSize(420, 220);
    grid->addWidget(view_, 2, 0);
    status_ = new QLabel(this);
    status_->setObjectName(IdName(ID_QW_STATUS));
    status_->setWordWrap(true);
    grid->addWidget(status_, 3, 0, 1, 2);
    auto* recalc = new QPushButton(QStringLiteral("&Recalculate"), this);
    auto* add = new QPushButton(QStringLiteral("&Add  Watch"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    recalc->setObjectName(IdName(ID_QW_RECALCULATE));
    add->setObjectName(IdName(ID_QW_ADD_WATCH));
    close->setObjectName(IdName(ID_QW_CLOSE));
    // A push button inside a QDialog is auto-default unless told otherwise and would take Enter as
    // a click; keyPressEvent wants that key for itself.
    for (QPushButton* b : {recalc, add, close})
        b->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(recalc);
    buttons->addWidget(add);
    buttons->addWidget(close);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 1, 2, 1);
    connect(recalc, &QPushButton::clicked, this, &QuickWatchDialog::Recalculate);
    connect(add, &QPushButton::clicked, this, &QuickWatchDialog::AddWatch);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    ShowStatus();
}

// The reason the expression has no value, under the list.
void QuickWatchDialog::ShowStatus()
{
    // Row(0) may be null; the line is then cleared, just as for a row without a reason, so an old
    // message does not linger.
    const WatchRow* row = model_->List().Row(0);
    status_->setText(row != nullptr && !row->reason.empty() ? QString::fromLatin1(row->reason) : QString());
}

// Defined here, where QuickWatch is a complete type; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
QuickWatchDialog::~QuickWatchDialog() = default;

void QuickWatchDialog::Refresh()
{
    // With the processor running the list keeps its last values.
    if (const std::optional<StoppedProcessor> processor = source_.WhenStopped())
        model_->List().RefreshAll(*processor, true);
    ShowStatus();
}

void QuickWatchDialog::Recalculate()
{
    const std::optional<StoppedProcessor> processor = source_.WhenStopped();
    if (!processor)
        return;
    // Closes an editor open in the list before the rows under it are recalculated.
    view_->HideEditor();
    model_->Recalculate(*processor, field_->text().toStdString());
    // Qt sets the flag when the user types. Clearing it here makes a second Enter do nothing until
    // the text is edited again; the Recalculate button does not look at the flag.
    field_->setModified(false);
    ShowStatus();
}

void QuickWatchDialog::AddWatch()
{
    const std::optional<StoppedProcessor> processor = source_.WhenStopped();
    if (!watchList_ || !processor)
        return;
    // Called only after the other checks have passed, because asking for the list can create and
    // show the Watch window.
    if (WatchList* watch = watchList_())
        model_->AddWatch(*processor, *watch);
}

void QuickWatchDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter recalculates a changed expression and never closes the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (field_->isModified())
            Recalculate();
        return;
    }
    QDialog::keyPressEvent(event);
}

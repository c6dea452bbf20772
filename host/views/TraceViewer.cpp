#include "views/TraceViewer.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/TraceLog.h"
#include "views/DataWindow.h"
#include "views/ViewIds.h"

namespace {

class CrossHatch : public QWidget {
public:
    explicit CrossHatch(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(rect(), QBrush(QColor(0x80, 0x80, 0x80), Qt::DiagCrossPattern));
    }
};

// Tab stops of 600, 1300 and 3000 twips (1/1440 inch) at the screen's
// resolution.
void SetTabStops(QTextEdit* edit)
{
    qreal dpi = edit->logicalDpiX();
    QTextOption option = edit->document()->defaultTextOption();
    QList<QTextOption::Tab> tabs;
    for (int twips : {600, 1300, 3000})
        tabs.append(QTextOption::Tab(twips * dpi / 1440.0, QTextOption::LeftTab));
    option.setTabs(tabs);
    edit->document()->setDefaultTextOption(option);
}

}  // namespace

TraceViewer::TraceViewer(const DataSource& source, std::string path, QWidget* parent)
    : QWidget(parent), source_(source), path_(std::move(path))
{
    setObjectName(IdName(ID_TRACE_BAR));
    setWindowTitle(QStringLiteral("Trace Viewer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    label_ = new QLabel(QStringLiteral("Trace"), this);
    label_->setObjectName(IdName(ID_TRACE_LABEL));
    layout->addWidget(label_);
    text_ = new QTextEdit(this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QTextEdit::NoWrap);
    text_->setFont(DebugWindowFont());
    text_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(text_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QMenu* menu = BuildContextMenu();
        menu->exec(text_->mapToGlobal(pos));
        delete menu;
    });
    layout->addWidget(text_, 1);
    hatch_ = new CrossHatch(this);
    hatch_->hide();
    resize(640, 300);
}

void TraceViewer::ReloadTrace()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    text_->clear();
    show();
    SetTabStops(text_);
    if (const std::optional<StoppedProcessor> cpu = source_.WhenStopped()) {
        std::vector<TracePiece> pieces = ReadTraceFile(path_, **cpu);
        QTextCursor cursor(text_->document());
        cursor.beginEditBlock();
        QTextCharFormat format;
        for (const TracePiece& piece : pieces) {
            format.setForeground(QColor(piece.color.r, piece.color.g, piece.color.b));
            cursor.insertText(QString::fromLatin1(piece.text.data(), int(piece.text.size())), format);
        }
        cursor.endEditBlock();
    }
    // An empty window reads as a window not yet filled: say why it is empty.
    if (text_->document()->isEmpty()) {
        QTextCharFormat grey;
        grey.setForeground(QColor(0x80, 0x80, 0x80));
        const QString line = source_.WhenStopped()
                                 ? QStringLiteral("The trace is empty: nothing has been traced into %1 yet.")
                                       .arg(QString::fromStdString(path_))
                                 : QStringLiteral("The trace is read when the program stops.");
        QTextCursor(text_->document()).insertText(line, grey);
    }
    QApplication::restoreOverrideCursor();
}

void TraceViewer::Clear()
{
    text_->clear();
}

void TraceViewer::SetTracing(bool tracing)
{
    tracing_ = tracing;
    hatch_->setGeometry(rect());
    hatch_->setVisible(tracing);
    hatch_->raise();
}

void TraceViewer::SetFloating(bool floating)
{
    label_->setVisible(!floating);
}

QMenu* TraceViewer::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    QAction* clear = menu->addAction(QStringLiteral("Clear"));
    clear->setObjectName(IdName(ID_TRACE_CLEAR));
    connect(clear, &QAction::triggered, this, &TraceViewer::Clear);
    QAction* reload = menu->addAction(QStringLiteral("Reload Trace"));
    reload->setObjectName(IdName(ID_TRACE_RELOAD));
    connect(reload, &QAction::triggered, this, &TraceViewer::ReloadTrace);
    menu->addSeparator();
    AddDockItems(menu, this);
    return menu;
}

void TraceViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (dockConnected_)
        return;
    if (QDockWidget* dock = DockOf(parentWidget())) {
        connect(dock, &QDockWidget::topLevelChanged, this, &TraceViewer::SetFloating);
        SetFloating(dock->isFloating());
        dockConnected_ = true;
    }
}

void TraceViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    hatch_->setGeometry(rect());
}

#include "views/AnalyserWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include "app/Analyser.h"
#include "views/DataWindow.h"
#include "views/InPlaceEdit.h"
#include "views/ViewIds.h"

AnalyserWindow::AnalyserWindow(Analyser& analyser, const DataSource& source, QWidget* parent)
    : QWidget(parent), analyser_(analyser), source_(source)
{
    setObjectName(IdName(ID_ANALYSER_BAR));
    setWindowTitle(QStringLiteral("Analyser"));
    auto named = [](QWidget* w, int id) {
        w->setObjectName(IdName(id));
        return w;
    };
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("CPU clock"), this), 0, 0);
    clock_ = new CInPlaceEdit(this, this);
    clock_->setObjectName(IdName(ID_AN_CLOCK));
    connect(clock_, &CInPlaceEdit::committed, this, &AnalyserWindow::ClockEntered);
    clock_->setMaximumWidth(90);
    clock_->show();
    grid->addWidget(clock_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("MHz"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("real runtime:"), this), 1, 0);
    runtime_ = static_cast<QLabel*>(named(new QLabel(this), ID_AN_RUNTIME));
    grid->addWidget(runtime_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("time of simulation :"), this), 2, 0);
    simulationTime_ = static_cast<QLabel*>(named(new QLabel(this), ID_AN_SIMULATION_TIME));
    grid->addWidget(simulationTime_, 2, 1, 1, 2);
    reset_ = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("&Reset"), this), ID_AN_RESET));
    grid->addWidget(reset_, 3, 0);
    autostart_ = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Autostart"), this), ID_AN_AUTOSTART));
    grid->addWidget(autostart_, 3, 1, 1, 2);

    measureOn_ =
        static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("measure point ON"), this), ID_AN_MEASURE_ON));
    grid->addWidget(measureOn_, 4, 0, 1, 3);
    measureText_ = static_cast<QLabel*>(named(new QLabel(this), ID_AN_MEASURE_TEXT));
    measureText_->setFont(DebugWindowFont());
    measureText_->setTextFormat(Qt::PlainText);
    measureText_->setMinimumHeight(measureText_->fontMetrics().height() * 5);
    measureText_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(measureText_, 5, 0, 1, 3);
    auto* hint = new QLabel(QString::fromLatin1(kMeasureStartHintText), this);
    hint->setObjectName(QStringLiteral("measureStartHint"));
    hint->setWordWrap(true);
    grid->addWidget(hint, 6, 0, 1, 3);

    trace_ = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Enable Trace"), this), ID_AN_TRACE));
    grid->addWidget(trace_, 7, 0);
    asmTrace_ = static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("ASM-Trace"), this), ID_AN_ASM_TRACE));
    watchTrace_ =
        static_cast<QRadioButton*>(named(new QRadioButton(QStringLiteral("Watch-Trace"), this), ID_AN_WATCH_TRACE));
    grid->addWidget(asmTrace_, 7, 1);
    grid->addWidget(watchTrace_, 7, 2);

    stimulationOn_ =
        static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("stimulation ON"), this), ID_AN_STIMULATION_ON));
    grid->addWidget(stimulationOn_, 8, 0);
    stimulationPath_ = static_cast<QLineEdit*>(named(new QLineEdit(this), ID_AN_STIMULATION_FILE));
    grid->addWidget(stimulationPath_, 8, 1, 1, 2);
    grid->setRowStretch(9, 1);

    connect(reset_, &QPushButton::clicked, this, [this] {
        if (source_.WhenStopped())
            analyser_.ResetCounter();
        Render();
    });
    connect(autostart_, &QCheckBox::toggled, this, [this](bool on) {
        if (!rendering_)
            analyser_.SetAutostart(on), Render();
    });
    connect(measureOn_, &QCheckBox::toggled, this, [this](bool on) {
        if (!rendering_ && source_.WhenStopped())
            analyser_.SetMeasureOn(on);
        Render();
    });
    connect(trace_, &QCheckBox::toggled, this, [this](bool on) {
        if (rendering_)
            return;
        if (source_.WhenStopped()) {
            analyser_.SetTraceEnabled(on);
            emit traceSwitched(analyser_.TraceEnabled());
        }
        Render();
    });
    connect(watchTrace_, &QRadioButton::toggled, this, [this](bool watch) {
        if (!rendering_)
            analyser_.ChooseTraceMode(watch), Render();
    });
    connect(stimulationOn_, &QCheckBox::toggled, this, [this](bool on) {
        if (rendering_)
            return;
        analyser_.SetStimulationPath(stimulationPath_->text().toStdString());
        analyser_.SetStimulationOn(on);
        Render();
    });
    connect(stimulationPath_, &QLineEdit::textEdited, this,
            [this](const QString& text) { analyser_.SetStimulationPath(text.toStdString()); });
    Render();
}

void AnalyserWindow::Render()
{
    rendering_ = true;
    const AnalyserControls& c = analyser_.Controls();
    if (!clock_->hasFocus())
        clock_->setText(QString::fromStdString(c.clockText));
    runtime_->setText(QString::fromStdString(c.realRuntimeText));
    simulationTime_->setText(QString::fromStdString(c.simulationTimeText));
    reset_->setEnabled(analyser_.ResetEnabled());
    autostart_->setChecked(c.autostartChecked);
    autostart_->setEnabled(c.autostartEnabled);
    measureOn_->setChecked(c.measureOnChecked);
    measureText_->setText(QString::fromStdString(c.measureText));
    trace_->setChecked(c.traceChecked);
    asmTrace_->setEnabled(c.traceModesEnabled);
    watchTrace_->setEnabled(c.traceModesEnabled);
    (c.watchTraceChosen ? watchTrace_ : asmTrace_)->setChecked(true);
    stimulationOn_->setChecked(c.stimulationChecked);
    if (stimulationPath_->text().toStdString() != c.stimulationPath)
        stimulationPath_->setText(QString::fromStdString(c.stimulationPath));
    stimulationPath_->setEnabled(c.stimulationPathEnabled);
    rendering_ = false;
}

void AnalyserWindow::Refresh()
{
    if (source_.WhenStopped())
        analyser_.UpdateTimeDisplay();
    Render();
}

void AnalyserWindow::SetClockText(const QString& text)
{
    analyser_.SetClockText(text.toStdString());
    clock_->setText(text);
    Refresh();
}

void AnalyserWindow::SetStimulationPath(const QString& path)
{
    analyser_.SetStimulationPath(path.toStdString());
    Render();
}

void AnalyserWindow::ClockEntered()
{
    analyser_.SetClockText(clock_->text().toStdString());
    if (source_.WhenStopped())
        analyser_.ClockReturn();
    clock_->clearFocus();
    Render();
}

QMenu* AnalyserWindow::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    QAction* dock = menu->addAction(QStringLiteral("Dock"));
    dock->setObjectName(IdName(ID_BAR_DOCK));
    dock->setCheckable(true);
    dock->setChecked(analyser_.DockingEnabled());
    connect(dock, &QAction::triggered, this, [this] {
        analyser_.ToggleDocking();
        if (QDockWidget* bar = DockOf(parentWidget())) {
            bar->setAllowedAreas(analyser_.DockingEnabled() ? Qt::AllDockWidgetAreas : Qt::NoDockWidgetArea);
            if (!analyser_.DockingEnabled())
                bar->setFloating(true);
        }
    });
    QAction* hide = menu->addAction(QStringLiteral("Hide"));
    hide->setObjectName(IdName(ID_BAR_HIDE));
    connect(hide, &QAction::triggered, this, [this] {
        QWidget* bar = DockOf(parentWidget());
        if (bar == nullptr)
            bar = this;
        bar->hide();
        analyser_.SetVisible(false);
    });
    return menu;
}

void AnalyserWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = BuildContextMenu();
    menu->exec(event->globalPos());
    delete menu;
}

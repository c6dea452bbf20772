// The Analyser bar (185): CPU clock, run times, Autostart, the measure
// point, the trace switch and the stimulation file, rendered from the
// Analyser's control state; every action goes to the Analyser.
#pragma once

#include <QWidget>

#include "views/DataSource.h"

class Analyser;
class CInPlaceEdit;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

class AnalyserWindow : public QWidget {
    Q_OBJECT

public:
    AnalyserWindow(Analyser& analyser, const DataSource& source, QWidget* parent = nullptr);

    // UpdateTimeDisplay of UpdateAll (nothing is read during a run).
    void Refresh();
    // The controls as the Analyser has them.
    void Render();
    // The restore of "SimClk" and "Stimulationfile".
    void SetClockText(const QString& text);
    void SetStimulationPath(const QString& path);

    // Menu 222 ("Dock", "Hide") as it would be shown.
    QMenu* BuildContextMenu();

    CInPlaceEdit* ClockField() { return clock_; }
    QLineEdit* StimulationField() { return stimulationPath_; }

signals:
    // The trace was switched on or off (the trace viewer hatches itself).
    void traceSwitched(bool on);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Enter in the clock field.
    void ClockEntered();

    Analyser& analyser_;
    const DataSource& source_;
    CInPlaceEdit* clock_;
    QLabel* runtime_;
    QLabel* simulationTime_;
    QPushButton* reset_;
    QCheckBox* autostart_;
    QCheckBox* measureOn_;
    QLabel* measureText_;
    QCheckBox* trace_;
    QRadioButton* asmTrace_;
    QRadioButton* watchTrace_;
    QCheckBox* stimulationOn_;
    QLineEdit* stimulationPath_;
    bool rendering_ = false;
};

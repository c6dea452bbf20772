// The Trace Viewer (bar 186): the trace file read back as numbered,
// coloured lines; a grey cross-hatch covers it while tracing is on.
#pragma once

#include <QWidget>

#include <string>

#include "views/DataSource.h"

class QLabel;
class QMenu;
class QTextEdit;

class TraceViewer : public QWidget {
    Q_OBJECT

public:
    // path: the trace file ("temptrace.log" in the working directory).
    TraceViewer(const DataSource& source, std::string path, QWidget* parent = nullptr);

    // Reads the file into the window and shows the window; a line says so
    // when the trace is empty or cannot be read yet. The disassembly is that of the current code memory.
    void ReloadTrace();
    // Empties the window; the file stays.
    void Clear();
    // The cross-hatch while the Analyser's trace is enabled.
    void SetTracing(bool tracing);
    bool Tracing() const { return tracing_; }
    // The label shows while docked; floating, the text fills the bar.
    void SetFloating(bool floating);

    QTextEdit* Text() { return text_; }
    QWidget* Hatch() { return hatch_; }
    // Menu 203 as it would be shown.
    QMenu* BuildContextMenu();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const DataSource& source_;
    std::string path_;
    QLabel* label_;
    QTextEdit* text_;
    QWidget* hatch_;
    bool tracing_ = false;
    bool dockConnected_ = false;
};

// The question the guarded step asks when a memory access meets a read or
// write breakpoint or leaves the configured memory: go on, or stop the run.
#pragma once

#include <QDialog>

#include <cstdint>

class AccessBreakDialog final : public QDialog {
public:
    // label: the kind of access ("XDATA-memory-read"); address and
    // programCounter as they are to be shown ("0x1234", "0x0100").
    AccessBreakDialog(int32_t language, const QString& label, const QString& address, const QString& programCounter,
                      QWidget* parent);

    // "Debug &Continue" (Enter) accepts, "Debug &Stop" (Escape, closing) rejects.
    static int AnswerOf(int execResult) { return execResult == QDialog::Accepted ? 0 : -1; }
};

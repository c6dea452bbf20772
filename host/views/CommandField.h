// The command input window (control 136): an editable drop-down in the
// Debug toolbar whose list is the history of the last 15 commands entered.
// After Enter the field is emptied for the next command (the history keeps
// it); messages go to the main window's message line, never into the field.
#pragma once

#include <QComboBox>

#include <functional>

inline constexpr int kCommandHistoryLength = 15;

class CommandField : public QComboBox {
    Q_OBJECT

public:
    explicit CommandField(QWidget* parent = nullptr);

    // Enter runs this with the field's text (the interpreter may also read
    // the field itself).
    void SetExecutor(std::function<void(const QString&)> execute) { execute_ = std::move(execute); }

    QString Text() const;
    QStringList History() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Enter, before the combo box sees it; false for a key repeat when the
    // text was recorded already.
    void Enter(bool autoRepeat);

    std::function<void(const QString&)> execute_;
    // What a held Enter repeats once the field has been emptied.
    QString lastEntered_;
};

// The command input window (control 136): an editable drop-down in the
// Debug toolbar whose list is the history of the last 15 commands entered.
// Its text field doubles as the one-line message area ("***" texts).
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

    // A message: the field shows it, the history is unchanged.
    void SetMessage(const QString& text);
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
};

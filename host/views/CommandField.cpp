#include "views/CommandField.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>

CommandField::CommandField(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("id136"));
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxCount(kCommandHistoryLength + 1);
    setFixedWidth(350);
    setMaxVisibleItems(150 / qMax(1, fontMetrics().height() + 2));
    setToolTip(QStringLiteral("Command input window"));
    setStatusTip(QStringLiteral("Command input window"));
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lineEdit()->installEventFilter(this);
    // A history entry picked from the list goes into the field; Enter runs it.
    connect(this, &QComboBox::activated, this, [this](int index) { setEditText(itemText(index)); });
}

QString CommandField::Text() const
{
    return currentText();
}

QStringList CommandField::History() const
{
    QStringList list;
    for (int i = 0; i < count(); ++i)
        list << itemText(i);
    return list;
}

bool CommandField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Enter(key->isAutoRepeat());
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CommandField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Enter(event->isAutoRepeat());
        return;
    }
    QComboBox::keyPressEvent(event);
}

void CommandField::Enter(bool autoRepeat)
{
    QString text = currentText();
    if (autoRepeat && text.isEmpty())
        text = lastEntered_;
    if (!autoRepeat && !text.isEmpty() && !text.startsWith(QStringLiteral("***"))) {
        insertItem(0, text);
        while (count() > kCommandHistoryLength)
            removeItem(count() - 1);
    }
    lastEntered_ = text;
    // Emptied before the command runs: the command may open a dialog or
    // start a run, and what is typed meanwhile must not extend the old text.
    setCurrentIndex(-1);
    setEditText(QString());
    if (execute_)
        execute_(text);
}

// "View Data as..." (dialog 179): a basic type for a symbol, or a pointer
// to that type in one memory space.
#pragma once

#include <QDialog>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;

class ViewDataAsDialog : public QDialog {
    Q_OBJECT

public:
    // exec() answers this when "Delete" was chosen.
    static constexpr int Deleted = 2;

    // current: the type as WatchList::ViewDataAsCurrent gives it.
    explicit ViewDataAsDialog(int current, QWidget* parent = nullptr);

    // Type 2-8, with the pointer's space code in bits 8-15 when "pointer
    // to:" is checked.
    int Choice() const;

    QButtonGroup* Types() { return types_; }
    QButtonGroup* Spaces() { return spaces_; }
    QCheckBox* PointerBox() { return pointer_; }

private:
    void PointerToggled(bool checked);

    QButtonGroup* types_;
    QButtonGroup* spaces_;
    QCheckBox* pointer_;
};

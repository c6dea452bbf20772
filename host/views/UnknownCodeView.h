// CViewUnknown: the disassembly of code outside every module (a program
// loaded from a hex file, "CONST" blocks, an address the program counter
// reaches outside the modules). It shows a window of instructions from a
// requested address that grows as the user scrolls down.
#pragma once

#include "views/ListingView.h"

inline constexpr const char* kUnknownCodeTitle = "Code outside the loaded modules... ";

class CViewUnknown : public CVARNOView {
    Q_OBJECT

public:
    explicit CViewUnknown(ListingHost& host, QWidget* parent = nullptr);

    // Fills or extends the rows so that the address is shown.
    void ShowAddress(uint32_t address);
    void Update(int hint) override;
    uint32_t FirstAddress() const { return first_; }
    uint32_t EndAddress() const { return end_; }

    Marks MarksOf(int row) const override;
    QColor TextColor(int row, int column) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    static const std::vector<ListingColumn>& Columns();
    void AppendRow();
    ListingRow MakeRow(CProcessor& processor, uint32_t address, uint32_t& next) const;
    // A one-line scroll down while the last rows are visible adds a row.
    void GrowIfAtEnd();

    bool columnsCreated_ = false;
    uint32_t first_ = 0;
    uint32_t end_ = 0;
    int64_t lastRequested_ = -1;
};

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "views/BreakpointsDialog.h"
#include <map>

#include "app/CodePointCommands.h"
#include "app/ProcessorBinding.h"
#include "app/SessionDocument.h"
#include "app/SessionState.h"
#include "tests/app/QuietFrame.h"
#include "tests/views/ViewsTestSupport.h"
#include "views/InPlaceEdit.h"
#include "views/TracepointEditDialog.h"

namespace {

class RecordingDisplay : public CodePointDisplay {
public:
    std::vector<uint32_t> redrawn;
    int memoryRefreshes = 0;
    void RedrawAddress(uint32_t address) override { redrawn.push_back(address); }
    void RefreshMemoryWindows() override { ++memoryRefreshes; }
    bool AnalyserVisible() override { return false; }
    void UpdateAnalyserMeasure() override {}
    void UpdateAnalyserStimulation() override {}
};

class CodePointDialogsTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ASSERT_TRUE(binding.LoadProcessorLibrary(CTRLCORE_PATH));
        ASSERT_EQ(binding.Processor(), cpu);
    }
    void TearDown() override
    {
        for (uint32_t a : {0x100u, 0x200u})
            cpu->ClearCodePoint(a, MS_CODE);
        cpu->ClearCodePoint(0x20, 'x');
    }
    // The plug-in's calls reach the document's database.
    ScopedExportedState exported;
    apptest::RecordingMessages messages;
    ProcessorBinding binding{messages};
    SessionPaths paths;
    apptest::QuietFrame frame;
    CVARNODoc doc{paths, binding, exported.Database(), frame};
    RecordingDisplay display;
};

TEST_F(CodePointDialogsTest, BreakpointsToggleOnlyCodeBreakpointsAndDeleteInTheirSpace)
{
    cpu->SetCodePoint(0x100, CPF_BREAK, MS_CODE);
    cpu->SetCodePoint(0x200, CPF_BREAK | CPF_DISABLED, MS_CODE);
    cpu->SetCodePoint(0x20, CPF_READ, 'x');
    BreakpointsDialog dialog(doc, display);
    dialog.show();
    QListWidget* list = dialog.List();
    ASSERT_EQ(list->count(), 3);
    std::map<uint32_t, int> icons;
    int access = -1;
    for (int r = 0; r < list->count(); ++r) {
        icons[list->item(r)->data(Qt::UserRole).toUInt()] = list->item(r)->data(Qt::UserRole + 1).toInt();
        if (list->item(r)->text().contains("/x - R"))
            access = r;
    }
    EXPECT_EQ(icons[0x100], BI_ENABLED);
    EXPECT_EQ(icons[0x200], BI_DISABLED);
    ASSERT_GE(access, 0);
    EXPECT_EQ(list->item(access)->text(), ": 0x0020 /x - R");
    EXPECT_FALSE(list->item(access)->icon().isNull());

    list->selectAll();
    dialog.findChild<QPushButton*>("id1037")->click();
    EXPECT_EQ(cpu->GetRawFlags(0x100, MS_CODE) & (CPF_BREAK | CPF_DISABLED), CPF_BREAK | CPF_DISABLED);
    EXPECT_EQ(cpu->GetRawFlags(0x200, MS_CODE) & (CPF_BREAK | CPF_DISABLED), CPF_BREAK);
    EXPECT_EQ(cpu->GetRawFlags(0x20, 'x') & (CPF_READ | CPF_WRITE), CPF_READ);  // never toggled

    list->clearSelection();
    list->item(access)->setSelected(true);
    dialog.findChild<QPushButton*>("id1036")->click();
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(cpu->GetRawFlags(0x20, 'x') & CPF_READ, 0);
    EXPECT_EQ(display.memoryRefreshes, 1);
    EXPECT_NE(cpu->GetRawFlags(0x100, MS_CODE) & CPF_BREAK, 0);  // the code point is untouched
}

// The current code breakpoint's condition, hit count and log message: shown
// in the fields and its row, changed with Apply, refused with the reason
// (and nothing changed) when faulty; an access break takes none.
TEST_F(CodePointDialogsTest, BreakpointsShowAndEditTheRulesOfCodeBreakpoints)
{
    cpu->SetCodePoint(0x100, CPF_BREAK, MS_CODE);
    cpu->SetCodePoint(0x20, CPF_READ, 'x');
    ASSERT_TRUE(doc.breakRules.Set({0x100}, {"1 == 1", "%2", ""}));
    BreakpointsDialog dialog(doc, display);
    dialog.show();
    QListWidget* list = dialog.List();
    ASSERT_EQ(list->count(), 2);
    const int code = list->item(0)->data(Qt::UserRole).toUInt() == 0x100 ? 0 : 1;
    EXPECT_TRUE(list->item(code)->text().endsWith("   if 1 == 1   hits %2")) << list->item(code)->text().toStdString();
    list->setCurrentRow(code);
    EXPECT_EQ(dialog.ConditionField()->text(), "1 == 1");
    EXPECT_EQ(dialog.HitCountField()->text(), "%2");
    EXPECT_EQ(dialog.LogMessageField()->text(), "");
    EXPECT_EQ(dialog.HitsLabel()->text(), "0");
    EXPECT_TRUE(dialog.ConditionField()->isEnabled());

    dialog.ConditionField()->setText("1 ==");
    dialog.findChild<QPushButton*>("bpApply")->click();
    EXPECT_TRUE(dialog.ReasonLabel()->text().startsWith("the condition \"1 ==\" is faulty"))
        << dialog.ReasonLabel()->text().toStdString();
    EXPECT_EQ(doc.breakRules.At(0x100), (BreakRule{"1 == 1", "%2", ""}));

    dialog.ConditionField()->clear();
    dialog.HitCountField()->clear();
    dialog.LogMessageField()->setText("at {2 + 2}");
    dialog.LogMessageField()->setFocus();
    QTest::keyClick(dialog.LogMessageField(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());  // Enter applies the rule; it is not OK
    EXPECT_EQ(dialog.ReasonLabel()->text(), "");
    EXPECT_EQ(doc.breakRules.At(0x100), (BreakRule{"", "", "at {2 + 2}"}));
    EXPECT_TRUE(list->item(code)->text().endsWith(", 0x0100   log: at {2 + 2}"))
        << list->item(code)->text().toStdString();
    EXPECT_EQ(list->currentRow(), code);

    list->setCurrentRow(1 - code);
    EXPECT_FALSE(dialog.ConditionField()->isEnabled());
    EXPECT_EQ(dialog.LogMessageField()->text(), "");
    EXPECT_FALSE(dialog.ApplyRule());

    list->clearSelection();
    list->item(code)->setSelected(true);
    dialog.findChild<QPushButton*>("id1036")->click();
    EXPECT_FALSE(doc.breakRules.Any());
}

TEST_F(CodePointDialogsTest, TracepointEditAddsEditsAndDeletesExpressions)
{
    doc.tracepoint.set = true;
    doc.tracepoint.address = 0x123;
    doc.tracepoint.expressions = {"c"};
    TracepointEditDialog dialog(doc);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.AddressLabel()->text(), "0x0123");
    ASSERT_EQ(dialog.List()->rowCount(), 2);
    EXPECT_FALSE(dialog.DeleteButton()->isEnabled());
    auto click = [&](int row) {
        QRect r = dialog.List()->visualItemRect(dialog.List()->item(row, 0));
        QTest::mouseClick(dialog.List()->viewport(), Qt::LeftButton, {}, r.center());
    };
    click(1);
    ASSERT_TRUE(dialog.Editor()->isVisible());
    EXPECT_FALSE(dialog.DeleteButton()->isEnabled());  // the empty last row
    QTest::keyClicks(dialog.Editor(), "i");
    QTest::keyClick(dialog.Editor(), Qt::Key_Return);
    ASSERT_EQ(dialog.List()->rowCount(), 3);
    EXPECT_EQ(dialog.List()->item(1, 0)->text(), "i");
    EXPECT_EQ(dialog.Model().EditedRow(), 2);  // the editor moved to the new empty row
    EXPECT_TRUE(dialog.isVisible());           // Return does not close the dialog
    click(0);
    EXPECT_TRUE(dialog.DeleteButton()->isEnabled());
    dialog.DeleteButton()->click();
    EXPECT_FALSE(dialog.Editor()->isVisible());
    ASSERT_EQ(dialog.List()->rowCount(), 2);
    dialog.findChild<QPushButton*>("id1")->click();
    EXPECT_EQ(doc.tracepoint.expressions, std::vector<std::string>{"i"});

    doc.tracepoint.set = false;
    TracepointEditDialog none(doc);
    EXPECT_EQ(none.AddressLabel()->text(), "");
}

}  // namespace

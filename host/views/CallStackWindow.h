// The call stack window (bar 183): the calls and interrupt entries open in
// the program, newest first under "Program Counter", as the plug-in reported
// them, each with the procedure it entered and the caller's place; pushed
// data only for a program without an SDCC debug file, labelled as such. The run
// thread records into the CallStackModel; this window shows a copy taken on
// the GUI thread once the program has stopped, and the message "(call stack
// not available while running)" while it runs.
#pragma once

#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CallStackModel;
class CVARNODoc;
class CVARNOView;
class DebugDatabase;
class QLabel;
struct ModuleInfo;

class CallStackHost {
public:
    virtual ~CallStackHost() = default;
    virtual CVARNODoc* Document() = 0;
    // The listing that shows a module, null when none does.
    virtual CVARNOView* ViewOfModule(const ModuleInfo* module) = 0;
    virtual bool RunInProgress() = 0;
};

class CallStackList : public QListWidget {
public:
    explicit CallStackList(QWidget* parent) : QListWidget(parent) {}
    void SetAvailable(bool available);
    bool Available() const { return available_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool available_ = true;
};

class CallStackWindow : public QWidget {
    Q_OBJECT

public:
    CallStackWindow(CallStackModel& model, DebugDatabase& database, CallStackHost& host, QWidget* parent = nullptr);

    // The model's lines into the list, when they changed; clears the
    // caller's mark a return asked to clear.
    void Refresh();
    void SetAvailable(bool available);
    bool Available() const { return list_->Available(); }
    // CPU reset: only "Program Counter", no mark.
    void ResetStack();
    // A double click on a line.
    void Activate(int line);
    QListWidget* List() const { return list_; }
    CVARNOView* MarkedView() const { return marked_.data(); }
    // Context menu entries beyond the list's own (Float/Dock Window).
    void SetMenuExtender(std::function<void(class QMenu&)> extend) { extend_ = std::move(extend); }
    void ForgetView(CVARNOView* view);
    // The label heads the list while docked; floating, the list fills the bar.
    void Layout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CallStackModel& model_;
    DebugDatabase& database_;
    CallStackHost& host_;
    QLabel* label_ = nullptr;
    CallStackList* list_ = nullptr;
    QPointer<CVARNOView> marked_;
    uint64_t shownRevision_ = ~uint64_t(0);
    std::optional<uint32_t> shownPc_;
    // A line's address: the program counter, a call site, an interrupted
    // address, the address after a pushed pair.
    static constexpr int kAddressRole = Qt::UserRole + 1;
    std::function<void(QMenu&)> extend_;
};

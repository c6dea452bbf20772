#include "app/RunControl.h"

#include <algorithm>
#include <chrono>

#include "app/BreakpointRules.h"
#include "debuginfo/DebugDatabase.h"

namespace {

bool StartsLine(const DebugDatabase* database, uint32_t address)
{
    return database != nullptr && database->HasLineAt(address);
}

// Whether a -1 stop was a breakpoint or temporary stop at the PC, as opposed
// to a stop of the plug-in itself.
void NoteStopAtCodePoint(const RunParameters& p)
{
    if (!p.stoppedAtCodePoint)
        return;
    const int32_t flags = p.processor->GetRawFlags(p.processor->GetPC(), MS_CODE);
    p.stoppedAtCodePoint->store(((flags & CPF_BREAK) && !(flags & CPF_DISABLED)) || (flags & CPF_TEMP),
                                std::memory_order_release);
}

// A -1 stop at an enabled breakpoint that its rule lets go on (a condition
// that does not hold, a hit the count skips, a logpoint). A temporary stop
// there is the goal of a step or of Run to Cursor, and stops.
bool BreakpointGoesOn(const RunParameters& p)
{
    const uint32_t pc = p.processor->GetPC();
    const int32_t flags = p.processor->GetRawFlags(pc, MS_CODE);
    if (!(flags & CPF_BREAK) || (flags & (CPF_DISABLED | CPF_TEMP)))
        return false;
    std::string why;
    if (p.rules->GoesOn(*p.processor, pc, why))
        return true;
    if (p.conditionFault != nullptr)
        *p.conditionFault = why;
    return false;
}

// The -1 stop: a temporary stop there is used up.
void SettleStop(const RunParameters& p, uint32_t pc)
{
    if (p.temporaryStops != nullptr)
        p.temporaryStops->Settle(*p.processor, pc);
    else
        p.processor->ClearTemporaryBreakpoint(pc);
}

}  // namespace

void RunMailbox::Open()
{
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    edits_.clear();
    control.store(kRunning, std::memory_order_release);
}

bool RunMailbox::Post(ProcessorEdit edit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_)
        return false;
    edits_.push_back(std::move(edit));
    control.fetch_or(kMail, std::memory_order_acq_rel);
    return true;
}

void RunMailbox::Deliver(CProcessor& processor)
{
    std::vector<ProcessorEdit> edits;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        edits.swap(edits_);
        control.fetch_and(~kMail, std::memory_order_acq_rel);
    }
    for (ProcessorEdit& edit : edits)
        edit(processor);
}

void RunMailbox::Close(CProcessor& processor)
{
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    for (ProcessorEdit& edit : edits_)
        edit(processor);
    edits_.clear();
    control.fetch_and(~kMail, std::memory_order_acq_rel);
}

namespace {

uint32_t StackPointer(CProcessor& processor)
{
    uint32_t sp = 0;
    processor.Read(0x81, &sp, MS_DATA);
    return sp & 0xFF;
}

// The source line of the address in the procedure, 0 when none.
uint32_t LineIn(const DebugDatabase& database, const ProcedureInfo* procedure, uint32_t address)
{
    const ModuleInfo* module = database.ModuleForAddress(address);
    uint32_t line = 0;
    if (module == nullptr || !database.LineForAddress(address, module->index, procedure, line))
        return 0;
    return line;
}

// Where a Step Over or Step Out begins: the frame of the program counter.
void BeginStep(StepFrame& step, CProcessor& processor, const DebugDatabase* database)
{
    step = StepFrame{};
    step.begun = true;
    step.sp = StackPointer(processor);
    const uint32_t pc = processor.GetPC();
    if (database != nullptr) {
        step.procedure = database->ProcedureForAddress(pc);
        if (step.procedure != nullptr)
            step.line = LineIn(*database, step.procedure, pc);
    }
}

// Step Over at a line start with no call of the step open: ends in its own
// frame on another line, or once the frame has returned (SP below its start).
bool StepOverEndsAt(const RunParameters& p, const StepFrame& step, uint32_t pc, uint32_t sp, bool& inRange)
{
    inRange = step.procedure != nullptr && step.procedure->Contains(pc);
    if (sp < step.sp)
        return true;
    if (!inRange)
        return false;  // an interrupt routine, or code the frame jumped to
    const std::vector<uint16_t>* lines = p.database->LinesAt(pc);
    return lines == nullptr || std::find(lines->begin(), lines->end(), uint16_t(step.line)) == lines->end();
}

}  // namespace

int RunWorker(const RunParameters& p)
{
    CProcessor& processor = *p.processor;
    RunMailbox& mailbox = *p.mailbox;
    const bool lineMode = (p.mode & RM_LINE) != 0;
    const bool stepOut = (p.mode & RM_STEP_OUT) != 0;
    const bool stepOver = (p.mode & RM_STEP_OVER) != 0 && p.database != nullptr;

    // Step Out ends at the return of the frame it started in: a return met
    // while SP is above its value at the start belongs to a procedure
    // called, or an interrupt entered, during the step.
    StepFrame scratch;
    StepFrame& step = p.step != nullptr ? *p.step : scratch;
    if ((stepOut || stepOver) && !step.begun)
        BeginStep(step, processor, p.database);

    uint64_t remaining = p.instructionLimit;
    const bool limited = remaining != 0;
    bool lift = p.liftStartBreakpoint;
    // A plain run has nothing to check between instructions but the stop
    // flag, and the count of a run with a limit; it gets a loop of its own, as
    // tight as the host can make it, one load of the mailbox word per step.
    const bool plain = !lineMode && !stepOut && !stepOver && !lift;
    // The 32-bit cycle counter wraps every few minutes of simulated time:
    // the clock notes it every 65536 steps, long before it can wrap twice.
    uint32_t steps = 0;
    auto noteClock = [&] {
        if (__builtin_expect((++steps & 0xFFFF) == 0, 0) && p.clock != nullptr)
            p.clock->Note(processor);
    };
    int result;
    for (;;) {
        int32_t r;
        bool returning = false;
        if (plain && !limited) {
            for (;;) {
                r = processor.Execute();
                if (__builtin_expect(r != 0, 0) ||
                    __builtin_expect(mailbox.control.load(std::memory_order_acquire) != RunMailbox::kRunning, 0))
                    break;
                noteClock();
            }
        } else if (plain) {
            // Every instruction counts, the one that ends the loop included.
            // The count goes in pieces that end where the clock's next note
            // is due, so the loop itself tests nothing more than the count.
            for (;;) {
                const uint64_t toNote = 0x10000 - (steps & 0xFFFF);
                const uint64_t piece = remaining < toNote ? remaining : toNote;
                uint64_t left = piece;
                do {
                    r = processor.Execute();
                } while (__builtin_expect(r == 0, 1) && __builtin_expect(--left != 0, 1) &&
                         __builtin_expect(mailbox.control.load(std::memory_order_acquire) == RunMailbox::kRunning, 1));
                if (r != 0)
                    --left;
                remaining -= piece - left;
                steps += uint32_t(piece - left);
                if (r != 0 || left != 0 || remaining == 0)
                    break;
                if (p.clock != nullptr)
                    p.clock->Note(processor);
                // The mailbox test the piece's last instruction did not make.
                if (mailbox.control.load(std::memory_order_acquire) != RunMailbox::kRunning)
                    break;
            }
        } else {
            const uint32_t pc = processor.GetPC();
            if (stepOut)
                returning = processor.IsReturnInstruction(pc) && StackPointer(processor) <= step.sp;
            if (stepOver && !step.inCall) {
                if (const uint32_t after = processor.GetStepOverAddress(pc); after != pc) {
                    step.inCall = true;
                    step.callReturn = after;
                    step.callSp = StackPointer(processor);
                }
            }
            if (lift) {
                lift = false;
                const int32_t flags = processor.GetCodePointFlags(pc, 0, MS_CODE);
                if ((flags & CPF_BREAK) && !(flags & CPF_DISABLED)) {
                    r = ExecuteOverCodePoint(processor);
                    processor.ActivateCodePoint(pc);
                } else {
                    r = processor.Execute();
                }
            } else {
                r = processor.Execute();
            }
            if (limited)
                --remaining;
            noteClock();
        }
        if (__builtin_expect(mailbox.control.load(std::memory_order_acquire) & RunMailbox::kMail, 0))
            mailbox.Deliver(processor);
        if (r == -1 && p.frameStop && processor.GetPC() == p.frameStopAddress &&
            StackPointer(processor) > p.frameStopSp &&
            (processor.GetRawFlags(p.frameStopAddress, MS_CODE) & CPF_TEMP)) {
            // A deeper frame returns to the stop's address: not the step's end.
            r = ExecuteOverCodePoint(processor);
            if (r == 0)
                continue;
        }
        // What the instruction executed over ends (a step's line, a return)
        // is checked below as for any other.
        if (r == -1 && p.rules != nullptr && BreakpointGoesOn(p))
            r = ExecuteOverCodePoint(processor);
        if (r == -1) {
            // A code point before the instruction: it did not execute.
            mailbox.ClearRunning();
            NoteStopAtCodePoint(p);
            SettleStop(p, processor.GetPC());
            result = RR_STOPPED;
            break;
        }
        if (!mailbox.Running()) {
            result = RR_STOP_REQUESTED;
            break;
        }
        if (limited && remaining == 0 && r == 0) {
            mailbox.ClearRunning();
            result = RR_LIMIT;
            break;
        }
        if (returning) {
            mailbox.ClearRunning();
            step.begun = false;
            result = RR_RETURN_EXECUTED;
            break;
        }
        if (stepOver) {
            const uint32_t pc = processor.GetPC();
            const uint32_t sp = StackPointer(processor);
            // A call returns to the address after it with SP where it was;
            // the same address with SP higher is a deeper recursion's return.
            if (step.inCall && pc == step.callReturn && sp <= step.callSp)
                step.inCall = false;
            bool inRange = false;
            if (!step.inCall && StartsLine(p.database, pc) && StepOverEndsAt(p, step, pc, sp, inRange)) {
                mailbox.ClearRunning();
                step.begun = false;
                result = inRange ? RR_LINE_IN_RANGE : RR_LINE_REACHED;
                break;
            }
        } else if (lineMode && StartsLine(p.database, processor.GetPC())) {
            mailbox.ClearRunning();
            result = RR_LINE_REACHED;
            break;
        }
        if (r != 0) {
            // Whatever ends the run clears the flag, or the end would never
            // be handled.
            mailbox.ClearRunning();
            result = r;
            break;
        }
    }

    const uint32_t pc = processor.GetPC();
    mailbox.Close(processor);
    if (p.mainWindow != nullptr)
        p.mainWindow->PostRunEnded(pc);
    if (p.clock != nullptr)
        p.clock->Note(processor);
    return result;
}

RunControl::~RunControl()
{
    EndRunForClose();
}

void RunControl::JoinFinishedWorker()
{
    if (worker_.joinable() && !IsRunInProgress())
        worker_.join();
}

void RunControl::WorkerMain(RunParameters parameters)
{
    const int result = RunWorker(parameters);
    lastResult_.store(result, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(endMutex_);
        workerActive_.store(false, std::memory_order_release);
    }
    endSignal_.notify_all();
}

bool RunControl::ShowProgramCounter()
{
    if (host_.ShowLocation(processor_->GetPC()))
        return true;
    host_.SetCommandBoxText(kModuleNotAvailableText);
    return false;
}

bool RunControl::StartRun(int mode)
{
    if (processor_ == nullptr || IsRunInProgress())
        return false;
    JoinFinishedWorker();

    const uint32_t pc = processor_->GetPC();
    const int32_t flags = processor_->GetCodePointFlags(pc, 0, MS_CODE);
    // A step that follows frames passes the breakpoint in its worker, which
    // must see that first instruction: a call, or the return to step out of.
    const bool frameStep = (mode & (RM_STEP_OVER | RM_STEP_OUT)) != 0;
    if (!frameStep) {
        step_.begun = false;
        lastStepMode_ = RM_PLAIN;
    } else {
        lastStepMode_ = mode;
    }
    if (!frameStep && (flags & CPF_BREAK) && !(flags & CPF_DISABLED)) {
        ExecuteOverCodePoint(*processor_);
        processor_->ActivateCodePoint(pc);
        if ((mode & RM_LINE) && StartsLine(database_, processor_->GetPC())) {
            host_.RunBegan();
            ShowProgramCounter();
            host_.RunFinished(RR_LINE_REACHED);
            return false;
        }
    }

    // A rule whose breakpoint went by another way than the session's (a
    // plug-in command, a cleared list) is gone with it.
    if (rules_ != nullptr)
        rules_->Prune(*processor_);
    mailbox_.Open();
    endOfRunHandled_ = false;
    parameters_ = RunParameters{processor_, database_, &mailbox_, mode, &host_, &stops_};
    parameters_.clock = &clock_;
    parameters_.instructionLimit = nextLimit_;
    nextLimit_ = 0;
    stoppedAtCodePoint_.store(false, std::memory_order_release);
    parameters_.stoppedAtCodePoint = &stoppedAtCodePoint_;
    parameters_.step = &step_;
    parameters_.liftStartBreakpoint = frameStep;
    parameters_.frameStop = nextFrameStop_;
    parameters_.frameStopAddress = nextFrameStopAddress_;
    parameters_.frameStopSp = nextFrameStopSp_;
    nextFrameStop_ = false;
    conditionFault_.clear();
    parameters_.rules = rules_;
    parameters_.conditionFault = &conditionFault_;
    workerActive_.store(true, std::memory_order_release);
    host_.RunBegan();
    worker_ = std::thread(&RunControl::WorkerMain, this, parameters_);
    return true;
}

bool RunControl::Run()
{
    if (processor_ == nullptr || IsRunInProgress())
        return false;
    host_.RunStartHook();
    host_.SetCallStackAvailable(false);
    StartRun(RM_PLAIN);
    return true;
}

void RunControl::Stop()
{
    mailbox_.ClearRunning();
}

bool RunControl::Edit(CProcessor& processor, ProcessorEdit edit)
{
    if (mailbox_.Post(edit))
        return false;
    edit(processor);
    return true;
}

void RunControl::ExecuteOne()
{
    const uint32_t pc = processor_->GetPC();
    if (processor_->Execute() != -1)
        return;
    // Only a code point at the PC stops before its instruction; a stack
    // overflow or a data breakpoint stops after it, and the step is done.
    const int32_t flags = processor_->GetRawFlags(pc, MS_CODE);
    if (processor_->GetPC() != pc || !(((flags & CPF_BREAK) && !(flags & CPF_DISABLED)) || (flags & CPF_TEMP)))
        return;
    const SavedCodePoint saved = SaveCodePoint(*processor_, pc);
    processor_->ClearCodePoint(pc, MS_CODE);
    processor_->Execute();
    if (saved.word & CPF_TEMP)
        stops_.Restore(*processor_, pc);  // the stop is used up; the user's mark comes back
    else
        PutBackCodePoint(*processor_, pc, saved);
}

bool RunControl::StepInto(int viewMode)
{
    if (processor_ == nullptr || IsRunInProgress())
        return false;
    JoinFinishedWorker();
    host_.RunStartHook();
    ShowProgramCounter();
    if (viewMode == VM_ASM || viewMode == VM_MIX) {
        host_.RunBegan();
        ExecuteOne();
        const bool shown = ShowProgramCounter();
        host_.UpdateAll();
        // Clearing the box would wipe the message just written.
        if (shown)
            host_.SetCommandBoxText("");
        host_.RunFinished(RR_STEPPED);
        return true;
    }
    // With a worker started the windows are refreshed when it ends; not
    // while it owns the processor.
    if (!StartRun(RM_LINE))
        host_.UpdateAll();
    return true;
}

bool RunControl::StepOver(int viewMode)
{
    if (processor_ == nullptr || IsRunInProgress())
        return false;
    JoinFinishedWorker();
    const uint32_t pc = processor_->GetPC();
    if (viewMode == VM_ASM || viewMode == VM_MIX) {
        const uint32_t next = processor_->GetStepOverAddress(pc);
        if (next == pc)
            return StepInto(viewMode);
        stops_.Set(*processor_, next);
        nextFrameStop_ = true;
        nextFrameStopAddress_ = next;
        nextFrameStopSp_ = StackPointer(*processor_);
        host_.RunStartHook();
        StartRun(RM_PLAIN);
        return true;
    }
    // Outside every procedure there is no frame to stay in.
    if (database_ == nullptr || database_->ProcedureForAddress(pc) == nullptr)
        return StepInto(viewMode);
    step_.begun = false;
    host_.RunStartHook();
    StartRun(RM_STEP_OVER);
    return true;
}

bool RunControl::StepOut()
{
    if (processor_ == nullptr || IsRunInProgress())
        return false;
    step_.begun = false;
    host_.RunStartHook();
    StartRun(RM_STEP_OUT);
    return true;
}

bool RunControl::ContinueStep()
{
    if (processor_ == nullptr || IsRunInProgress())
        return false;
    JoinFinishedWorker();
    if (lastStepMode_ == RM_PLAIN) {
        // An assembler Step Over whose temporary stop is still set: on to
        // it, in the same frame.
        if (!parameters_.frameStop || !stops_.Pending(parameters_.frameStopAddress))
            return false;
        nextFrameStop_ = true;
        nextFrameStopAddress_ = parameters_.frameStopAddress;
        nextFrameStopSp_ = parameters_.frameStopSp;
        return StartRun(RM_PLAIN);
    }
    if (!step_.begun)
        return false;
    return StartRun(lastStepMode_);
}

bool RunControl::RunToCursor(int viewMode, std::optional<CursorRow> row)
{
    if (processor_ == nullptr || IsRunInProgress())
        return false;
    JoinFinishedWorker();
    host_.RunStartHook();
    if (!row || !(viewMode == VM_ASM || row->hasCodeBit))
        return false;
    const uint32_t target = row->address;
    // On the program counter's row the program has to come back to it.
    if (target == processor_->GetPC())
        ExecuteOne();
    const int32_t flags = processor_->GetCodePointFlags(target, 0, MS_CODE);
    if (!(flags & CPF_BREAK) || (flags & CPF_DISABLED))
        stops_.Set(*processor_, target);
    return Run();
}

bool RunControl::Reset()
{
    if (processor_ == nullptr || IsRunInProgress())
        return false;
    JoinFinishedWorker();
    mailbox_.ClearRunning();
    processor_->Reset();
    clock_.CounterReset();
    if (!host_.ShowLocation(processor_->GetStartAddress()))
        host_.SetCommandBoxText(kModuleNotAvailableText);
    host_.ClearMeasureStatistics(StoppedProcessor(processor_));
    host_.UpdateAll();
    host_.ResetCallStack();
    return true;
}

void RunControl::RunEnded(uint32_t programCounter)
{
    host_.ShowLocation(programCounter);
}

bool RunControl::UpdateStopCommand()
{
    if (IsRunInProgress()) {
        endOfRunHandled_ = false;
        return true;
    }
    if (!endOfRunHandled_) {
        JoinFinishedWorker();
        endOfRunHandled_ = true;
        if (processor_ != nullptr)
            ShowProgramCounter();
        host_.UpdateAll();
        host_.SetCallStackAvailable(true);
        host_.RunFinished(LastResult());
    }
    return false;
}

int RunControl::WaitForRunEnd()
{
    if (!worker_.joinable())
        return 0;
    worker_.join();
    UpdateStopCommand();
    return LastResult();
}

void RunControl::Wake()
{
    {
        std::lock_guard<std::mutex> lock(endMutex_);
        woken_ = true;
    }
    endSignal_.notify_all();
}

bool RunControl::WaitForWakeOrEnd()
{
    std::unique_lock<std::mutex> lock(endMutex_);
    endSignal_.wait(lock, [this] { return woken_ || !IsRunInProgress(); });
    woken_ = false;
    return IsRunInProgress();
}

int RunControl::EndRunForClose()
{
    if (!worker_.joinable())
        return 0;
    mailbox_.ClearRunning();
    {
        std::unique_lock<std::mutex> lock(endMutex_);
        while (IsRunInProgress()) {
            lock.unlock();
            host_.AnswerWaitingQuestionsWithStop();
            lock.lock();
            endSignal_.wait_for(lock, std::chrono::milliseconds(5), [this] { return !IsRunInProgress(); });
        }
    }
    worker_.join();
    endOfRunHandled_ = true;
    return LastResult();
}

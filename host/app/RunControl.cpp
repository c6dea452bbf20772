#include "RunControl.h"

#include <chrono>

#include "DebugDatabase.h"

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

int RunWorker(const RunParameters& p)
{
    CProcessor& processor = *p.processor;
    RunMailbox& mailbox = *p.mailbox;
    const bool lineMode = (p.mode & RM_LINE) != 0;
    const bool stayInRange = (p.mode & RM_STAY_IN_RANGE) != 0;
    const bool stepOut = (p.mode & RM_STEP_OUT) != 0;

    uint32_t lowest = 0;
    uint32_t highest = 0xFFFFFFFF;
    if (stayInRange && p.database != nullptr) {
        if (const ProcedureInfo* range = p.database->ProcedureForAddress(processor.GetPC())) {
            lowest = range->start;
            highest = range->end;
        }
    }

    // Step Out ends at the return of the procedure it started in: a return
    // met while SP is above its value at the start belongs to a procedure
    // called, or an interrupt entered, during the step.
    uint32_t startSp = 0;
    if (stepOut)
        processor.Read(0x81, &startSp, MS_DATA);

    uint64_t remaining = p.instructionLimit;
    const bool limited = remaining != 0;
    // A plain run has nothing to check between instructions but the stop
    // flag, and the count of a run with a limit; it gets a loop of its own, as
    // tight as the host can make it, one load of the mailbox word per step.
    const bool plain = !lineMode && !stepOut;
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
            r = processor.Execute();
            if (limited)
                --remaining;
            noteClock();
        }
        if (__builtin_expect(mailbox.control.load(std::memory_order_acquire) & RunMailbox::kMail, 0))
            mailbox.Deliver(processor);
        if (r == -1) {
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
        if (stepOut) {
            uint32_t sp = 0;
            if (processor.IsReturnInstruction(processor.GetPC()) && processor.Read(0x81, &sp, MS_DATA) &&
                sp <= startSp) {
                // A code point on the return itself stops the run before it.
                if (processor.Execute() == -1) {
                    mailbox.ClearRunning();
                    NoteStopAtCodePoint(p);
                    SettleStop(p, processor.GetPC());
                    result = RR_STOPPED;
                    break;
                }
                mailbox.ClearRunning();
                result = RR_RETURN_EXECUTED;
                break;
            }
        } else if (lineMode) {
            const uint32_t pc = processor.GetPC();
            if (StartsLine(p.database, pc)) {
                if (!stayInRange) {
                    mailbox.ClearRunning();
                    result = RR_LINE_REACHED;
                    break;
                }
                if (lowest <= pc && pc <= highest) {
                    mailbox.ClearRunning();
                    result = RR_LINE_IN_RANGE;
                    break;
                }
            }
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
    if ((flags & CPF_BREAK) && !(flags & CPF_DISABLED)) {
        ExecuteOverCodePoint(*processor_);
        processor_->ActivateCodePoint(pc);
        if ((mode & (RM_LINE | RM_STAY_IN_RANGE)) && StartsLine(database_, processor_->GetPC())) {
            host_.RunBegan();
            ShowProgramCounter();
            host_.RunFinished(RR_LINE_REACHED);
            return false;
        }
    }

    mailbox_.Open();
    endOfRunHandled_ = false;
    parameters_ = RunParameters{processor_, database_, &mailbox_, mode, &host_, &stops_};
    parameters_.clock = &clock_;
    parameters_.instructionLimit = nextLimit_;
    nextLimit_ = 0;
    stoppedAtCodePoint_.store(false, std::memory_order_release);
    parameters_.stoppedAtCodePoint = &stoppedAtCodePoint_;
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

bool RunControl::StepOver(int viewMode, int moduleIndex)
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
        host_.RunStartHook();
        StartRun(RM_PLAIN);
        return true;
    }

    // Source Step Over: only when the next line lies in the range that holds
    // the program counter. Without such a range there is nothing to stay in.
    const ProcedureInfo* here = nullptr;
    const ProcedureInfo* there = nullptr;
    bool found = false;
    uint32_t next = pc;
    if (database_ != nullptr) {
        if (moduleIndex < 0) {
            const ModuleInfo* module = database_->ModuleForAddress(pc);
            moduleIndex = module != nullptr ? module->index : -1;
        }
        found = database_->NextLineAddress(next, moduleIndex);
        here = database_->ProcedureForAddress(pc);
        if (found)
            there = database_->ProcedureForAddress(next);
    }
    if (!found || here == nullptr || here != there)
        return StepInto(viewMode);
    host_.RunStartHook();
    StartRun(RM_LINE | RM_STAY_IN_RANGE);
    return true;
}

bool RunControl::StepOut()
{
    if (processor_ == nullptr || IsRunInProgress())
        return false;
    host_.RunStartHook();
    StartRun(RM_STEP_OUT);
    return true;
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

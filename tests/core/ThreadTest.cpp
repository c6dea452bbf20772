// The run thread against the threads that reach into the controller while it
// runs: the interrupt window raising requests and the terminal completing
// transmissions, the pins driven from outside. Nothing they hand over may be
// lost.
#include "CoreFixture.h"

#include <chrono>
#include <thread>

namespace {

using namespace coretest;
using namespace std::chrono_literals;

constexpr uint16_t kMainLoop = 0x0100;

// Spins until ready() holds; false when the deadline passed first.
template <class Ready>
bool WaitFor(Ready ready, std::chrono::milliseconds deadline = 2000ms)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until)
            return ready();
        std::this_thread::yield();
    }
    return true;
}

// Runs Execute in a loop on its own thread until stopped; after every step
// it lets `observe` look at the controller from the run thread.
class RunThread {
public:
    template <class Observe>
    RunThread(CControllerCore& c, Observe observe)
        : thread_([this, &c, observe] {
              while (!stop_.load(std::memory_order_relaxed)) {
                  if (int32_t r = c.Execute()) {
                      failure_ = r;
                      return;
                  }
                  observe();
              }
          })
    {
    }
    // The step result that ended the run early, else 0.
    int32_t Stop()
    {
        stop_ = true;
        thread_.join();
        return failure_;
    }

private:
    std::atomic<bool> stop_{false};
    int32_t failure_ = 0;
    std::thread thread_;
};

uint16_t Dptr(const CControllerCore& c) { return uint16_t(c.direct[sfr::DPH] << 8 | c.direct[sfr::DPL]); }

TEST_F(CoreTest, ExternalRequestsRaisedWhileTimer0InterruptsAreAllEntered)
{
    Load(c, 0x0003, {0xA3, 0x32});  // external 0: INC DPTR; RETI
    Load(c, 0x000B, {0x32});        // timer 0: RETI
    Load(c, kMainLoop, {0x80, 0xFE});  // SJMP $
    c.pc = kMainLoop;
    c.direct[sfr::SP] = 0x30;
    c.direct[sfr::TMOD] = 0x02;  // overflow every 16 machine cycles
    c.RecomputeTimerPath();  // set behind the interface
    c.direct[sfr::TH0] = c.direct[sfr::TL0] = 0xF0;
    c.direct[sfr::TCON] = 0x11;  // TR0, IT0
    c.RecomputeTimerPath();  // set behind the interface
    c.direct[sfr::IE] = 0x83;    // EA, ET0, EX0
    c.direct[sfr::IP] = 0x00;

    // The routines that have returned to the main loop, as the run thread sees them.
    std::atomic<uint32_t> finished{0};
    RunThread run(c, [&] {
        if (c.pc == kMainLoop)
            finished.store(Dptr(c), std::memory_order_relaxed);
    });

    constexpr uint32_t kRaises = 20000;
    uint32_t raised = 0;
    bool timedOut = false;
    while (raised < kRaises && !timedOut) {
        c.PostFlags(sfr::TCON, 0x02, true);  // "ExtInt0": IE0
        ++raised;
        // Accepted, then returned: the next raise never finds the routine
        // still running, so the stack stays bounded.
        timedOut = !WaitFor([&] { return !(c.PendingRequests() & 0x01); }) ||
                   !WaitFor([&] { return finished.load(std::memory_order_relaxed) == raised; });
    }
    ASSERT_EQ(run.Stop(), 0);
    EXPECT_FALSE(timedOut) << "raise " << raised << " was not entered";
    EXPECT_EQ(raised, kRaises);
    EXPECT_EQ(Dptr(c), uint16_t(raised));
    // Timer 0 kept entering its routine meanwhile.
    EXPECT_GT(hoststub::calls.addToCallStack, int(raised));
}

TEST_F(CoreTest, EveryByteWrittenWhileTheTerminalRunsIsShownOnceInOrder)
{
    Load(c, kMainLoop, {
        0xF5, 0x99,        // MOV SBUF,A
        0x30, 0x99, 0xFD,  // JNB TI,$
        0xC2, 0x99,        // CLR TI
        0x04,              // INC A
        0x80, 0xF6,        // SJMP back to MOV SBUF,A
    });
    Load(c, 0x000B, {0x32});  // timer 0: RETI
    Load(c, 0x0023, {0x32});  // serial: RETI, TI stays for the main loop
    c.pc = kMainLoop;
    c.direct[sfr::SP] = 0x30;
    c.direct[sfr::TMOD] = 0x02;
    c.RecomputeTimerPath();  // set behind the interface
    c.direct[sfr::TH0] = c.direct[sfr::TL0] = 0xF0;
    c.direct[sfr::TCON] = 0x10;  // TR0
    c.RecomputeTimerPath();  // set behind the interface
    c.direct[sfr::IE] = 0x92;    // EA, ES, ET0
    RunThread run(c, [] {});

    constexpr int kBytes = 20000;
    int shownCount = 0, outOfOrder = 0;
    bool timedOut = false;
    while (shownCount < kBytes && !timedOut) {
        uint8_t shown = 0;
        timedOut = !WaitFor([&] { return c.CompleteTransmission(shown); });
        if (!timedOut && shown != uint8_t(shownCount++))
            ++outOfOrder;
    }
    ASSERT_EQ(run.Stop(), 0);
    EXPECT_FALSE(timedOut) << "byte " << shownCount << " was never shown; the program waits at " << c.pc
                           << " with transmitPending " << c.transmitPending.load();
    EXPECT_EQ(shownCount, kBytes);
    EXPECT_EQ(outOfOrder, 0);
}

// The terminal types while the program echoes: TI and RI set by the
// terminal's side meet the program's own CLR RI and CLR TI on SCON, and a
// timer interrupt runs meanwhile. Every byte comes back once, in order.
TEST_F(CoreTest, EchoWhileBytesArriveLosesNone)
{
    Load(c, kMainLoop, {
        0x75, 0x98, 0x52,  // MOV SCON,#52H: REN, and TI: the transmitter is free
        0x30, 0x98, 0xFD,  // JNB RI,$
        0xE5, 0x99,        // MOV A,SBUF
        0xC2, 0x98,        // CLR RI
        0x30, 0x99, 0xFD,  // JNB TI,$
        0xC2, 0x99,        // CLR TI
        0xF5, 0x99,        // MOV SBUF,A
        0x80, 0xF0,        // SJMP to JNB RI
    });
    Load(c, 0x000B, {0x05, 0x30, 0x32});  // timer 0: INC 30H; RETI
    c.pc = kMainLoop;
    c.direct[sfr::SP] = 0x40;
    c.direct[sfr::TMOD] = 0x02;
    c.direct[sfr::TH0] = 0x80;
    c.direct[sfr::TCON] = 0x10;  // TR0
    c.RecomputeTimerPath();      // set behind the interface
    c.direct[sfr::IE] = 0x82;    // EA, ET0
    RunThread run(c, [] {});

    constexpr uint32_t kBytes = 100000;
    std::atomic<bool> stopTyping{false};
    std::thread typist([&] {
        for (uint32_t i = 0; i < kBytes && !stopTyping.load(std::memory_order_relaxed);)
            if (c.ReceiveByte(uint8_t(i * 7)))
                ++i;
            else
                std::this_thread::yield();
    });
    uint32_t shownCount = 0, outOfOrder = 0;
    bool timedOut = false;
    while (shownCount < kBytes && !timedOut) {
        uint8_t shown = 0;
        timedOut = !WaitFor([&] { return c.CompleteTransmission(shown); });
        if (!timedOut && shown != uint8_t(shownCount++ * 7))
            ++outOfOrder;
    }
    stopTyping = true;
    typist.join();
    ASSERT_EQ(run.Stop(), 0);
    EXPECT_FALSE(timedOut) << "byte " << shownCount << " never came back; the program waits at " << c.pc;
    EXPECT_EQ(shownCount, kBytes);
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_GT(hoststub::calls.addToCallStack, 0) << "the timer routine ran meanwhile";
    EXPECT_LE(c.direct[sfr::SP], 0x42) << "the run may stop inside the timer routine, never deeper";
}

// The pins driven from another thread (the pin command, the timer window's
// buttons) while the run goes on: each change is sampled by the run thread,
// so every press held until it was seen counts exactly once.
TEST_F(CoreTest, EveryPressOfAPinHeldUntilSampledCountsOnce)
{
    Load(c, kMainLoop, {0x80, 0xFE});  // SJMP $
    c.pc = kMainLoop;
    c.direct[sfr::TMOD] = 0x05;  // timer 0: counter, mode 1
    c.direct[sfr::TCON] = 0x10;  // TR0
    c.RecomputeTimerPath();      // set behind the interface
    std::atomic<uint32_t> counted{0};
    std::atomic<bool> pinHigh{true};
    RunThread run(c, [&] {
        // The pin first: once the count is seen, so is the sample that made it.
        pinHigh.store((c.pinsSampled[1] & 0x10) != 0, std::memory_order_release);
        counted.store(uint32_t(c.direct[sfr::TH0]) << 8 | c.direct[sfr::TL0], std::memory_order_release);
    });
    constexpr uint32_t kPresses = 2000;
    bool timedOut = false;
    uint32_t pressed = 0;
    while (pressed < kPresses && !timedOut) {
        c.DriveOutside(3, 0x10, 0x00);
        ++pressed;
        timedOut = !WaitFor([&] { return counted.load(std::memory_order_acquire) == pressed; });
        c.DriveOutside(3, 0x10, 0x10);
        timedOut = timedOut || !WaitFor([&] { return pinHigh.load(std::memory_order_acquire); });
    }
    ASSERT_EQ(run.Stop(), 0);
    EXPECT_FALSE(timedOut) << "press " << pressed << " was not counted";
    EXPECT_EQ(uint32_t(c.direct[sfr::TH0]) << 8 | c.direct[sfr::TL0], kPresses);
    EXPECT_EQ(c.Outside(3), 0xFF);
}

}  // namespace

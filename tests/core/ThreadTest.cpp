// The run thread against the threads that reach into the controller while it
// runs: the interrupt window raising requests, the terminal typing, the listener
// on TXD taking the completed frames and the pins driven from outside. Nothing
// they hand over may be lost.
#include "tests/core/CoreFixture.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace coretest;
using namespace std::chrono_literals;

constexpr uint16_t kMainLoop = 0x0100;

// Spins until ready() holds; false when the deadline passed first.
template <class Ready> bool WaitFor(Ready ready, std::chrono::milliseconds deadline = 2000ms)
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

uint16_t Dptr(const CControllerCore& c)
{
    return uint16_t(c.direct[sfr::DPH] << 8 | c.direct[sfr::DPL]);
}

TEST_F(CoreTest, ExternalRequestsRaisedWhileTimer0InterruptsAreAllEntered)
{
    Load(c, 0x0003, {0xA3, 0x32});     // external 0: INC DPTR; RETI
    Load(c, 0x000B, {0x32});           // timer 0: RETI
    Load(c, kMainLoop, {0x80, 0xFE});  // SJMP $
    c.pc = kMainLoop;
    c.direct[sfr::SP] = 0x30;
    c.direct[sfr::TMOD] = 0x02;  // overflow every 16 machine cycles
    c.RecomputeTimerPath();      // set behind the interface
    c.direct[sfr::TH0] = c.direct[sfr::TL0] = 0xF0;
    c.direct[sfr::TCON] = 0x11;  // TR0, IT0
    c.RecomputeTimerPath();      // set behind the interface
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

// Takes every frame the port completes, in blocks, until `count` came or
// nothing came for two seconds; counts those out of order against `expected`.
template <class Expected>
uint32_t Listen(CControllerCore& c, uint32_t count, Expected expected, uint32_t& outOfOrder, bool slow)
{
    uint32_t taken = 0;
    auto last = std::chrono::steady_clock::now();
    uint8_t block[1000];
    while (taken < count && std::chrono::steady_clock::now() - last < 2s) {
        const uint32_t n = c.TakeTransmitted(block, std::min<uint32_t>(count - taken, slow ? 100 : sizeof block));
        if (n == 0) {
            c.WaitForTransmitted(10);
            continue;
        }
        for (uint32_t i = 0; i < n; ++i, ++taken)
            if (block[i] != expected(taken))
                ++outOfOrder;
        last = std::chrono::steady_clock::now();
        if (slow && taken % 20000 < 100)
            std::this_thread::sleep_for(20ms);  // the line fills meanwhile and holds the run
    }
    return taken;
}

TEST_F(CoreTest, EveryCompletedFrameReachesASlowListenerOnceInOrder)
{
    Load(c, kMainLoop,
         {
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
    c.direct[sfr::TH0] = c.direct[sfr::TL0] = 0xF0;
    c.direct[sfr::TCON] = 0x10;  // TR0
    c.RecomputeTimerPath();      // set behind the interface
    c.direct[sfr::IE] = 0x92;    // EA, ES, ET0
    ASSERT_TRUE(c.ListenToTransmitter());
    RunThread run(c, [] {});

    // More than the line between the run thread and the listener holds.
    constexpr uint32_t kBytes = 3 * TransmitLine::kSize;
    uint32_t outOfOrder = 0;
    const uint32_t taken = Listen(
        c, kBytes, [](uint32_t i) { return uint8_t(i); }, outOfOrder, true);
    c.StopListening();  // a run thread held by the full line goes on
    ASSERT_EQ(run.Stop(), 0);
    EXPECT_EQ(taken, kBytes) << "the program waits at " << c.pc;
    EXPECT_EQ(outOfOrder, 0u);
}

// The terminal types while the program echoes at the full rate of its
// port: RI and TI, set by the port, meet the program's own CLR RI and CLR TI
// on SCON, and a timer interrupt runs meanwhile. Every byte comes back once,
// in order.
TEST_F(CoreTest, EchoWhileBytesArriveLosesNone)
{
    Load(c, kMainLoop,
         {
             0x75, 0x98, 0x52,  // MOV SCON,#52H: mode 1, REN, and TI: the transmitter is free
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
    c.direct[sfr::PCON] = 0x80;  // SMOD
    c.direct[sfr::TMOD] = 0x22;
    c.direct[sfr::TH0] = 0x80;
    c.direct[sfr::TH1] = c.direct[sfr::TL1] = 0xFF;  // the bit clock: 16 machine cycles a bit
    c.direct[sfr::TCON] = 0x50;                      // TR0, TR1
    c.RecomputeTimerPath();                          // set behind the interface
    c.direct[sfr::IE] = 0x82;                        // EA, ET0
    ASSERT_TRUE(c.ListenToTransmitter());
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
    uint32_t outOfOrder = 0;
    const uint32_t taken = Listen(
        c, kBytes, [](uint32_t i) { return uint8_t(i * 7); }, outOfOrder, false);
    stopTyping = true;
    typist.join();
    c.StopListening();
    ASSERT_EQ(run.Stop(), 0);
    EXPECT_EQ(taken, kBytes) << "the program waits at " << c.pc;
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

// The timer window opened and closed while the program starts and stops
// timer 0: the display hook comes and goes, and the timer's path follows it
// on the run thread only, so the timer counts every cycle it runs and no
// other.
std::atomic<uint32_t> gDisplayCalls{0};
void CountDisplay()
{
    gDisplayCalls.fetch_add(1, std::memory_order_relaxed);
}

TEST_F(CoreTest, ATimerDisplayComingAndGoingLeavesATimerToggledByTheProgramExact)
{
    // SETB TR0; INC DPTR; CLR TR0; SJMP back: three machine cycles counted
    // per pass (SETB's own and INC DPTR's two), none while it is stopped.
    Load(c, kMainLoop, {0xD2, 0x8C, 0xA3, 0xC2, 0x8C, 0x80, 0xF9});
    c.pc = kMainLoop;
    c.direct[sfr::TMOD] = 0x01;  // timer 0, mode 1
    gDisplayCalls = 0;
    std::atomic<uint32_t> passes{0}, wrong{0};
    RunThread run(c, [&] {
        if (c.pc != kMainLoop)
            return;
        const uint32_t count = uint32_t(c.direct[sfr::TH0]) << 8 | c.direct[sfr::TL0];
        if (count != (3u * Dptr(c) & 0xFFFF))
            wrong.fetch_add(1, std::memory_order_relaxed);
        passes.fetch_add(1, std::memory_order_relaxed);
    });
    constexpr int kOpenings = 20000;
    for (int i = 0; i < kOpenings; ++i) {
        c.SetTimerDisplayHook(&CountDisplay);
        std::this_thread::yield();
        c.SetTimerDisplayHook(nullptr);
    }
    // Open once more, long enough to be shown a pass.
    c.SetTimerDisplayHook(&CountDisplay);
    const uint32_t shown = gDisplayCalls.load();
    EXPECT_TRUE(WaitFor([&] { return gDisplayCalls.load() > shown; }));
    const uint32_t seen = passes.load();
    EXPECT_TRUE(WaitFor([&] { return passes.load() > seen + 1000; }));
    c.SetTimerDisplayHook(nullptr);
    ASSERT_EQ(run.Stop(), 0);
    EXPECT_EQ(wrong.load(), 0u) << "of " << passes.load() << " passes";
    EXPECT_GT(passes.load(), 1000u);
}

// The interrupt window's boxes change IE while the program's ORL and ANL
// rewrite the same byte: the window's bit waits for a step boundary and is
// never undone by the program's read-modify-write, nor the program's bit by
// the window's.
TEST_F(CoreTest, AWindowsBitOfIeSurvivesTheProgramsReadModifyWrites)
{
    // ORL IE,#01; ANL IE,#0FEH; SJMP back (EA stays clear).
    Load(c, kMainLoop, {0x43, 0xA8, 0x01, 0x53, 0xA8, 0xFE, 0x80, 0xF8});
    c.pc = kMainLoop;
    std::atomic<uint8_t> ie{0};
    std::atomic<uint32_t> wrong{0};
    RunThread run(c, [&] {
        const uint8_t now = c.direct[sfr::IE];
        // At the loop's head the program's own bit is always clear again.
        if (c.pc == kMainLoop && (now & 0x01))
            wrong.fetch_add(1, std::memory_order_relaxed);
        ie.store(now, std::memory_order_release);
    });
    constexpr int kChanges = 2000;
    bool timedOut = false;
    int changes = 0;
    for (; changes < kChanges && !timedOut; ++changes) {
        const bool on = changes % 2 == 0;
        ASSERT_TRUE(c.PostSfrBits(sfr::IE, on ? 0x04 : 0, on ? 0 : 0x04));
        timedOut = !WaitFor([&] { return ((ie.load(std::memory_order_acquire) & 0x04) != 0) == on; });
        // Kept over some of the program's writes after it arrived.
        for (int spin = 0; spin < 50 && !timedOut; ++spin) {
            std::this_thread::yield();
            timedOut = ((ie.load(std::memory_order_acquire) & 0x04) != 0) != on;
        }
    }
    ASSERT_EQ(run.Stop(), 0);
    EXPECT_FALSE(timedOut) << "change " << changes << " was lost";
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_EQ(c.direct[sfr::IE] & 0xFE, 0x00);
}

}  // namespace

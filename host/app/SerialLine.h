// The controller's serial port wired to a terminal that has no window: the
// bytes the program sends come out as SerialOutput events of the session's
// stream, and bytes typed (from a file descriptor such as stdin, or handed
// over with Type) reach the receiver in order; the plug-in queues them until
// the program takes them.
//
// The batch mode's --serial and an editor adapter's program output use it;
// the desktop window has the plug-in's own terminal window instead. Start
// after the session opened, Stop before it closes. Transmissions are
// completed on the line's own thread, so a program that waits for TI runs on
// at full speed.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class SessionEvents;

class SerialLine {
public:
    explicit SerialLine(SessionEvents& events) : events_(events) {}
    ~SerialLine() { Stop(); }
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Finds the terminal functions of the bound processor library. inputFd
    // is read for typed bytes until its end (-1: only Type). False, with
    // nothing started, when the library has no serial line.
    bool Start(const std::string& libraryPath, int inputFd = -1);
    bool Started() const { return running_.load(std::memory_order_acquire); }
    // Bytes to receive after those already waiting.
    void Type(const std::string& bytes);
    // A byte sent just before a stop is published before the stop is.
    void Drain();
    void Stop();

private:
    bool TransmitOne();
    void InputLoop(int inputFd);
    bool NextTyped(unsigned char& byte);

    SessionEvents& events_;
    int (*transmit_)(unsigned char*) = nullptr;
    int (*receive_)(unsigned char) = nullptr;  // 0: the line is full, try again
    std::atomic<bool> running_{false};
    std::mutex transmitMutex_;
    std::mutex typedMutex_;
    std::deque<unsigned char> typed_;
    std::thread output_;
    std::thread input_;
};

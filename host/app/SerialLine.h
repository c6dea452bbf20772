// The controller's serial port wired to a terminal that has no window: the
// frames the port completes come out as SerialOutput events of the session's
// stream, a block of bytes at a time, and bytes typed (from a file descriptor
// such as stdin, a pseudo-terminal or a socket, or handed over with Type)
// reach the receiver in order; the plug-in queues them until the program's
// receiver takes them, a frame at a time.
//
// The line listens to the port; it is never its clock: TI comes when the
// frame's stop bit does, in simulated time, whether this line is there or not.
// An empty SerialOutput event says the line has gone quiet (nothing sent for
// a while): a front end that buffers the bytes writes them out then.
//
// The batch mode's --serial, --serial-pty and --serial-tcp and an editor
// adapter's program output use it; the desktop window has the plug-in's own
// terminal window instead. Start after the session opened, Stop before it
// closes.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class SerialEndpoint;
class SessionEvents;

class SerialLine {
public:
    explicit SerialLine(SessionEvents& events) : events_(events) {}
    ~SerialLine() { Stop(); }
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Finds the line functions of the bound processor library and listens
    // on its transmitter. inputFd is read for typed bytes until its end (-1:
    // only Type). False, with nothing started, when the library has no
    // serial line or another listener (a terminal window) has it.
    bool Start(const std::string& libraryPath, int inputFd = -1);
    // The same with a host tool's end of the line: the frames go to it
    // instead of the event stream, and what it sends is received. The
    // endpoint outlives the line.
    bool Start(const std::string& libraryPath, SerialEndpoint& endpoint);
    bool Started() const { return running_.load(std::memory_order_acquire); }
    // Bytes to receive after those already waiting.
    void Type(const std::string& bytes);
    // Publishes what the port has completed and this line not yet published;
    // before a stop is reported, so that the output before it comes first.
    void Drain();
    void Stop();

private:
    bool Bind(const std::string& libraryPath);
    bool TransmitSome();
    void WaitForFrames();
    void InputLoop(int inputFd);
    bool NextTyped(unsigned char& byte);
    void TypeWhatWaits(int inputFd);

    SessionEvents& events_;
    SerialEndpoint* endpoint_ = nullptr;
    int (*listen_)(int) = nullptr;
    int (*take_)(unsigned char*, int, int) = nullptr;
    void (*wake_)() = nullptr;
    int (*receive_)(unsigned char) = nullptr;  // 0: the line is full, try again
    std::atomic<bool> running_{false};
    std::atomic<bool> keepWriting_{true};  // a tool's end: the last frames are being written
    std::atomic<bool> outputDone_{false};
    std::mutex transmitMutex_;
    std::mutex typedMutex_;
    std::deque<unsigned char> typed_;
    std::thread output_;
    std::thread input_;
};

#include "app/SerialLine.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "app/SerialEndpoint.h"
#include "app/SessionEvents.h"

namespace {

// How long the output thread sleeps while nothing is sent, and how long the
// line must stay quiet before the front ends are told.
constexpr int kWaitMilliseconds = 20;
// After a block, the output thread collects the next one for a while, so that
// a printing program meets it a few hundred times a second, not once a byte.
constexpr auto kCollectTime = std::chrono::milliseconds(2);

}  // namespace

bool SerialLine::Bind(const std::string& libraryPath)
{
    if (void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        listen_ = reinterpret_cast<int (*)(int)>(dlsym(library, "CtrlCoreSerialListen"));
        take_ = reinterpret_cast<int (*)(unsigned char*, int, int)>(dlsym(library, "CtrlCoreSerialTake"));
        wake_ = reinterpret_cast<void (*)()>(dlsym(library, "CtrlCoreSerialWake"));
        receive_ = reinterpret_cast<int (*)(unsigned char)>(dlsym(library, "CtrlCoreTerminalReceive"));
        // The session's binding keeps the library loaded.
        dlclose(library);
    }
    if (!listen_ || !take_ || !wake_ || !listen_(1)) {
        listen_ = nullptr;
        take_ = nullptr;
        wake_ = nullptr;
        receive_ = nullptr;
        return false;
    }
    return true;
}

bool SerialLine::Start(const std::string& libraryPath, SerialEndpoint& endpoint)
{
    if (running_.load(std::memory_order_acquire))
        return true;
    if (!Bind(libraryPath))
        return false;
    endpoint_ = &endpoint;
    running_.store(true, std::memory_order_release);
    keepWriting_.store(true);
    outputDone_.store(false);
    output_ = std::thread([this] {
        while (running_.load(std::memory_order_acquire))
            if (TransmitSome())
                std::this_thread::sleep_for(kCollectTime);
            else
                WaitForFrames();
        // What the port completed before the end still goes to the tool.
        while (TransmitSome()) {
        }
        outputDone_.store(true, std::memory_order_release);
    });
    if (receive_)
        input_ = std::thread(&SerialLine::InputLoop, this, -1);
    return true;
}

bool SerialLine::Start(const std::string& libraryPath, int inputFd)
{
    if (running_.load(std::memory_order_acquire))
        return true;
    if (!Bind(libraryPath))
        return false;
    endpoint_ = nullptr;
    TypeWhatWaits(inputFd);
    running_.store(true, std::memory_order_release);
    output_ = std::thread([this] {
        bool quiet = true;
        while (running_.load(std::memory_order_acquire)) {
            if (TransmitSome()) {
                quiet = false;
                std::this_thread::sleep_for(kCollectTime);
            } else if (!quiet) {
                quiet = true;
                events_.Publish(SessionEventKind::SerialOutput, std::string());
            } else {
                WaitForFrames();
            }
        }
    });
    if (receive_)
        input_ = std::thread(&SerialLine::InputLoop, this, inputFd);
    return true;
}

// Sleeps without the lock, so that a Drain never waits behind the sleep.
void SerialLine::WaitForFrames()
{
    if (take_)
        take_(nullptr, 0, kWaitMilliseconds);
}

bool SerialLine::TransmitSome()
{
    std::lock_guard<std::mutex> lock(transmitMutex_);
    if (!take_)
        return false;
    unsigned char bytes[4096];
    const int n = take_(bytes, int(sizeof bytes), 0);
    if (n <= 0)
        return false;
    if (endpoint_)
        return endpoint_->Write(bytes, size_t(n), keepWriting_);
    events_.Publish(SessionEventKind::SerialOutput, std::string(reinterpret_cast<const char*>(bytes), size_t(n)));
    return true;
}

void SerialLine::Drain()
{
    // A host tool's end keeps its own order, and may have no reader now.
    if (!running_.load(std::memory_order_acquire) || endpoint_)
        return;
    while (TransmitSome()) {
    }
}

// What the input holds already (all of a file, what a pipe's writer has
// written) is typed before the run starts: the program then meets those
// bytes at the same cycles at every run, whenever the input thread would
// have come round to them. What the receive queue cannot take yet waits in
// the typed bytes, in order.
void SerialLine::TypeWhatWaits(int inputFd)
{
    if (inputFd < 0 || !receive_)
        return;
    unsigned char block[512];
    for (;;) {
        pollfd input{inputFd, POLLIN, 0};
        if (::poll(&input, 1, 0) <= 0 || !(input.revents & POLLIN))
            return;
        const ssize_t got = ::read(inputFd, block, sizeof block);
        if (got <= 0)
            return;
        for (ssize_t i = 0; i < got; ++i) {
            std::lock_guard<std::mutex> lock(typedMutex_);
            if (!typed_.empty() || !receive_(block[i]))
                typed_.push_back(block[i]);
        }
        if (typed_.size() > 0)
            return;  // the queue is full: the input thread goes on from here
    }
}

void SerialLine::Type(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(typedMutex_);
    typed_.insert(typed_.end(), bytes.begin(), bytes.end());
}

bool SerialLine::NextTyped(unsigned char& byte)
{
    std::lock_guard<std::mutex> lock(typedMutex_);
    if (typed_.empty())
        return false;
    byte = typed_.front();
    typed_.pop_front();
    return true;
}

void SerialLine::InputLoop(int inputFd)
{
    unsigned char block[512];
    size_t have = 0, next = 0;
    while (running_.load(std::memory_order_acquire)) {
        unsigned char byte;
        if (NextTyped(byte)) {
            // typed ahead, or left over from what waited at the start
        } else if (next < have) {
            byte = block[next++];
        } else {
            if (endpoint_) {
                have = endpoint_->Read(block, sizeof block, kWaitMilliseconds);
                next = 0;
                continue;
            }
            if (inputFd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            pollfd input{inputFd, POLLIN, 0};
            if (::poll(&input, 1, 20) <= 0)
                continue;
            const ssize_t got = ::read(inputFd, block, sizeof block);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0) {
                inputFd = -1;  // its end: only typed bytes from now on
                continue;
            }
            have = size_t(got);
            next = 0;
            byte = block[next++];
        }
        // The plug-in keeps the bytes in order until the program takes them;
        // only when its line is full does a byte wait here.
        while (!receive_(byte) && running_.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void SerialLine::Stop()
{
    running_.store(false, std::memory_order_release);
    if (wake_)
        wake_();
    // A tool's end gets the last frames, if it takes them soon.
    for (int i = 0; endpoint_ && output_.joinable() && i < 200 && !outputDone_.load(std::memory_order_acquire); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    keepWriting_.store(false, std::memory_order_release);
    if (output_.joinable())
        output_.join();
    if (input_.joinable())
        input_.join();
    if (listen_)
        listen_(0);
    listen_ = nullptr;
    take_ = nullptr;
    wake_ = nullptr;
    receive_ = nullptr;
    endpoint_ = nullptr;
}

/*
 * Moves serial bytes between the bound library and the session on two threads. One polls the
 * transmit function and publishes each byte as an event; the other feeds waiting typed bytes, and
 * otherwise bytes from the descriptor, to the receive function. Both loop while running_ holds, so
 * Start sets it before creating them and Stop clears it before joining them.
 */
#include "SerialLine.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "SessionEvents.h"

bool SerialLine::Start(const std::string& libraryPath, int inputFd)
{
    if (running_.load(std::memory_order_acquire))
        return true;
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so the functions found
    // belong to the instance the session is bound to. Otherwise transmit_ stays null and Start
    // fails.
    if (void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        transmit_ = reinterpret_cast<int (*)(unsigned char*)>(dlsym(library, "CtrlCoreTerminalTransmit"));
        receive_ = reinterpret_cast<int (*)(unsigned char)>(dlsym(library, "CtrlCoreTerminalReceive"));
        // The session's binding keeps the library loaded.
        dlclose(library);
    }
    if (!transmit_)
        return false;
    running_.store(true, std::memory_order_release);
    output_ = std::thread([this] {
        while (running_.load(std::memory_order_acquire)) {
            if (!TransmitOne())
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    if (receive_)
        input_ = std::thread(&SerialLine::InputLoop, this, inputFd);
    return true;
}

bool SerialLine::TransmitOne()
{
    // Held across both the fetch and the publish: Drain calls this from another thread, and must
    // not return while the output thread holds a byte it has fetched but not yet published.
    std::lock_guard<std::mutex> lock(transmitMutex_);
    unsigned char byte;
    if (!transmit_ || !transmit_(&byte))
        return false;
    events_.Publish(SessionEventKind::SerialOutput, std::string(1, char(byte)));
    return true;
}

void SerialLine::Drain()
{
    if (running_.load(std::memory_order_acquire))
        TransmitOne();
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
    while (running_.load(std::memory_order_acquire)) {
        unsigned char byte;
        if (!NextTyped(byte)) {
            if (inputFd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // The 20 ms timeout bounds how long a quiet descriptor can delay bytes handed to Type
            // or the check of running_.
            pollfd input{inputFd, POLLIN, 0};
            if (::poll(&input, 1, 20) <= 0)
                continue;
            if (::read(inputFd, &byte, 1) != 1) {
                inputFd = -1;  // its end: only typed bytes from now on
                continue;
            }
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
    if (output_.joinable())
        output_.join();
    if (input_.joinable())
        input_.join();
    transmit_ = nullptr;
    receive_ = nullptr;
}

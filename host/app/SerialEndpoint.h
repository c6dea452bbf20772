// A serial line's far end for host tools: a pseudo-terminal (minicom, screen,
// pyserial open its device) or a TCP port on 127.0.0.1, one client at a time
// (a second one waits in the backlog until the first has closed). Bytes the
// program sends wait for a reader rather than being dropped; bytes from the
// tool reach the program's receiver in order.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

class SerialEndpoint {
public:
    SerialEndpoint() = default;
    ~SerialEndpoint() { Close(); }
    SerialEndpoint(const SerialEndpoint&) = delete;
    SerialEndpoint& operator=(const SerialEndpoint&) = delete;

    // A new pseudo-terminal in raw mode; `path` is the device to open.
    bool OpenPty(std::string& path, std::string& error);
    // Listens on 127.0.0.1:port (1-65535).
    bool OpenTcp(int port, std::string& error);
    void Close();

    // Up to `room` bytes from the tool; 0 when none came within
    // `milliseconds` (or no client is connected). Accepts a waiting client.
    size_t Read(unsigned char* bytes, size_t room, int milliseconds);
    // Writes every byte, waiting for room or for a client, until done or
    // until `running` turns false (then false).
    bool Write(const unsigned char* bytes, size_t size, const std::atomic<bool>& running);

private:
    bool AcceptClient(int milliseconds);
    void DropClient();

    int listener_ = -1;        // TCP: the listening socket
    std::atomic<int> io_{-1};  // the pseudo-terminal's master, or the TCP client
    std::mutex clientMutex_;
    int ptySide_ = -1;  // kept open so the line stays up while no tool has it
    bool tcp_ = false;
};

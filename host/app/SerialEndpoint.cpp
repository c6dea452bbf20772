#include "app/SerialEndpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kPollMilliseconds = 50;

std::string SystemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

bool SerialEndpoint::OpenPty(std::string& path, std::string& error)
{
    Close();
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        error = SystemError("cannot open a pseudo-terminal");
        return false;
    }
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        error = SystemError("cannot set up the pseudo-terminal");
        ::close(master);
        return false;
    }
    // Raw on the device side: the bytes pass as they are, with no echo and
    // no line editing of the kernel's between the tool and the program.
    const int side = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (side < 0 || tcgetattr(side, &mode) != 0) {
        error = SystemError("cannot open the pseudo-terminal's device");
        if (side >= 0)
            ::close(side);
        ::close(master);
        return false;
    }
    cfmakeraw(&mode);
    tcsetattr(side, TCSANOW, &mode);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    io_.store(master);
    ptySide_ = side;
    tcp_ = false;
    path = name;
    return true;
}

bool SerialEndpoint::OpenTcp(int port, std::string& error)
{
    Close();
    if (port < 1 || port > 65535) {
        error = "the TCP port must be 1 to 65535";
        return false;
    }
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        error = SystemError("cannot open a socket");
        return false;
    }
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // this machine's tools only
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 4) != 0) {
        error = SystemError(("cannot listen on 127.0.0.1:" + std::to_string(port)).c_str());
        ::close(s);
        return false;
    }
    listener_ = s;
    tcp_ = true;
    return true;
}

void SerialEndpoint::Close()
{
    DropClient();
    if (!tcp_ && io_.load() >= 0)
        ::close(io_.load());
    io_.store(-1);
    if (ptySide_ >= 0)
        ::close(ptySide_);
    ptySide_ = -1;
    if (listener_ >= 0)
        ::close(listener_);
    listener_ = -1;
    tcp_ = false;
}

// The input thread accepts and drops clients; the output thread only sends,
// under clientMutex_, to the client that is there.
bool SerialEndpoint::AcceptClient(int milliseconds)
{
    if (!tcp_ || io_.load() >= 0)
        return io_.load() >= 0;
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, milliseconds) <= 0)
        return false;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0)
        return false;
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::lock_guard<std::mutex> lock(clientMutex_);
    io_.store(client);
    return true;
}

void SerialEndpoint::DropClient()
{
    std::lock_guard<std::mutex> lock(clientMutex_);
    if (tcp_ && io_.load() >= 0) {
        ::close(io_.load());
        io_.store(-1);
    }
}

size_t SerialEndpoint::Read(unsigned char* bytes, size_t room, int milliseconds)
{
    if (io_.load() < 0 && !AcceptClient(milliseconds))
        return 0;
    const int fd = io_.load();
    pollfd input{fd, POLLIN, 0};
    if (::poll(&input, 1, milliseconds) <= 0)
        return 0;
    const ssize_t got = ::read(fd, bytes, room);
    if (got > 0)
        return size_t(got);
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        // A TCP client has gone; the next one may come. A pseudo-terminal
        // reports EIO while no tool has its device open: wait a little.
        if (tcp_)
            DropClient();
        else
            ::poll(nullptr, 0, milliseconds);
    }
    return 0;
}

bool SerialEndpoint::Write(const unsigned char* bytes, size_t size, const std::atomic<bool>& running)
{
    size_t done = 0;
    while (done < size) {
        if (!running.load(std::memory_order_acquire))
            return false;
        const int fd = io_.load();
        if (fd < 0) {
            ::poll(nullptr, 0, kPollMilliseconds);  // the bytes wait for a client
            continue;
        }
        pollfd output{fd, POLLOUT, 0};
        if (::poll(&output, 1, kPollMilliseconds) <= 0 || !(output.revents & POLLOUT))
            continue;
        std::lock_guard<std::mutex> lock(clientMutex_);
        if (io_.load() != fd)
            continue;  // that client has gone meanwhile
        const ssize_t n =
            tcp_ ? ::send(fd, bytes + done, size - done, MSG_NOSIGNAL) : ::write(fd, bytes + done, size - done);
        if (n > 0)
            done += size_t(n);
        // A failed write leaves the bytes for the next client: the input
        // thread sees the end of this one and drops it.
    }
    return true;
}

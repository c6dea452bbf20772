// The base framing of the Debug Adapter Protocol: each message is a header
// block ("Content-Length: N", CRLF line ends, an empty line) followed by N
// bytes of JSON. The reader takes bytes as they arrive, in pieces of any size.
// A body shorter or longer than its Content-Length puts the stream out of
// step; the reader finds its step again at the next "Content-Length:" header
// and says what it dropped.
#pragma once

#include <cstddef>
#include <string>

class FrameReader {
public:
    // A peer that announces more than this is refused rather than buffered:
    // no request of the protocol comes near it.
    static constexpr size_t kMaxBodyBytes = 16u << 20;
    // The header block of a well-behaved client is a few dozen bytes.
    static constexpr size_t kMaxHeaderBytes = 8u << 10;

    enum class Status {
        NeedMore,  // no complete message yet
        Message,   // body holds the next message
        Broken,    // the stream cannot be read on (error says why); close it
        Skipped,   // bytes that were no message were dropped up to the next
                   // header (error says why); read on
    };

    void Append(const char* data, size_t size) { buffer_.append(data, size); }
    Status Next(std::string& body, std::string& error);
    size_t Buffered() const { return buffer_.size() - consumed_; }

private:
    std::string buffer_;
    size_t consumed_ = 0;  // bytes of buffer_ already handed out
    size_t pendingBody_ = 0;
    bool haveHeader_ = false;
};

// The header block and the body, ready to be written.
std::string FrameMessage(const std::string& body);

#include "dap/DapFraming.h"

#include <cctype>
#include <cstring>

#include "common/PlainText.h"

namespace {

// The value of the Content-Length field of one header block; false with a
// reason when it is missing, repeated, not a plain decimal or too large.
bool ParseHeader(const std::string& block, size_t& length, std::string& error)
{
    bool found = false;
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find("\r\n", start);
        if (end == std::string::npos)
            end = block.size();
        const std::string line = block.substr(start, end - start);
        start = end + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            error = "header line without a colon";
            return false;
        }
        if (!SameIgnoringCase(TrimView(std::string_view(line).substr(0, colon)), "Content-Length"))
            continue;  // Content-Type and the like carry nothing we need
        if (found) {
            error = "Content-Length given twice";
            return false;
        }
        const std::string value = Trim(line.substr(colon + 1));
        if (value.empty() || value.size() > 9) {
            error = value.empty() ? "empty Content-Length" : "Content-Length too large";
            return false;
        }
        const std::optional<uint32_t> n = ReadNumber32(value, kNumberDecimal);
        if (!n) {
            error = "Content-Length is not a number";
            return false;
        }
        if (*n > FrameReader::kMaxBodyBytes) {
            error = "Content-Length too large";
            return false;
        }
        length = *n;
        found = true;
    }
    if (!found) {
        error = "no Content-Length header";
        return false;
    }
    return true;
}

}  // namespace

FrameReader::Status FrameReader::Next(std::string& body, std::string& error)
{
    if (!haveHeader_) {
        const size_t end = buffer_.find("\r\n\r\n", consumed_);
        if (end == std::string::npos) {
            if (Buffered() > kMaxHeaderBytes) {
                error = "header block too long";
                return Status::Broken;
            }
            return Status::NeedMore;
        }
        if (end - consumed_ > kMaxHeaderBytes) {
            error = "header block too long";
            return Status::Broken;
        }
        if (!ParseHeader(buffer_.substr(consumed_, end - consumed_), pendingBody_, error))
            return Status::Broken;
        consumed_ = end + 4;
        haveHeader_ = true;
    }
    if (Buffered() < pendingBody_)
        return Status::NeedMore;
    body.assign(buffer_, consumed_, pendingBody_);
    consumed_ += pendingBody_;
    haveHeader_ = false;
    pendingBody_ = 0;
    // Drop what was handed out once it is most of the buffer, so a long
    // session does not keep every message it ever read.
    if (consumed_ > 4096 && consumed_ * 2 > buffer_.size()) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    return Status::Message;
}

std::string FrameMessage(const std::string& body)
{
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed += body;
    return framed;
}

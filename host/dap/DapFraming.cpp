#include "dap/DapFraming.h"

#include <cctype>
#include <cstring>
#include <string_view>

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

// Where "Content-Length:" begins in text from from on, in any case.
size_t FindLengthField(std::string_view text, size_t from)
{
    static constexpr std::string_view kField = "content-length:";
    for (size_t at = from; at + kField.size() <= text.size(); ++at)
        if (SameIgnoringCase(text.substr(at, kField.size()), kField))
            return at;
    return std::string_view::npos;
}

// A header inside what was taken for a body: "Content-Length:", blanks and
// digits, a raw line end. No JSON holds that (a raw line end cannot be in a
// string, nor the field's name outside one), so the body was short and the
// next message begins there. Its offset, or npos.
size_t HeaderInsideBody(std::string_view body)
{
    for (size_t at = FindLengthField(body, 0); at != std::string_view::npos; at = FindLengthField(body, at + 1)) {
        size_t i = at + std::string_view("content-length:").size();
        while (i < body.size() && body[i] == ' ')
            ++i;
        const size_t digits = i;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i])))
            ++i;
        if (i > digits && body.substr(i, 2) == "\r\n")
            return at;
    }
    return std::string_view::npos;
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
        const std::string block = buffer_.substr(consumed_, end - consumed_);
        if (!ParseHeader(block, pendingBody_, error)) {
            // The rest of a body longer than its Content-Length runs on into
            // the next header line: the header begins within a line.
            const size_t field = FindLengthField(block, 1);
            if (field == std::string::npos || block.compare(field - 1, 1, "\n") == 0)
                return Status::Broken;
            error = std::to_string(field) +
                    " bytes before a Content-Length header were no message (a body longer than its "
                    "Content-Length?); dropped";
            consumed_ += field;
            return Status::Skipped;
        }
        consumed_ = end + 4;
        haveHeader_ = true;
    }
    if (Buffered() < pendingBody_)
        return Status::NeedMore;
    const size_t inside = HeaderInsideBody(std::string_view(buffer_).substr(consumed_, pendingBody_));
    haveHeader_ = false;
    if (inside != std::string::npos) {
        error = "a body of " + std::to_string(inside) + " bytes was shorter than its Content-Length of " +
                std::to_string(pendingBody_) + "; dropped";
        consumed_ += inside;
        pendingBody_ = 0;
        return Status::Skipped;
    }
    body.assign(buffer_, consumed_, pendingBody_);
    consumed_ += pendingBody_;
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

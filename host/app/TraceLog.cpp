#include "app/TraceLog.h"

#include <cstring>

#include "common/PlainText.h"

TraceLog::~TraceLog()
{
    std::lock_guard lock(mutex_);
    CloseFile();
}

void TraceLog::SetProcessor(CProcessor* processor)
{
    std::lock_guard lock(mutex_);
    processor_ = processor;
}

void TraceLog::SetValueSource(TraceValueSource* source)
{
    std::lock_guard lock(mutex_);
    source_ = source;
}

void TraceLog::SetTracepoint(bool on, uint32_t address, std::vector<std::string> expressions)
{
    std::lock_guard lock(mutex_);
    tracepointsOn_ = on;
    tracepointAddress_ = address;
    expressions_ = std::move(expressions);
}

void TraceLog::CloseFile()
{
    if (file_ != nullptr)
        std::fclose(file_);  // flushes the buffer
    file_ = nullptr;
    buffer_.clear();
    buffer_.shrink_to_fit();
}

void TraceLog::StartTrace(const char* name, int32_t mode, uint32_t address)
{
    std::lock_guard lock(mutex_);
    bool on = name != nullptr;
    // Our own buffer goes to disk before the plug-in may truncate the same
    // file; flushing it afterwards would write stale records into the new
    // trace.
    CloseFile();
    if (processor_ != nullptr)
        processor_->SetTraceMode(on ? 1 : 0, mode, address);
    count_ = 0;
    if (on && mode == TRACE_WATCH) {
        file_ = std::fopen(fileName_.c_str(), "wb");
        if (file_ != nullptr) {
            buffer_.resize(kBufferSize);
            std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
        }
        remembered_.clear();
    } else {
        remembered_ = on ? name : "";
    }
}

void TraceLog::WriteCurrentTraceRecord(int32_t mode, uint32_t address)
{
    if (mode != TRACE_WATCH)
        return;
    std::lock_guard lock(mutex_);
    if (file_ == nullptr)
        return;
    if (count_ >= kRingRecords) {
        std::fflush(file_);
        std::fseek(file_, 0, SEEK_SET);
        count_ = 0;
    }
    if (!tracepointsOn_ || address != tracepointAddress_ || source_ == nullptr)
        return;
    std::string record = BuildWatchRecord(expressions_, *source_);
    if (record.empty())
        return;
    std::fwrite(record.data(), 1, record.size(), file_);
    ++count_;
}

std::string TraceLog::RememberedName() const
{
    std::lock_guard lock(mutex_);
    return remembered_;
}

int TraceLog::RecordCount() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

bool TraceLog::IsWriting() const
{
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

std::string BuildWatchRecord(const std::vector<std::string>& expressions, TraceValueSource& source)
{
    if (expressions.empty())
        return {};
    std::string record(3, '\0');
    for (const auto& raw : expressions) {
        std::string expression = Trim(raw);
        record += '\t';
        record += expression;
        if (auto value = source.HexValueText(expression)) {
            record += '=';
            record.append(*value, 0, TraceLog::kMaxValueText);
            record += '\n';
        } else {
            record += "=illegal expression\n";
        }
    }
    // The length field has 16 bits; a longer text is cut so that the record
    // still says how long it is.
    if (record.size() - 3 > 0xFFFF)
        record.resize(3 + 0xFFFF);
    size_t length = record.size() - 3;
    record[0] = char(TRACE_RECORD_WATCH);
    record[1] = char(length & 0xFF);
    record[2] = char(length >> 8);
    return record;
}

std::vector<TracePiece> ReadTraceFile(const std::string& path, CProcessor& processor)
{
    std::vector<TracePiece> pieces;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return pieces;

    int32_t limit = processor.GetSpaceLimit(0);
    const char* addressFormat = limit == 0xFF     ? "%2.2X\t"
                                : limit == 0xFFFF ? "%4.4X\t"
                                : limit == -1     ? "%8.8X\t"
                                                  : nullptr;
    char text[512];
    for (int n = 0;;) {
        int type = std::fgetc(file);
        if (type == EOF)
            break;
        if (type == TRACE_RECORD_INSTRUCTION) {
            uint8_t header[2];
            uint8_t r[17];
            // A record cut short at the end of the file has nothing to show.
            if (std::fread(header, 1, 2, file) != 2 || std::fread(r, 1, sizeof r, file) != sizeof r)
                break;
            std::snprintf(text, sizeof text, "%d\t", n++);
            pieces.push_back({text, kTraceGrey});
            uint32_t address = uint32_t(r[0]) << 8 | r[1];
            if (addressFormat != nullptr) {
                std::snprintf(text, sizeof text, addressFormat, address);
                pieces.push_back({text, kTraceBlack});
            }
            char disassembly[256] = {};
            processor.Disassemble(address, disassembly, 1);
            disassembly[sizeof disassembly - 1] = '\0';
            pieces.push_back({disassembly, kTraceBlue});
            std::snprintf(text, sizeof text,
                          "\tPSW=%2.2X,A=%2.2X,R0..R7=%2.2X %2.2X %2.2X %2.2X %2.2X %2.2X %2.2X %2.2X "
                          "B=%2.2X,DPTR %2.2X.%2.2X,P2=%2.2X,SP=%2.2X\n",
                          r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15],
                          r[16]);
            pieces.push_back({text, kTraceBlack});
        } else if (type == TRACE_RECORD_WATCH) {
            uint8_t header[2];
            if (std::fread(header, 1, 2, file) != 2)
                break;
            size_t length = size_t(header[0]) | size_t(header[1]) << 8;
            size_t shown = length < 1000 ? length : 1000;
            std::string payload(shown, '\0');
            payload.resize(std::fread(payload.data(), 1, shown, file));
            if (length > shown)
                std::fseek(file, long(length - shown), SEEK_CUR);
            std::snprintf(text, sizeof text, "%d\n", n++);
            pieces.push_back({text, kTraceGrey});
            pieces.push_back({std::move(payload), kTraceBlue});
        }
        // Any other byte is taken as the type of the record that follows.
    }
    std::fclose(file);
    return pieces;
}

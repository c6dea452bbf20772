// The trace file "temptrace.log": starting and stopping both trace modes, the
// host's watch records at the tracepoint, and reading the file back into
// coloured pieces of text for the trace viewer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Processor.h"

inline constexpr const char* kTraceFileName = "temptrace.log";

enum TraceMode : int32_t { TRACE_OFF = 0, TRACE_WATCH = 1, TRACE_INSTRUCTIONS = 2 };
enum TraceRecordType : uint8_t { TRACE_RECORD_WATCH = 1, TRACE_RECORD_INSTRUCTION = 2 };

// The value text of a watch expression as the watch window shows it in its
// hexadecimal display (a value of basic type 2 taken as type 3, so no string
// is read); none when the expression cannot be evaluated. The expression
// evaluator supplies it; it is called on the thread that executes
// instructions.
class TraceValueSource {
public:
    virtual ~TraceValueSource() = default;
    virtual std::optional<std::string> HexValueText(const std::string& expression) = 0;
};

class TraceLog {
public:
    static constexpr int kRingRecords = 1000;
    static constexpr size_t kBufferSize = 4096;
    static constexpr size_t kMaxValueText = 200;

    // fileName is the trace file the host writes; tests use their own.
    explicit TraceLog(std::string fileName = kTraceFileName) : fileName_(std::move(fileName)) {}
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    void SetProcessor(CProcessor* processor);
    void SetValueSource(TraceValueSource* source);
    // The tracepoint as the code points hold it: whether trace points are on,
    // its address and its expressions in order.
    void SetTracepoint(bool on, uint32_t address, std::vector<std::string> expressions);

    // name null stops tracing (mode 0 then).
    void StartTrace(const char* name, int32_t mode, uint32_t address);
    // The plug-in's report that execution reached a trace-flagged address.
    void WriteCurrentTraceRecord(int32_t mode, uint32_t address);

    // What the analyser last started with ("" for Watch-Trace and when off).
    std::string RememberedName() const;
    int RecordCount() const;
    bool IsWriting() const;

private:
    void CloseFile();

    mutable std::mutex mutex_;
    std::string fileName_;
    CProcessor* processor_ = nullptr;
    TraceValueSource* source_ = nullptr;
    bool tracepointsOn_ = false;
    uint32_t tracepointAddress_ = 0;
    std::vector<std::string> expressions_;
    FILE* file_ = nullptr;
    std::vector<char> buffer_;
    int count_ = 0;
    std::string remembered_;
};

// The watch record for these expressions: type 1, the text length least
// significant byte first, then one line per expression. Empty when there are
// no expressions.
std::string BuildWatchRecord(const std::vector<std::string>& expressions, TraceValueSource& source);

struct TraceColor {
    uint8_t r, g, b;
    bool operator==(const TraceColor&) const = default;
};
inline constexpr TraceColor kTraceGrey{192, 192, 192};
inline constexpr TraceColor kTraceBlack{0, 0, 0};
inline constexpr TraceColor kTraceBlue{0, 0, 255};

struct TracePiece {
    std::string text;
    TraceColor color;
    bool operator==(const TracePiece&) const = default;
};

// The viewer's text for a trace file, in order. Instruction records show the
// disassembly of the current code memory. A file that cannot be opened gives
// no pieces.
std::vector<TracePiece> ReadTraceFile(const std::string& path, CProcessor& processor);

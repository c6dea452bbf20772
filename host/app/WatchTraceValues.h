// The values of the tracepoint's expressions for the Watch-Trace records, as
// the watch window shows them in its hexadecimal display: evaluated by the
// expression language on the session's database and processor. The trace log
// calls it on the thread that executes instructions, which owns the
// processor at that moment.
#pragma once

#include "app/TraceLog.h"

class CVARNODoc;
class RunControl;

class WatchTraceValues : public TraceValueSource {
public:
    WatchTraceValues(CVARNODoc& document, const RunControl& runs) : document_(document), runs_(runs) {}
    std::optional<std::string> HexValueText(const std::string& expression) override;

private:
    CVARNODoc& document_;
    const RunControl& runs_;
};

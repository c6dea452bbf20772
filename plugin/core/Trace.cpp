// Instruction trace ring ("temptrace.log") and runtime measurement.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "core/ControllerCore.h"

namespace {

constexpr int32_t kTraceRingRecords = int32_t(CControllerCore::kTraceRingRecords);
constexpr uint32_t kRecordSize = CControllerCore::kTraceRecordSize;

void WriteAll(int fd, const uint8_t* data, size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n <= 0)
            return;  // a trace that cannot be written must not disturb the run
        data += n;
        length -= size_t(n);
    }
}

}  // namespace

void CControllerCore::FlushTraceBuffer()
{
    if (traceFd >= 0 && traceBufferUsed > 0)
        WriteAll(traceFd, traceBuffer, traceBufferUsed);
    traceBufferUsed = 0;
}

void CControllerCore::CloseTraceFile()
{
    if (traceFd >= 0) {
        FlushTraceBuffer();
        ::close(traceFd);
        traceFd = -1;
    }
    traceBufferUsed = 0;
    stepEvents &= ~SE_TRACE_FILE;
}

void CControllerCore::WriteTraceRecord()
{
    if (traceRecordCount == kTraceRingRecords) {
        FlushTraceBuffer();
        ::lseek(traceFd, 0, SEEK_SET);
        traceRecordCount = 0;
    }
    if (traceBufferUsed + kRecordSize > sizeof traceBuffer)
        FlushTraceBuffer();
    uint8_t r[kRecordSize];
    r[0] = 2;
    r[1] = kRecordSize - 3;
    r[2] = 0;
    r[3] = uint8_t(instructionAddress >> 8);
    r[4] = uint8_t(instructionAddress);
    r[5] = direct[sfr::PSW];
    r[6] = direct[sfr::ACC];
    std::memcpy(r + 7, direct, 8);  // R0-R7 of bank 0
    r[15] = direct[sfr::B];
    r[16] = direct[sfr::DPH];
    r[17] = direct[sfr::DPL];
    r[18] = direct[sfr::P2];
    r[19] = direct[sfr::SP];
    std::memcpy(traceBuffer + traceBufferUsed, r, kRecordSize);
    traceBufferUsed += kRecordSize;
    ++traceRecordCount;
}

int32_t CControllerCore::SetTraceMode(int32_t on, int32_t mode, uint32_t address)
{
    CloseTraceFile();
    if (on && mode == 2) {
        traceFd = ::open("temptrace.log", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (traceFd >= 0)
            stepEvents |= SE_TRACE_FILE;
    }
    traceRecordCount = 0;
    if (mode == 1) {
        if (on)
            code[address & 0xFFFF] |= CPF_TRACE;
        else
            code[traceAddress & 0xFFFF] &= uint16_t(~CPF_TRACE);
    }
    traceAddress = address;
    traceMode = on ? mode : 0;
    return mode;
}

void CControllerCore::SetMeasurePoint(RunStatistics* statistics)
{
    if (measure)
        code[uint32_t(measure->address) & 0xFFFF] &= uint16_t(~CPF_MEASURE);
    measure = statistics;
    if (statistics) {
        code[uint32_t(statistics->address) & 0xFFFF] |= CPF_MEASURE;
        stepEvents |= SE_MEASURE;
    } else {
        stepEvents &= ~SE_MEASURE;
    }
}

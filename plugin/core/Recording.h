// The recorder's side of the plug-in's recording exports.
#pragma once

#include "common/Recording.h"

class CControllerCore;

// RK_PROFILE alone returns both bits, since it needs coverage's counts; 0 stops recording but
// keeps them.
unsigned SetRecording(CControllerCore& core, unsigned kinds);
void ClearRecording(CControllerCore& core);
// Edges point into a snapshot that the next call overwrites.
int ReadRecording(CControllerCore& core, RecordedData& data);
int InstructionShape(const CControllerCore& core, unsigned address);
int StartWaves(CControllerCore& core, int fd, const WaveSignal* signals, int count, uint64_t periods, uint64_t clockHz);
// Returns 0 if no waves were running or Finish reports failure.
int StopWaves(CControllerCore& core);

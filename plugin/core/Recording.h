// The recorder's side of the plug-in's recording exports.
#pragma once

#include "common/Recording.h"

class CControllerCore;

unsigned SetRecording(CControllerCore& core, unsigned kinds);
void ClearRecording(CControllerCore& core);
int ReadRecording(CControllerCore& core, RecordedData& data);
int InstructionShape(const CControllerCore& core, unsigned address);

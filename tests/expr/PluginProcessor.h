// The processor plug-in, loaded with dlopen as the debugger loads it, for
// tests that need real memory behind their expressions. The symbol functions
// the plug-in imports come from the host's own exports (linked into the test
// executable); the remaining host callbacks are defined here and do nothing.
#pragma once

#include "common/Processor.h"

// The plug-in's processor after Init(0, 0) and Reset: every memory filled
// with FFH, registers at their reset values.
CProcessor* FreshPluginProcessor();

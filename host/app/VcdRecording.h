// The waveform of a run as a VCD file (GTKWave, PulseView): the header with
// the signals here, the value changes from the plug-in as the program runs.
#pragma once

#include <string>
#include <vector>

#include "common/Recording.h"

class CProcessor;
class DebugDatabase;

struct VcdSignal {
    std::string scope;  // "chip" or "program"
    std::string name;
    WaveSignal signal{};
};

// The ports' pins and latches, TXD and RXD, and the interrupt flags.
std::vector<VcdSignal> DefaultVcdSignals();

// One signal a user names: "SPACE:ADDRESS" for a byte of memory (C, D, I,
// X; D 80H-FFH are the SFRs), else a C expression that names a variable of
// a basic type (char, int, long, bool, bit, float). False with the reason.
bool ResolveVcdSignal(const std::string& text, DebugDatabase& database, CProcessor* processor, VcdSignal& out,
                      std::string& error);

// Gives every signal its identifier and returns the header, down to
// $enddefinitions; the time unit is one picosecond.
std::string VcdHeader(std::vector<VcdSignal>& signals);

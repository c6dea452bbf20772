// A change to the processor that may come while a run goes on (a code point
// set or cleared, memory written by a command). RunControl::Edit applies it
// at once while no run is going on, else the run's worker applies it between
// two Execute calls.
#pragma once

#include <functional>

class CProcessor;

using ProcessorEdit = std::function<void(CProcessor&)>;

// The two ways to the processor of a session while a run may go on.
//
// A ProcessorEdit is a change that may come during a run (a code point set
// or cleared, memory written by a command). RunControl::Edit applies it at
// once while no run is going on, else the run's worker applies it between
// two Execute calls.
//
// A StoppedProcessor (common/StoppedProcessor.h) is the processor while no
// run is going on.
#pragma once

#include <functional>

#include "common/StoppedProcessor.h"

using ProcessorEdit = std::function<void(CProcessor&)>;

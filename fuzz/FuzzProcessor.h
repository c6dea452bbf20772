// The processor of the loader fuzz targets: the tests' code-memory stand-in,
// which enforces the bounds the real one does.
#pragma once

#include "tests/debuginfo/TestDoubles.h"

using FuzzProcessor = FakeProcessor;

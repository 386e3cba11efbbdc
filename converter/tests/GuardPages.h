// SPDX-License-Identifier: MIT
// A pixel allocator that places the end of every buffer right against a page
// the process may not touch, so that any read past a buffer and its padding
// faults at once, on any processor, without an emulator.
#pragma once

#include "testing/EngineTestHooks.h"

// Its blocks end where an inaccessible page starts; they are always zeroed.
const PixelAllocator &GuardPageAllocator();

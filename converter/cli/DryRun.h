// SPDX-License-Identifier: MIT
// bitreel-cli --dry-run: what a run would do to each frame, written to
// standard output, with nothing written to disk.
#pragma once

#include "Conversion.h"

// Prints the plan of `request` and gives the exit status the run would
// give: 0 with every frame, 3 with some skipped, 1 when it would write
// nothing.
int PrintDryRun(const ConversionRequest &request);

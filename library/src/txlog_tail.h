// SPDX-License-Identifier: MIT
// Finding the end of a log's whole records when a writer died in the middle of
// appending one.
#pragma once

#include "platform/file.h"

#include <cstdint>

namespace tw::txlog {

// Where the whole records of the log file of size bytes end, found by walking
// the records forward from boundary: the end of a whole record that the caller
// checked before (0 for none; a boundary past size, left by a file cut short
// from outside, starts the walk at 0 again). Lengths chain, so the walk is
// exact: a writer killed in the middle of its single write of a record leaves
// the start of that record at the end of the file, the first record that runs
// past the end is that torn record, and the result is its offset. The result
// is size when the file ends with a whole record, and also when a record's
// trailing length differs from its header: damage inside the file leaves the
// bounds of what follows in doubt, and nothing may be cut then. boundary moves
// to the end of the last whole record checked. Only reads; -1 when one fails.
std::int64_t whole_records_end(platform::File *file, std::int64_t size, std::int64_t &boundary) noexcept;

} // namespace tw::txlog

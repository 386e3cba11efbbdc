// Finding the end of a log's whole records when a writer died in the middle of
// appending one.
#pragma once

#include "platform/file.h"

#include <cstdint>

namespace tw::txlog {

// Where the whole records of the log file of size bytes end. A writer killed
// in the middle of its single write of a record (the kernel may stop a write
// of several pages between pages) leaves the start of that record at the end
// of the file; the result is then that torn record's offset. It is size when
// the file ends with a whole record, and also when damage inside the file
// leaves the records' bounds in doubt: nothing may be cut then. Only reads.
std::int64_t whole_records_end(platform::File *file, std::int64_t size) noexcept;

} // namespace tw::txlog

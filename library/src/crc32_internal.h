// SPDX-License-Identifier: MIT
// The CRC-32 register's two processor paths, for x_StrCrc32 and for the tests
// that hold them against each other. Nothing here is exported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw::crc32 {

// The reflected register (polynomial 0xEDB88320) after n more bytes, with no
// inversion: slice-by-8 tables, which every processor runs.
std::uint32_t update_by_tables(const unsigned char *p, std::size_t n, std::uint32_t r) noexcept;

// The same result, folded with carry-less multiplication where the processor
// has it (processor_folds), else by the tables. x_StrCrc32 runs this.
std::uint32_t update_fastest(const unsigned char *p, std::size_t n, std::uint32_t r) noexcept;

bool processor_folds() noexcept;

} // namespace tw::crc32

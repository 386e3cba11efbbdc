// SPDX-License-Identifier: MIT
// The fast paths that only some processors take give exactly what the
// portable ones give, so every build checks both on every processor: the
// CRC-32 folding against the slice-by-8 tables, and the LZSS tree walk by
// conditional moves against the plain selection.
#include "crc32_internal.h"
#include "lzss_internal.h"
#include "test_data.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace {

using test_data::Bytes;

TEST(ProcessorPaths, CrcFoldingAgreesWithTheTables)
{
    if (!tw::crc32::processor_folds())
        GTEST_SKIP() << "this processor has no carry-less multiply: only the tables run here";
    const Bytes data = test_data::random_bytes(4096 + 64, 11);
    // Every length around the folding's 64- and 16-byte blocks, at every
    // alignment within a vector, from several start values.
    for (std::size_t offset = 0; offset < 16; ++offset)
        for (std::size_t n = 0; n <= 300; ++n)
            for (std::uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u}) {
                const unsigned char *p = data.data() + offset;
                ASSERT_EQ(tw::crc32::update_fastest(p, n, start), tw::crc32::update_by_tables(p, n, start))
                    << "offset " << offset << ", " << n << " bytes, start " << start;
            }
    EXPECT_EQ(tw::crc32::update_fastest(data.data(), 4096, 0), tw::crc32::update_by_tables(data.data(), 4096, 0));
}

struct PackInput {
    const char *name;
    Bytes bytes;
};

TEST(ProcessorPaths, LzssWalksPackTheSameStream)
{
    const PackInput inputs[] = {
        {"random bytes", test_data::random_bytes(20000, 3)},
        {"two letters", test_data::small_alphabet(20000, 4, 2)},
        {"five letters", test_data::small_alphabet(20000, 5, 5)},
        {"text", test_data::mixed_text(30000, 6)},
        {"one byte repeated", Bytes(10000, 'x')},
    };
    using Area = std::unique_ptr<tw::lzss::WorkArea, decltype(&tw::lzss::free_work_area)>;
    Area area(tw::lzss::new_work_area(nullptr, nullptr, nullptr, nullptr), &tw::lzss::free_work_area);
    ASSERT_NE(area, nullptr);
    for (const auto &input : inputs) {
        const int n = static_cast<int>(input.bytes.size());
        const int cap = n + n / 8 + 16;
        std::vector<unsigned char> plain(static_cast<std::size_t>(cap)), fastest(plain.size());
        const int plain_len =
            tw::lzss::pack_to_memory(*area, input.bytes.data(), n, plain.data(), cap, tw::lzss::Pick::Plain);
        const int fastest_len = tw::lzss::pack_to_memory(*area, input.bytes.data(), n, fastest.data(), cap,
                                                         tw::lzss::kFastestPick);
        ASSERT_GT(plain_len, 0) << input.name;
        EXPECT_EQ(fastest_len, plain_len) << input.name;
        plain.resize(static_cast<std::size_t>(plain_len));
        fastest.resize(static_cast<std::size_t>(fastest_len));
        EXPECT_EQ(fastest, plain) << input.name;
    }
}

} // namespace

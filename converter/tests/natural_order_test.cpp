// SPDX-License-Identifier: MIT
// The order in which both front ends list a folder's files.
#include "NaturalOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Each list is in the expected order; every shuffle of it must sort back to it.
TEST(NaturalOrder, SortsNamesAsAFileManagerLists)
{
    // Each case pairs a label, printed with any failure, with names already listed in the order
    // NaturallyBefore must give.
    const struct {
        const char *what;
        std::vector<std::string> names;
    } cases[] = {
        {"numbers by value", {"img1.png", "img2.png", "img10.png", "img20.png", "img100.png"}},
        {"letter case aside", {"a.bmp", "B.BMP", "c.bmp", "D.bmp"}},
        {"every run of digits", {"day2-shot9", "day2-shot10", "day10-shot1"}},
        {"leading zeros aside, then fixed", {"f0", "f000", "f001", "f01", "f1", "f2", "f010"}},
        {"case alone differs: bytes decide", {"IMG.png", "Img.png", "img.png"}},
        {"numbers longer than any integer",
         {"x99999999999999999999", "x100000000000000000000", "x100000000000000000001"}},
        {"a prefix first", {"a", "a1", "a1b", "ab"}},
        {"digits before letters, as in ASCII", {"a1", "a_", "aa"}},
        {"UTF-8 after ASCII, by character", {"zebra", "\xc3\xa9t\xc3\xa9", "\xc3\xbc" "ber", "\xe6\x97\xa5"}},
    };
    // A fixed seed makes the shuffles repeat from run to run, so a failing order can be
    // reproduced.
    std::mt19937 random(35);
    for (const auto &c : cases) {
        // Five shuffles for each case, since a single shuffle may leave a wrongly compared pair
        // already in place and hide it.
        for (int round = 0; round < 5; ++round) {
            std::vector<std::string> shuffled = c.names;
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            // std::sort needs a strict weak ordering, so a comparator that is inconsistent can
            // give any order here, not only a wrong one.
            std::sort(shuffled.begin(), shuffled.end(), NaturallyBefore);
            EXPECT_EQ(shuffled, c.names) << c.what;
        }
        // A name must never come before itself; a comparator true for equal names breaks
        // std::sort's requirement.
        for (const std::string &name : c.names)
            EXPECT_FALSE(NaturallyBefore(name, name)) << c.what << ": " << name;
    }
}

} // namespace

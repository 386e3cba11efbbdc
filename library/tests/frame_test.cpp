// SPDX-License-Identifier: MIT
// The per-thread result fields through the exports, the blank set and the
// no-exception guard. The block itself: thread_block_posix_test.cpp.
#include "internal.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

TEST(ThreadBlock, EachResultFieldHasItsOwnWriters)
{
    // The pointer from pkgGet is held across the later calls, so each check shows whether a call
    // rewrote that per-thread area.
    const char *value = pkgGet("^AAkept", "AA");
    const char *stamp = x_StrNow(nullptr);
    const std::string stamp_text = stamp;
    EXPECT_STREQ(value, "kept") << "x_StrNow writes the timestamp area only";
    EXPECT_EQ(stamp_text.size(), 14u);

    // A writable array, since x_Eval takes non-const text.
    char text[] = "1/0";
    x_Eval(text);
    EXPECT_STREQ(value, "kept");
    EXPECT_EQ(stamp, stamp_text) << "the evaluator leaves both areas alone";

    pkgGetText("^BBnext", "BB", nullptr, nullptr);
    EXPECT_STREQ(value, "next") << "the next null-buffer pkgGetText reuses the area";
    EXPECT_EQ(stamp, stamp_text);
}

TEST(Blank, ExactlyTheSixBytes)
{
    for (int c = 0; c < 256; ++c) {
        // Tab, line feed, vertical tab, form feed, carriage return and space.
        const bool expected = c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32;
        EXPECT_EQ(tw::is_blank(static_cast<unsigned char>(c)), expected) << "byte " << c;
        const char text[2] = {static_cast<char>(c), '\0'};
        // Byte 0 makes the text empty, which x_IsSpaceStr also counts as blank.
        EXPECT_EQ(x_IsSpaceStr(text), c == 0 || expected ? 1 : 0) << "byte " << c;
    }
}

TEST(Guard, ExceptionsBecomeTheFailureResult)
{
    EXPECT_EQ(tw::guarded(-2, []() -> int { throw std::bad_alloc(); }), -2);
    EXPECT_EQ(tw::guarded(-2, [] { return 7; }), 7);
    bool ran = false;
    // Throwing an int, not a std::exception, checks that guarded_void catches any thrown value;
    // ran shows the body did run.
    tw::guarded_void([&] {
        ran = true;
        throw 1;
    });
    EXPECT_TRUE(ran);
}

} // namespace

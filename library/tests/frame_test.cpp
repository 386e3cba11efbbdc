// The per-thread block, the blank set and the no-exception guard.
#include "internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace {

bool is_zero(const tw::ThreadBlock &block)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(&block);
    return std::all_of(bytes, bytes + sizeof block, [](unsigned char b) { return b == 0; });
}

TEST(ThreadBlock, NewThreadGetsItsOwnZeroFilledBlock)
{
    tw::ThreadBlock &mine = tw::thread_block();
    std::strcpy(mine.result, "main thread");
    mine.eval_error = mine.result;

    tw::ThreadBlock *theirs = nullptr;
    bool zero_at_start = false;
    std::thread worker([&] {
        theirs = &tw::thread_block();
        zero_at_start = is_zero(*theirs);
        std::strcpy(theirs->result, "worker");
    });
    worker.join();

    EXPECT_TRUE(zero_at_start);
    EXPECT_NE(theirs, &mine);
    EXPECT_STREQ(mine.result, "main thread");
    EXPECT_EQ(mine.eval_error, mine.result);
    std::memset(&mine, 0, sizeof mine);
}

TEST(ThreadBlock, SameBlockOnEveryCallOfOneThread)
{
    EXPECT_EQ(&tw::thread_block(), &tw::thread_block());
}

TEST(ThreadBlock, ManyThreadsNeverShareABlock)
{
    constexpr int kThreads = 16;
    std::vector<tw::ThreadBlock *> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&seen, i] {
            tw::ThreadBlock &block = tw::thread_block();
            std::snprintf(block.result, sizeof block.result, "thread %d", i);
            std::this_thread::yield();
            char expected[32];
            std::snprintf(expected, sizeof expected, "thread %d", i);
            EXPECT_STREQ(block.result, expected);
            seen[i] = &block;
        });
    for (auto &t : threads)
        t.join();
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(ThreadBlock, EachResultFieldHasItsOwnWriters)
{
    const char *value = pkgGet("^AAkept", "AA");
    const char *stamp = x_StrNow(nullptr);
    const std::string stamp_text = stamp;
    EXPECT_STREQ(value, "kept") << "x_StrNow writes the timestamp area only";
    EXPECT_EQ(stamp_text.size(), 14u);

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
        const bool expected = c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32;
        EXPECT_EQ(tw::is_blank(static_cast<unsigned char>(c)), expected) << "byte " << c;
        const char text[2] = {static_cast<char>(c), '\0'};
        EXPECT_EQ(x_IsSpaceStr(text), c == 0 || expected ? 1 : 0) << "byte " << c;
    }
}

TEST(Guard, ExceptionsBecomeTheFailureResult)
{
    EXPECT_EQ(tw::guarded(-2, []() -> int { throw std::bad_alloc(); }), -2);
    EXPECT_EQ(tw::guarded(-2, [] { return 7; }), 7);
    bool ran = false;
    tw::guarded_void([&] {
        ran = true;
        throw 1;
    });
    EXPECT_TRUE(ran);
}

} // namespace

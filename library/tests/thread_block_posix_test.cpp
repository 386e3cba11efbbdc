// SPDX-License-Identifier: MIT
// The per-thread block of the POSIX build, compiled into the tests: each
// thread's own, zero-filled, the same on every call.
#include "internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Compares every byte, padding included, so only a wholly zero-filled block passes.
bool is_zero(const tw::ThreadBlock &block)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(&block);
    return std::all_of(bytes, bytes + sizeof block, [](unsigned char b) { return b == 0; });
}

TEST(ThreadBlock, NewThreadGetsItsOwnZeroFilledBlock)
{
    tw::ThreadBlock &mine = tw::thread_block();
    // The main thread writes first, so a worker given the same block would not see zeros.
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
    // Distinct addresses, with main's text and pointer intact, show the worker wrote only its own
    // block.
    EXPECT_NE(theirs, &mine);
    EXPECT_STREQ(mine.result, "main thread");
    EXPECT_EQ(mine.eval_error, mine.result);
    // Later tests on the main thread get this same block, so it is cleared for them.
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
            // Yielding between write and check lets other threads write; a shared block would then
            // show another thread's text.
            std::this_thread::yield();
            char expected[32];
            std::snprintf(expected, sizeof expected, "thread %d", i);
            EXPECT_STREQ(block.result, expected);
            seen[i] = &block;
        });
    for (auto &t : threads)
        t.join();
    // Once sorted, equal addresses are neighbours, so adjacent_find reaching the end means all 16
    // differ.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

} // namespace

// SPDX-License-Identifier: MIT
// The transaction log and the counters where POSIX calls look on: the lock
// seen from other open file descriptions, holders that die, many processes at
// once, and writes that a file size limit or a full device cuts short.
#include "child_processes.h"
#include "log_files.h"
#include "toolwell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using log_files::append_text;
using log_files::Bytes;
using log_files::Log;
using log_files::read_body;
using log_files::ScratchDir;

// Whether some open file description holds a lock on bytes 0 and 1 of path.
bool lock_is_held(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDWR);
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 2;
    const bool held = fd >= 0 && fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    if (fd >= 0)
        close(fd);
    return held;
}

TEST(TxlgLock, NestedLocksTakeTheFileLockOnce)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    Log log(path);
    void *h = log.get();
    EXPECT_FALSE(lock_is_held(path));
    EXPECT_EQ(x_TxlgLock(h), 1);
    EXPECT_EQ(x_TxlgLock(h), 1); // the earlier depth
    EXPECT_EQ(x_TxlgLock(h), 2);
    EXPECT_TRUE(lock_is_held(path));
    EXPECT_EQ(x_TxlgUnlock(h), reinterpret_cast<intptr_t>(h));
    EXPECT_EQ(x_TxlgUnlock(h), reinterpret_cast<intptr_t>(h));
    EXPECT_TRUE(lock_is_held(path));
    // Appending inside the bracket keeps the lock.
    EXPECT_EQ(append_text(h, 0, "x"), 0);
    EXPECT_TRUE(lock_is_held(path));
    EXPECT_EQ(x_TxlgUnlock(h), 1);
    EXPECT_FALSE(lock_is_held(path));
    // An unmatched unlock has nothing to release and leaves the depth at 0.
    EXPECT_EQ(x_TxlgUnlock(h), 0);
    EXPECT_EQ(x_TxlgLock(h), 1);
    EXPECT_TRUE(lock_is_held(path));
    EXPECT_EQ(x_TxlgUnlock(h), 1);
    EXPECT_FALSE(lock_is_held(path));
}

TEST(TxlgLock, ClosingAnotherDescriptorKeepsTheLock)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    Log holder(path);
    ASSERT_EQ(x_TxlgLock(holder.get()), 1);
    { Log passerby(path); }
    close(open(path.c_str(), O_RDONLY));
    EXPECT_TRUE(lock_is_held(path));
    x_TxlgUnlock(holder.get());
    EXPECT_FALSE(lock_is_held(path));
}

TEST(TxlgLock, KilledHolderReleasesTheLock)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = log_files::start_child([&] {
        Log log(path);
        x_TxlgLock(log.get());
        const char byte = 'L';
        if (write(ready[1], &byte, 1) != 1)
            return 1;
        pause();
        return 0;
    });
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(lock_is_held(path));
    kill(holder, SIGKILL);
    EXPECT_EQ(log_files::wait_child(holder), 128 + SIGKILL);

    const int code = log_files::run_in_child(
        [&] {
            Log log(path);
            return x_TxlgLock(log.get()) == 1 && append_text(log.get(), 0, "after") == 0 ? 0 : 1;
        },
        10);
    EXPECT_EQ(code, 0);
}

// The body of record i from process p; lengths vary so that a torn or
// interleaved record shows.
std::string numbered_body(int process, int i)
{
    return std::to_string(process) + ":" + std::to_string(i) + std::string(i % 37, '.');
}

// Expects the log at path to hold exactly records numbered_body(p, 0 ..
// records - 1) with state p for every p below processes, each process's in
// order, laid end to end.
void expect_numbered_records(const std::string &path, int processes, int records)
{
    Log log(path, 0);
    std::vector<int> next_of(static_cast<std::size_t>(processes), 0);
    std::size_t bytes = 0;
    int count = 0;
    int state = 0;
    for (std::string body = read_body(log.get(), x_TxlgFirst, &state); body != "<-1>";
         body = read_body(log.get(), x_TxlgNext, &state)) {
        ASSERT_TRUE(state >= 0 && state < processes);
        const int i = next_of[static_cast<std::size_t>(state)]++;
        ASSERT_EQ(body, numbered_body(state, i));
        bytes += body.size() + 8;
        ++count;
    }
    EXPECT_EQ(count, processes * records);
    EXPECT_EQ(next_of, std::vector<int>(static_cast<std::size_t>(processes), records));
    EXPECT_EQ(bytes, std::filesystem::file_size(path));
}

TEST(TxlgConcurrency, FourProcessesAppendWholeRecords)
{
    constexpr int kProcesses = 4;
    constexpr int kRecords = 10000;
    ScratchDir dir;
    const std::string path = dir.path("log");
    const bool passed = log_files::run_children(kProcesses, [&](int child) {
        Log log(path);
        for (int i = 0; i < kRecords; ++i)
            if (append_text(log.get(), child, numbered_body(child, i)) < 0)
                return 1;
        return 0;
    });
    ASSERT_TRUE(passed);
    expect_numbered_records(path, kProcesses, kRecords);
}

// Children of one parent append through the handle the parent opened: each
// child uses the log as its own, so the lock excludes between them.
TEST(TxlgFork, ChildrenAppendThroughAnInheritedHandle)
{
    constexpr int kProcesses = 4;
    constexpr int kRecords = 500;
    ScratchDir dir;
    const std::string path = dir.path("log");
    Log inherited(path);
    ASSERT_TRUE(inherited.is_open());
    const bool passed = log_files::run_children(kProcesses, [&](int child) {
        for (int i = 0; i < kRecords; ++i)
            if (append_text(inherited.get(), child, numbered_body(child, i)) < 0)
                return 1;
        return 0;
    });
    ASSERT_TRUE(passed);
    expect_numbered_records(path, kProcesses, kRecords);
}

// The parent's lock stays the parent's: a child's unlock through the inherited
// handle releases nothing, and the child's own lock waits for the parent's.
TEST(TxlgFork, ChildNeverReleasesTheParentsLock)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    Log inherited(path);
    ASSERT_EQ(x_TxlgLock(inherited.get()), 1);
    const int code = log_files::run_in_child(
        [&] { return x_TxlgUnlock(inherited.get()) == 0 && lock_is_held(path) ? 0 : 1; }, 10);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(lock_is_held(path));

    const pid_t child = log_files::start_child([&] {
        if (x_TxlgLock(inherited.get()) != 1)
            return 1;
        return append_text(inherited.get(), 7, "child") == 14 ? 0 : 2;
    });
    EXPECT_EQ(append_text(inherited.get(), 3, "parent"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    x_TxlgUnlock(inherited.get());
    EXPECT_EQ(log_files::wait_child(child), 0);
    Log reader(path, 0);
    EXPECT_EQ(read_body(reader.get(), x_TxlgFirst), "parent");
    EXPECT_EQ(read_body(reader.get(), x_TxlgNext), "child");
}

// A holder that forks a worker and then exits with the lock held: the lock
// ends with the holder, while the worker, which never used the log, lives on.
TEST(TxlgFork, LockEndsWithItsHolderWhileAForkedWorkerLives)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    int worker_pipe[2];
    ASSERT_EQ(pipe(worker_pipe), 0);
    const int holder = log_files::run_in_child(
        [&] {
            void *log = x_TxlgOpen(path.c_str(), 1); // left open: the exit closes it
            if (x_TxlgLock(log) != 1)
                return 1;
            log_files::start_child(
                [&] {
                    const pid_t worker = getpid();
                    return write(worker_pipe[1], &worker, sizeof worker) == sizeof worker ? pause() : 1;
                },
                20);
            return 0;
        },
        10);
    pid_t worker = 0;
    const bool worker_runs = read(worker_pipe[0], &worker, sizeof worker) == sizeof worker;
    close(worker_pipe[0]);
    close(worker_pipe[1]);
    ASSERT_EQ(holder, 0);
    ASSERT_TRUE(worker_runs);
    EXPECT_FALSE(lock_is_held(path));
    kill(worker, SIGKILL);
}

// The bodies of the records with a state above 0 in the order of a walk with
// start and step; every other record must hold the body big.
std::vector<std::string> bodies_after_rounds(void *h, log_files::ReadStep start, log_files::ReadStep step,
                                             const std::string &big)
{
    std::vector<std::string> bodies;
    int state = 0;
    for (std::string body = read_body(h, start, &state); body != "<-1>"; body = read_body(h, step, &state)) {
        if (state > 0)
            bodies.push_back(body);
        else
            EXPECT_TRUE(body == big) << "a record of " << body.size() << " bytes";
    }
    return bodies;
}

// Writers killed while they append 64 KiB records, each time followed by an
// append from another process: the kernel may stop a killed writer's write
// between pages, and the records appended afterwards must still be reachable
// from both ends.
TEST(TxlgTornTail, RecordsAfterKilledWritersAreReachable)
{
    constexpr int kRounds = 12;
    ScratchDir dir;
    const std::string path = dir.path("log");
    const std::string big(65535, 'k');
    std::vector<std::string> expected_after;
    for (int round = 0; round < kRounds; ++round) {
        const auto size_before = std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0;
        const pid_t writer = log_files::start_child([&] {
            Log log(path);
            for (int i = 0; i < 100; ++i)
                append_text(log.get(), 0, big);
            return 0;
        });
        // Kill it once it is busy writing.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(path) || std::filesystem::file_size(path) < size_before + 200000)
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        kill(writer, SIGKILL);
        log_files::wait_child(writer);
        expected_after.push_back("after round " + std::to_string(round));
        Log log(path);
        ASSERT_GE(append_text(log.get(), round + 1, expected_after.back()), 0);
    }

    Log reader(path, 0);
    std::vector<std::string> forward = bodies_after_rounds(reader.get(), x_TxlgFirst, x_TxlgNext, big);
    std::vector<std::string> backward = bodies_after_rounds(reader.get(), x_TxlgLast, x_TxlgPrev, big);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(forward, expected_after);
    EXPECT_EQ(backward, expected_after);
}

// A file size limit makes the record's one write fail, or stop short, in a
// child process; the log stays readable and the append reports -1.
TEST(TxlgFailingWrite, LeavesAReadableLog)
{
    ScratchDir dir;
    const std::string path = dir.path("log");
    const int code = log_files::run_in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        Log log(path);
        if (append_text(log.get(), 1, "kept") != 0)
            return 1;
        const rlimit limit = {12 + 20, 12 + 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(64, 'B');
        if (append_text(log.get(), 2, big) != -1 || x_TxlgPos(log.get()) != 0)
            return 2; // short write
        if (append_text(log.get(), 3, std::string(4, 'c')) != 12)
            return 3; // the next record lands where the torn one was cut off
        if (append_text(log.get(), 4, big) != -1)
            return 4; // the write fails at the limit
        return 0;
    });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(std::filesystem::file_size(path), 24u);
    Log log(path, 0);
    int state = 0;
    EXPECT_EQ(read_body(log.get(), x_TxlgFirst, &state), "kept");
    EXPECT_EQ(read_body(log.get(), x_TxlgNext, &state), "cccc");
    EXPECT_EQ(state, 3);
    EXPECT_EQ(x_TxlgNext(log.get(), nullptr, nullptr, 0), -1);
}

TEST(TxlgFailingWrite, FullDeviceReportsMinusOne)
{
    Log log("/dev/full", 0);
    if (!log.is_open())
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(append_text(log.get(), 1, "lost"), -1);
}

// A file size limit makes the write of a counter's new value fail in a child
// process: the call gives 0, and the value stays free for the next call.
TEST(CounterFailingWrite, GivesZeroAndHandsTheValueOutLater)
{
    ScratchDir dir;
    const std::string path = dir.path("counters");
    for (const char *name : {"a", "b", "c"})
        ASSERT_EQ(x_Counter(path.c_str(), name, 9), 1);
    const int code = log_files::run_in_child([&] {
        signal(SIGXFSZ, SIG_IGN);
        // Writes from offset 42 on fail: c's state field lies at 42.
        const rlimit limit = {42, 42};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (x_Counter(path.c_str(), "c", 9) != 0)
            return 1;
        return x_Counter(path.c_str(), "a", 9) == 2 ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(x_Counter(path.c_str(), "c", 9), 2);
    EXPECT_EQ(x_Counter(path.c_str(), "a", 9), 3);
    EXPECT_EQ(std::filesystem::file_size(path), 60u);
}

TEST(CounterConcurrency, FourProcessesGetDistinctConsecutiveValues)
{
    constexpr int kProcesses = 4;
    constexpr int kCalls = 1000;
    ScratchDir dir;
    const std::string path = dir.path("counters");
    // Each child writes its values to its own file; all start on a file that
    // holds no counter yet, so they also race to create it.
    const bool passed = log_files::run_children(kProcesses, [&](int child) {
        std::vector<int> values;
        for (int i = 0; i < kCalls; ++i)
            values.push_back(x_Counter(path.c_str(), "ticket", INT_MAX));
        FILE *out = std::fopen(dir.path("values" + std::to_string(child)).c_str(), "wb");
        const bool written = out != nullptr && std::fwrite(values.data(), sizeof(int), values.size(), out) == values.size();
        return out != nullptr && std::fclose(out) == 0 && written ? 0 : 1;
    });
    ASSERT_TRUE(passed);

    std::set<int> all;
    for (int child = 0; child < kProcesses; ++child) {
        const Bytes bytes = log_files::read_bytes(dir.path("values" + std::to_string(child)));
        ASSERT_EQ(bytes.size(), kCalls * sizeof(int));
        std::vector<int> values(kCalls);
        std::memcpy(values.data(), bytes.data(), bytes.size());
        for (std::size_t i = 1; i < values.size(); ++i)
            EXPECT_LT(values[i - 1], values[i]); // each process sees its values rise
        all.insert(values.begin(), values.end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kProcesses * kCalls));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), kProcesses * kCalls);
    EXPECT_EQ(std::filesystem::file_size(path), 20u); // one record, not one per racer
}

} // namespace

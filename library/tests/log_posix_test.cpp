// The transaction log and the counters where POSIX calls look on: the lock
// seen from other open file descriptions, holders that die, many processes at
// once, and writes that a file size limit or a full device cuts short.
#include "child_processes.h"
#include "log_files.h"
#include "toolwell.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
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

TEST(TxlgConcurrency, FourProcessesAppendWholeRecords)
{
    constexpr int kProcesses = 4;
    constexpr int kRecords = 10000;
    ScratchDir dir;
    const std::string path = dir.path("log");
    const bool passed = log_files::run_children(kProcesses, [&](int child) {
        Log log(path);
        for (int i = 0; i < kRecords; ++i) {
            // Lengths vary so that a torn or interleaved record shows.
            const std::string body = std::to_string(child) + ":" + std::to_string(i) + std::string(i % 37, '.');
            if (append_text(log.get(), child, body) < 0)
                return 1;
        }
        return 0;
    });
    ASSERT_TRUE(passed);

    Log log(path, 0);
    std::vector<int> next_of(kProcesses, 0);
    std::size_t bytes = 0;
    int count = 0;
    int state = 0;
    for (std::string body = read_body(log.get(), x_TxlgFirst, &state); body != "<-1>";
         body = read_body(log.get(), x_TxlgNext, &state)) {
        ASSERT_TRUE(state >= 0 && state < kProcesses);
        const int i = next_of[static_cast<std::size_t>(state)]++;
        ASSERT_EQ(body, std::to_string(state) + ":" + std::to_string(i) + std::string(i % 37, '.'));
        bytes += body.size() + 8;
        ++count;
    }
    EXPECT_EQ(count, kProcesses * kRecords);
    EXPECT_EQ(next_of, std::vector<int>(kProcesses, kRecords));
    EXPECT_EQ(bytes, std::filesystem::file_size(path));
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

// SPDX-License-Identifier: MIT
// The transaction log against the file system underneath it: appending 64-byte
// records (lock, size query, scrambling and one write each) next to a plain
// loop of pwrite calls that append the same 72 record bytes to a file in the
// same folder; opening and locking a log of a million records; and x_Counter
// on a file of 100 counters, alone and with four processes drawing from it at
// once.
#include "toolwell.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBody = 64;
constexpr int kCounters = 100;
constexpr int kProcesses = 4;
constexpr int kCallsPerProcess = 500;

// An empty file of its own in the temporary folder, removed afterwards.
class ScratchFile {
public:
    ScratchFile()
    {
        path_ = (std::filesystem::temp_directory_path() / "toolwell-bench-XXXXXX").string();
        const int fd = mkstemp(path_.data());
        if (fd >= 0)
            close(fd);
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    const char *path() const { return path_.c_str(); }

private:
    std::string path_;
};

std::string counter_name(int i) { return "count" + std::to_string(i); }

void BM_TxlgAppend64(benchmark::State &state)
{
    ScratchFile file;
    void *log = x_TxlgOpen(file.path(), 1);
    std::vector<unsigned char> body(kBody, 'r');
    for (auto _ : state) {
        if (x_TxlgAppend(log, -1, body.data(), kBody) < 0) {
            state.SkipWithError("append failed");
            break;
        }
    }
    x_TxlgClose(log);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TxlgAppend64);

// The same appends in brackets of x_TxlgLock and x_TxlgUnlock, 64 records a
// bracket: the lock's two calls are spread over the batch.
void BM_TxlgAppend64Locked64(benchmark::State &state)
{
    ScratchFile file;
    void *log = x_TxlgOpen(file.path(), 1);
    std::vector<unsigned char> body(kBody, 'r');
    std::int64_t appended = 0;
    for (auto _ : state) {
        x_TxlgLock(log);
        for (int i = 0; i < 64; ++i)
            if (x_TxlgAppend(log, -1, body.data(), kBody) < 0)
                state.SkipWithError("append failed");
        x_TxlgUnlock(log);
        appended += 64;
    }
    x_TxlgClose(log);
    state.SetItemsProcessed(appended);
}
BENCHMARK(BM_TxlgAppend64Locked64);

// The floor: the same record bytes appended with one pwrite each.
void BM_PwriteAppend72(benchmark::State &state)
{
    ScratchFile file;
    const int fd = open(file.path(), O_RDWR);
    std::vector<unsigned char> record(kBody + 8, 'r');
    off_t end = 0;
    for (auto _ : state) {
        if (pwrite(fd, record.data(), record.size(), end) != static_cast<ssize_t>(record.size())) {
            state.SkipWithError("pwrite failed");
            break;
        }
        end += static_cast<off_t>(record.size());
    }
    close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PwriteAppend72);

// Opening a log of a million records and taking its lock for the first
// time, as a process that appends one record does: the first lock of a handle
// checks that the file ends with a whole record.
void BM_TxlgOpenAndLock1M(benchmark::State &state)
{
    constexpr int kRecords = 1000000;
    ScratchFile file;
    void *writer = x_TxlgOpen(file.path(), 1);
    std::vector<unsigned char> body(kBody, 'r');
    x_TxlgLock(writer);
    for (int i = 0; i < kRecords; ++i)
        x_TxlgAppend(writer, -1, body.data(), kBody);
    x_TxlgUnlock(writer);
    x_TxlgClose(writer);
    for (auto _ : state) {
        void *log = x_TxlgOpen(file.path(), 0);
        if (x_TxlgLock(log) != 1) {
            state.SkipWithError("lock failed");
            x_TxlgClose(log);
            break;
        }
        x_TxlgUnlock(log);
        x_TxlgClose(log);
    }
}
BENCHMARK(BM_TxlgOpenAndLock1M)->Unit(benchmark::kMillisecond);

// A counter file holding kCounters counters; calls go round all of them, so
// a call scans half the file on average.
class CounterFile {
public:
    CounterFile()
    {
        for (int i = 0; i < kCounters; ++i)
            x_Counter(file_.path(), counter_name(i).c_str(), 1 << 30);
    }
    const char *path() const { return file_.path(); }

private:
    ScratchFile file_;
};

bool draw(const char *path, int calls, int first)
{
    for (int i = 0; i < calls; ++i)
        if (x_Counter(path, counter_name((first + i) % kCounters).c_str(), 1 << 30) <= 0)
            return false;
    return true;
}

void BM_Counter100(benchmark::State &state)
{
    CounterFile file;
    int i = 0;
    for (auto _ : state) {
        if (!draw(file.path(), 1, i++)) {
            state.SkipWithError("x_Counter failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Counter100);

// Four processes call x_Counter at once; the rate is of all their calls
// together, fork and exit included.
void BM_Counter100FourProcesses(benchmark::State &state)
{
    CounterFile file;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t pid = fork();
            if (pid == 0)
                _exit(draw(file.path(), kCallsPerProcess, p * 25) ? 0 : 1);
            children.push_back(pid);
        }
        bool passed = true;
        for (const pid_t pid : children) {
            int status = 0;
            passed = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && passed;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!passed) {
            state.SkipWithError("a child failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kProcesses * kCallsPerProcess);
}
BENCHMARK(BM_Counter100FourProcesses)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

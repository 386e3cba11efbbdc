// Helpers for the tests of the transaction log and the counters: a private
// scratch folder, whole-file reads and writes, an owning log handle, and child
// processes that cannot outlive their time.
#pragma once

#include "toolwell.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace log_files {

using Bytes = std::vector<unsigned char>;

// A fresh folder of its own for each test, removed with everything in it.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "toolwell-log-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    std::string path(const std::string &name) const { return (root_ / name).string(); }
    const std::filesystem::path &root() const { return root_; }

private:
    std::filesystem::path root_;
};

inline Bytes read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool is_failed_open(void *h) { return h == reinterpret_cast<void *>(static_cast<std::intptr_t>(-1)); }

// An open log handle, closed when it goes out of scope.
class Log {
public:
    explicit Log(const std::string &path, int create = 1) : h_(x_TxlgOpen(path.c_str(), create)) {}
    ~Log()
    {
        if (is_open())
            x_TxlgClose(h_);
    }
    Log(const Log &) = delete;
    Log &operator=(const Log &) = delete;

    bool is_open() const { return !is_failed_open(h_); }
    void *get() const { return h_; }

private:
    void *h_;
};

// Starts a child process that runs body and exits with its result; the child
// is killed by SIGALRM after seconds, so no test can hang on it.
inline pid_t start_child(const std::function<int()> &body, unsigned seconds = 60)
{
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(seconds);
        _exit(body());
    }
    return pid;
}

// Waits for the child; its exit code, or 128 + the signal that ended it.
inline int wait_child(pid_t pid)
{
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int run_in_child(const std::function<int()> &body, unsigned seconds = 60)
{
    return wait_child(start_child(body, seconds));
}

// Runs body(0) .. body(count - 1) in as many children at once; true when every
// one exited with 0.
inline bool run_children(int count, const std::function<int(int)> &body, unsigned seconds = 60)
{
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i)
        pids.push_back(start_child([&body, i] { return body(i); }, seconds));
    bool all_passed = true;
    for (const pid_t pid : pids)
        all_passed = wait_child(pid) == 0 && all_passed;
    return all_passed;
}

} // namespace log_files

// SPDX-License-Identifier: MIT
// Child processes for the tests of the transaction log and the counters that
// need more than one process, on POSIX systems.
#pragma once

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace log_files {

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

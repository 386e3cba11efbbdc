// SPDX-License-Identifier: MIT
// Helpers for the tests of the transaction log and the counters: a private
// scratch folder, whole-file reads and writes, an owning log handle, and
// appending and reading records as text. Child processes: child_processes.h.
#pragma once

#include "toolwell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace log_files {

using Bytes = std::vector<unsigned char>;

// A fresh folder of its own for each test, removed with everything in it.
class ScratchDir {
public:
    ScratchDir()
    {
        std::random_device entropy;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   ("toolwell-log-" + std::to_string(entropy()) + std::to_string(entropy()));
            if (std::filesystem::create_directory(candidate)) {
                root_ = candidate;
                return;
            }
        }
        throw std::runtime_error("no scratch folder");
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

// One step of the log's navigation: x_TxlgRead, x_TxlgNext, x_TxlgFirst ...
using ReadStep = int(TW_CALL *)(void *, int *, void *, int);

inline int append_text(void *h, int state, std::string body)
{
    return x_TxlgAppend(h, state, body.data(), static_cast<int>(body.size()));
}

// The current record's body as text (read with room to spare), "<-1>" when
// the step fails.
inline std::string read_body(void *h, ReadStep step, int *state = nullptr)
{
    std::vector<char> buf(70000);
    const int n = step(h, state, buf.data(), static_cast<int>(buf.size()));
    return n < 0 ? "<-1>" : std::string(buf.data(), static_cast<std::size_t>(n));
}

} // namespace log_files

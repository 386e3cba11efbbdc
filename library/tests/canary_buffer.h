// SPDX-License-Identifier: MIT
// An output buffer followed by canary bytes, to catch a write past the size a
// test hands to an export.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

class CanaryBuffer {
public:
    static constexpr std::size_t kCanaryBytes = 16;
    static constexpr char kCanary = '\x5A';

    // size usable bytes, filled with fill, then the canaries.
    explicit CanaryBuffer(std::size_t size, char fill = '#')
        : size_(size), bytes_(size + kCanaryBytes, kCanary)
    {
        std::memset(bytes_.data(), fill, size);
    }

    char *data() { return bytes_.data(); }
    int size() const { return static_cast<int>(size_); }

    bool canary_intact() const
    {
        for (std::size_t i = size_; i < bytes_.size(); ++i)
            if (bytes_[i] != kCanary)
                return false;
        return true;
    }

private:
    std::size_t size_;
    std::vector<char> bytes_;
};

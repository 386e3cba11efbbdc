// SPDX-License-Identifier: MIT
// Reader and writer callbacks over memory for the LZSS exports, with a writer
// that can refuse a chosen byte.
#pragma once

#include "toolwell.h"

#include <cstddef>
#include <limits>
#include <vector>

namespace lzss_test {

struct Input {
    const std::vector<unsigned char> *bytes;
    std::size_t next = 0;
    int calls = 0;
};

struct Output {
    std::vector<unsigned char> bytes;
    std::size_t refuse_at = std::numeric_limits<std::size_t>::max(); // index of the first refused byte
    int calls = 0;
};

inline int TW_CALL read_input(void *ctx)
{
    auto &in = *static_cast<Input *>(ctx);
    ++in.calls;
    return in.next < in.bytes->size() ? (*in.bytes)[in.next++] : -1;
}

inline int TW_CALL write_output(int byte, void *ctx)
{
    auto &out = *static_cast<Output *>(ctx);
    ++out.calls;
    if (out.bytes.size() >= out.refuse_at)
        return -1;
    out.bytes.push_back(static_cast<unsigned char>(byte));
    return 0;
}

struct Run {
    int result;
    std::vector<unsigned char> bytes;
    int writer_calls;
};

// One run of x_LzssPack or x_LzssUnpack over a fresh work area.
inline Run run(int(TW_CALL *export_fn)(void *), const std::vector<unsigned char> &data,
               std::size_t refuse_at = std::numeric_limits<std::size_t>::max())
{
    Input in{&data};
    Output out;
    out.refuse_at = refuse_at;
    void *area = x_LzssAlloc(read_input, &in, write_output, &out);
    const int result = export_fn(area);
    x_LzssFree(area);
    return {result, std::move(out.bytes), out.calls};
}

inline Run pack(const std::vector<unsigned char> &data) { return run(x_LzssPack, data); }
inline Run unpack(const std::vector<unsigned char> &data) { return run(x_LzssUnpack, data); }

} // namespace lzss_test

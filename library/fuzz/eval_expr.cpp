// SPDX-License-Identifier: MIT
// x_Eval on arbitrary text with a hook that accepts some names, rejects others
// and evaluates the rest of a few: nothing is read past the terminator (the
// text sits in a heap block of exactly its size), every name reaches the hook
// terminated inside that block, the text comes back unchanged, and an error
// leaves a result of 0 and a position inside the text.
#include "toolwell.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char *block_begin;
const char *block_end;
thread_local int hook_nesting = 0;

double TW_CALL hook(char *name)
{
    if (name < block_begin || name >= block_end)
        std::abort();
    const std::size_t length = strnlen(name, static_cast<std::size_t>(block_end - name));
    if (name + length == block_end)
        std::abort(); // no terminator inside the block
    if (name[0] == 'z') {
        name[0] = '\0';
        return 1;
    }
    if (name[0] == 'e' && hook_nesting < 3) {
        ++hook_nesting;
        const double value = x_Eval(name + 1);
        --hook_nesting;
        return value;
    }
    return static_cast<double>(length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::size_t length = strnlen(reinterpret_cast<const char *>(data), size);
    const auto text = std::make_unique<char[]>(length + 1);
    std::memcpy(text.get(), data, length);
    text[length] = '\0';
    block_begin = text.get();
    block_end = text.get() + length + 1;

    x_SetEvalFunc(hook);
    const double value = x_Eval(text.get());
    const char *error = x_EvalErrPos();

    if (std::memcmp(text.get(), data, length) != 0 || text[length] != '\0')
        std::abort();
    if (error != nullptr && (error < text.get() || error > text.get() + length || value != 0))
        std::abort();
    return 0;
}

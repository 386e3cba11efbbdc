// SPDX-License-Identifier: MIT
// x_StrToDays on arbitrary text: it reads nothing past the terminator (the
// text sits in a heap block of exactly its size) and agrees with the C
// library's sscanf("%4d%2d%2d") followed by x_DateToDays.
#include "toolwell.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::size_t length = strnlen(reinterpret_cast<const char *>(data), size);
    const auto text = std::make_unique<char[]>(length + 1);
    std::memcpy(text.get(), data, length);
    text[length] = '\0';

    int year = 0, month = 0, day = 0;
    const int expected =
        std::sscanf(text.get(), "%4d%2d%2d", &year, &month, &day) == 3 ? x_DateToDays(year, month, day) : 0;
    if (x_StrToDays(text.get()) != expected)
        std::abort();
    return 0;
}

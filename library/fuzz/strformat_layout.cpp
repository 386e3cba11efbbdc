// SPDX-License-Identifier: MIT
// x_StrFormat on arbitrary text and widths: the layout must stay inside the
// room the caller provides, and laying out in place must give the same text.
#include "toolwell.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int width = static_cast<int>(data[0]) - 16; // a few negative widths too
    const std::string source(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::size_t length = std::strlen(source.c_str());

    // Exactly the documented room, so any write beyond it is caught.
    const std::size_t room = std::max<std::size_t>(width > 0 ? width + 1 : 1, length + 1);
    std::vector<char> out(room);
    x_StrFormat(out.data(), width, source.c_str());

    std::vector<char> in_place(room);
    std::memcpy(in_place.data(), source.c_str(), length + 1);
    x_StrFormat(in_place.data(), width, in_place.data());

    if (std::strcmp(out.data(), in_place.data()) != 0)
        std::abort();
    if (width > 0 && std::strlen(out.data()) < static_cast<std::size_t>(width))
        std::abort();
    return 0;
}

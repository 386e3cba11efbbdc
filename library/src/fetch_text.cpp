// SPDX-License-Identifier: MIT
// Remembered searches in x_StrFetch's text (see fetch_text.h).
#include "fetch_text.h"

#include <cstring>

namespace tw::fetch {

std::size_t Text::find(std::size_t look_up, std::string_view needle, std::size_t from)
{
    return remembered_[look_up].find(from, [&](std::size_t start, std::size_t limit) {
        if (limit == kNone) {
            char wanted[64];
            wanted[needle.copy(wanted, sizeof wanted - 1)] = '\0';
            const char *hit = std::strstr(chars(start), wanted);
            if (hit == nullptr)
                return kNone;
            searched_ += static_cast<std::size_t>(hit - chars(start)) + needle.size();
            return static_cast<std::size_t>(hit - chars(0));
        }
        // Only starts before `limit`: the text up to where such a match
        // would end, unless it ends sooner.
        std::size_t end = limit;
        while (end < limit + needle.size() - 1 && bytes_[end] != '\0')
            ++end;
        searched_ += end - start;
        const std::size_t hit = std::string_view(chars(start), end - start).find(needle);
        return hit == std::string_view::npos ? limit : start + hit;
    });
}

std::size_t Text::find_in_line(std::size_t look_up, unsigned char target, std::size_t from)
{
    return remembered_[look_up].find(from, [&](std::size_t start, std::size_t limit) {
        std::size_t at = start;
        while (at < limit && bytes_[at] != target && bytes_[at] != '\n' && bytes_[at] != '\0')
            ++at;
        searched_ += at - start;
        return at;
    });
}

} // namespace tw::fetch

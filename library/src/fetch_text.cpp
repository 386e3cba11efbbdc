// Remembered look-ups in x_StrFetch's text (see fetch_text.h).
#include "fetch_text.h"

#include <cstring>

namespace tw::fetch {

std::size_t Text::LineStart::start(const unsigned char *bytes, std::size_t at) noexcept
{
    if (known_ && at >= upto_) {
        for (std::size_t k = at; k > upto_; --k)
            if (bytes[k - 1] == '\n') {
                start_ = k;
                break;
            }
        upto_ = at;
        return start_;
    }
    if (known_ && at >= start_)
        return start_;
    std::size_t k = at;
    while (k > 0 && bytes[k - 1] != '\n')
        --k;
    known_ = true;
    start_ = k;
    upto_ = at;
    return start_;
}

std::size_t Text::next_line(std::size_t at)
{
    return past_line_end(cursor_line_end_.find(at, [this](std::size_t from) { return line_end(from); }));
}

std::size_t Text::value_line_end(std::size_t start)
{
    return value_line_end_.find(start, [this](std::size_t from) { return line_end(from); });
}

std::size_t Text::token_start(std::size_t at) noexcept
{
    if (token_lo_ <= at && at < token_hi_)
        return token_lo_;
    std::size_t k = at;
    while (k > 0 && is_token_byte(bytes_[k - 1])) {
        if (k == token_hi_ && token_hi_ > token_lo_) { // reached the run seen before
            k = token_lo_;
            break;
        }
        --k;
    }
    token_lo_ = k;
    token_hi_ = at + 1;
    return k;
}

std::size_t Text::find(std::size_t look_up, std::string_view needle, std::size_t from)
{
    return remembered_[look_up].find(from, [&](std::size_t start) {
        char wanted[64];
        wanted[needle.copy(wanted, sizeof wanted - 1)] = '\0';
        const char *hit = std::strstr(chars(start), wanted);
        return hit == nullptr ? kNone : static_cast<std::size_t>(hit - chars(0));
    });
}

std::size_t Text::find_in_line(std::size_t look_up, unsigned char target, std::size_t from)
{
    return remembered_[look_up].find(from, [&](std::size_t start) {
        while (bytes_[start] != target && bytes_[start] != '\n' && bytes_[start] != '\0')
            ++start;
        return start;
    });
}

} // namespace tw::fetch

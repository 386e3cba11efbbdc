// SPDX-License-Identifier: MIT
// The keyed byte scrambler. Its keystream is a shared format (transaction-log
// bodies and packet wire forms are written with it), so it follows one exact
// recurrence: a 65-byte key work area whose bytes are stepped as the position
// cycles over the key. The masks depend on the key and the position only, so
// applying the keystream a second time restores the bytes.
#include "internal.h"

#include <cstring>

namespace {

// Only the first kKeyRoom key bytes take part, and the key length counts at
// most those: the work area is all the keystream ever reads or writes.
constexpr int kKeyRoom = 64;

} // namespace

extern "C" TW_API void TW_CALL x_StrCryptUN(void *buf, int len, const char *key)
{
    unsigned char w[kKeyRoom + 1] = {};
    const int key_len = static_cast<int>(strnlen(key, kKeyRoom));
    std::memcpy(w, key, static_cast<std::size_t>(key_len));
    auto *p = static_cast<unsigned char *>(buf);
    int i = 0;
    for (int n = 0; n < len; ++n) {
        const unsigned mask = ((w[0] * static_cast<unsigned>(i)) & 0xFFu) ^ w[i];
        p[n] = static_cast<unsigned char>(p[n] ^ mask);
        const unsigned step = i < key_len - 1 ? w[i + 1] : w[0];
        const auto stepped = static_cast<unsigned char>(w[i] + step);
        w[i] = stepped != 0 ? stepped : 1;
        if (++i >= key_len)
            i = 0;
    }
}

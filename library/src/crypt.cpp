// SPDX-License-Identifier: MIT
// The traditional DES-based crypt(3) password hash: a zero block encrypted 25
// times under the password's first eight characters, with the expansion E
// altered by the two salt characters, printed as 11 characters of ./0-9A-Za-z
// behind the salt.
//
// All work state lives on the stack, so calls run in parallel; only the
// process-wide default result area is shared, and writes into it take turns.
#include "des_core.h"
#include "internal.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

namespace {

using namespace tw::des;

constexpr char kAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

char default_result[14];
std::atomic<bool> default_result_busy{false};

// The 6-bit value of a salt character: full stop, slash, digits, capitals and
// small letters give 0 to 63 in that order. Any other byte goes through the
// same arithmetic (compared as a signed char) and keeps its low six bits.
unsigned salt_value(char c) noexcept
{
    int v = static_cast<signed char>(c);
    if (v > 'Z')
        v -= 6;
    if (v > '9')
        v -= 7;
    return static_cast<unsigned>(v - '.') & 63u;
}

// The salt's exchanges on an expanded word: bit k of the first salt value
// swaps expansion output k of S1 with output k of S5, bit k of the second
// swaps those of S2 and S6. Each pair lies 32 bits apart.
class SaltExchange {
public:
    SaltExchange(unsigned first, unsigned second) noexcept
    {
        for (int k = 0; k < 6; ++k) {
            mask_ |= std::uint64_t{first >> k & 1u} << (group_shift(4) + 5 - k);
            mask_ |= std::uint64_t{second >> k & 1u} << (group_shift(5) + 5 - k);
        }
    }

    std::uint64_t operator()(std::uint64_t x) const noexcept
    {
        const std::uint64_t t = (x ^ (x >> 32)) & mask_;
        return x ^ t ^ (t << 32);
    }

private:
    std::uint64_t mask_ = 0; // the S5 and S6 side of each exchanged pair
};

// E being linear, the rounds with the salted expansion are the plain rounds
// on halves held as salted expansions, with the exchanges applied to every
// SP table entry once instead of to each round's expansion.
SPTables salted_sp(const SaltExchange &exchange) noexcept
{
    SPTables sp;
    for (std::size_t box = 0; box < 8; ++box)
        for (std::size_t v = 0; v < 64; ++v)
            sp[box][v] = exchange(kSP[box][v]);
    return sp;
}

// Each of the first eight password characters shifted left by one: its low
// seven bits fill the key byte above the unused parity bit.
std::uint64_t password_key(const char *password) noexcept
{
    std::uint64_t key = 0;
    for (int n = 0; n < 8 && password[n] != '\0'; ++n) {
        const auto byte = static_cast<std::uint8_t>(static_cast<unsigned char>(password[n]) << 1);
        key |= std::uint64_t{byte} << (56 - 8 * n);
    }
    return key;
}

// The 25 chained encryptions of the zero block (whose salted expansion is
// zero too). Between two encryptions IP cancels IP^-1 and only the halves
// change places.
std::uint64_t hash_block(std::uint64_t key, const SaltExchange &exchange) noexcept
{
    const Schedule schedule = key_schedule(key, Order::encrypt);
    const SPTables sp = salted_sp(exchange);
    Halves h{0, 0};
    for (int n = 0; n < 25; ++n) {
        sixteen_rounds(h, schedule, sp);
        std::swap(h.left, h.right);
    }
    return final_permutation(exchange(h.left), exchange(h.right));
}

// The salt as given, then 66 bits (the block and two zero bits) in eleven
// characters, most significant first, and the terminator.
void write_hash(char out[14], char salt0, char salt1, std::uint64_t block) noexcept
{
    out[0] = salt0;
    out[1] = salt1 != '\0' ? salt1 : salt0;
    for (int i = 0; i < 10; ++i)
        out[2 + i] = kAlphabet[(block >> (58 - 6 * i)) & 63];
    out[12] = kAlphabet[(block << 2) & 63];
    out[13] = '\0';
}

} // namespace

extern "C" TW_API char *TW_CALL x_StrCrypt(const char *password, const char *salt, char *result)
{
    // An empty salt has no second byte to read: both count as zero, and the
    // result text is empty (it starts with the zero byte).
    const char salt0 = salt[0];
    const char salt1 = salt0 != '\0' ? salt[1] : '\0';
    char hash[14];
    write_hash(hash, salt0, salt1,
               hash_block(password_key(password), SaltExchange(salt_value(salt0), salt_value(salt1))));

    if (result != nullptr) {
        std::memcpy(result, hash, sizeof hash);
        return result;
    }
    while (default_result_busy.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
    std::memcpy(default_result, hash, sizeof hash);
    default_result_busy.store(false, std::memory_order_release);
    return default_result;
}

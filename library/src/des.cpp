// SPDX-License-Identifier: MIT
// The DES block cipher on one 8-byte block. Nothing is kept between calls:
// the key schedule is rebuilt on the stack every time.
#include "des_core.h"
#include "internal.h"

// Blocks and keys are big-endian: DES bit 1 is the top bit of the first byte.
extern "C" TW_API int TW_CALL x_StrDes(const void *in, void *out, const void *key, int encrypt)
{
    using namespace tw::des;
    // Block and key are read in full before out (which may alias either) is written.
    const Schedule schedule = key_schedule(tw::load_be64(key), encrypt != 0 ? Order::encrypt : Order::decrypt);
    Halves h = initial_permutation(tw::load_be64(in));
    sixteen_rounds(h, schedule, kSP);
    tw::store_be64(out, final_permutation(h.right, h.left));
    return 64;
}

// SPDX-License-Identifier: MIT
/* A minimal outside caller: prints the common CRC-32 of "123456789". */
#include <stdio.h>

#include <toolwell.h>

int main(void)
{
    unsigned crc = ~x_StrCrc32("123456789", 9, 0xFFFFFFFFu);
    printf("%08X\n", crc);
    return crc == 0xCBF43926u ? 0 : 1;
}

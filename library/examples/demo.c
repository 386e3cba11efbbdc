// SPDX-License-Identifier: MIT
/* A short tour of the library from a C caller's side. */
#include <stdio.h>
#include <string.h>

#include "toolwell.h"

int main(void)
{
    char text[64] = "   padded text   ";
    printf("x_TrimAll:   \"%s\"\n", x_TrimAll(text));

    char field[16];
    printf("x_StrFormat: \"%s\"\n", x_StrFormat(field, 10, "X Y Z"));

    char line[32];
    printf("x_Replicate: \"%s\"\n", x_Replicate(line, "-=", 5));

    const char *digits = "123456789";
    unsigned crc = ~x_StrCrc32(digits, (int)strlen(digits), 0xFFFFFFFFu);
    printf("CRC-32 of \"%s\": %08X\n", digits, crc);
    return 0;
}

/* A Windows program's view of Toolwell.dll: load it by name, resolve every
 * export by name and by ordinal, and call a few through the standard calling
 * convention, callbacks included. Prints what fails; exits 0 when nothing did. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "exports.h"
#include "toolwell.h"

static HMODULE dll;
static int failures;

static void check(int ok, const char *what)
{
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

/* The export as a pointer of the type its declaration gives. */
#define RESOLVE(name) ((__typeof__(&name))(void *)GetProcAddress(dll, #name))

static void every_export_by_name_and_ordinal(void)
{
    const size_t count = sizeof tw_exports / sizeof tw_exports[0];
    for (size_t i = 0; i < count; ++i) {
        const struct tw_export *e = &tw_exports[i];
        char decorated[64];
        snprintf(decorated, sizeof decorated, "%s@%u", e->name, e->argument_bytes);
        FARPROC by_name = GetProcAddress(dll, e->name);
        FARPROC by_ordinal = GetProcAddress(dll, MAKEINTRESOURCEA(e->ordinal));
        if (by_name == NULL || by_name != by_ordinal || GetProcAddress(dll, decorated) != NULL) {
            printf("FAILED: %s at ordinal %u (by name %p, by ordinal %p)\n", e->name, e->ordinal,
                   (void *)by_name, (void *)by_ordinal);
            ++failures;
        }
    }
    printf("%u exports resolve by name and by ordinal\n", (unsigned)count);
}

static void text_and_checksums(void)
{
    char text[] = " \t padded text \r\n";
    check(strcmp(RESOLVE(x_TrimAll)(text), "padded text") == 0, "x_TrimAll");

    const char *digits = "123456789";
    check(~RESOLVE(x_StrCrc32)(digits, 9, 0xFFFFFFFFu) == 0xCBF43926u, "x_StrCrc32 of 123456789");

    /* The well-known worked example of one DES block. */
    const unsigned char key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    const unsigned char plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const unsigned char cipher[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
    unsigned char out[8];
    check(RESOLVE(x_StrDes)(plain, out, key, 1) == 64 && memcmp(out, cipher, 8) == 0, "x_StrDes");

    char hash[14];
    check(strcmp(RESOLVE(x_StrCrypt)("password", "ab", hash), "abJnggxhB/yWI") == 0, "x_StrCrypt");
}

struct bytes {
    unsigned char data[64];
    int length;
    int next;
};

static int TW_CALL read_byte(void *ctx)
{
    struct bytes *in = ctx;
    return in->next < in->length ? in->data[in->next++] : -1;
}

static int TW_CALL write_byte(int byte, void *ctx)
{
    struct bytes *out = ctx;
    if (out->length == (int)sizeof out->data)
        return -1;
    out->data[out->length++] = (unsigned char)byte;
    return 0;
}

/* The library calls back into __stdcall readers and writers. */
static void lzss_through_callbacks(void)
{
    struct bytes plain = {"abcabcabcabcabc", 15, 0};
    struct bytes packed = {{0}, 0, 0};
    struct bytes unpacked = {{0}, 0, 0};
    void *area = RESOLVE(x_LzssAlloc)(read_byte, &plain, write_byte, &packed);
    check(area != NULL && RESOLVE(x_LzssPack)(area) == 0, "x_LzssPack");
    RESOLVE(x_LzssFree)(area);

    area = RESOLVE(x_LzssAlloc)(read_byte, &packed, write_byte, &unpacked);
    check(area != NULL && RESOLVE(x_LzssUnpack)(area) == 0, "x_LzssUnpack");
    RESOLVE(x_LzssFree)(area);
    check(packed.length < plain.length && unpacked.length == plain.length &&
              memcmp(unpacked.data, plain.data, 15) == 0,
          "LZSS round trip");
}

static void packet_round_trip(void)
{
    const char payload[] = "one packet, one payload, one packet";
    unsigned char wire[128];
    char back[64];
    const int n = (int)sizeof payload;
    const int len = RESOLVE(x_PacketToNet)(payload, n, wire, (int)sizeof wire, "key");
    check(len > 4, "x_PacketToNet");
    check(RESOLVE(x_NetToPacket)(wire, len, back, (int)sizeof back, "key") == n && memcmp(back, payload, n) == 0,
          "x_NetToPacket");
}

int main(void)
{
    dll = LoadLibraryA("Toolwell.dll");
    if (dll == NULL) {
        printf("FAILED: LoadLibraryA(\"Toolwell.dll\"), error %lu\n", GetLastError());
        return 1;
    }
    every_export_by_name_and_ordinal();
    text_and_checksums();
    lzss_through_callbacks();
    packet_round_trip();
    check(FreeLibrary(dll) != 0, "FreeLibrary");
    printf("%s\n", failures == 0 ? "loader: all checks passed" : "loader: some checks failed");
    return failures == 0 ? 0 : 1;
}

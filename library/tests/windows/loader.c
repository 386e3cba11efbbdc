// SPDX-License-Identifier: MIT
/* A Windows program's view of Toolwell.dll: load it by name, resolve every
 * export by name and by ordinal, and call a few through the standard calling
 * convention, callbacks included. Prints what fails; exits 0 when nothing did. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "export_table.h"
#include "toolwell.h"

// Module handle set once in main and read by RESOLVE and every test, so each test must run after
// the load succeeds and before FreeLibrary.
static HMODULE dll;
// Count of failed checks; main turns any nonzero count into exit code 1.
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
        // Builds the standard-call decorated form, such as "name@8", which must not resolve; only
        // the plain name may be exported.
        snprintf(decorated, sizeof decorated, "%s@%u", e->name, e->argument_bytes);
        FARPROC by_name = GetProcAddress(dll, e->name);
        FARPROC by_ordinal = GetProcAddress(dll, MAKEINTRESOURCEA(e->ordinal));
        // One entry fails if the name is missing, if the name and the ordinal lead to different
        // addresses, or if the decorated name also resolves.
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
    // The caller supplies the all-ones seed and inverts the result itself, so the call must return
    // the bare register that gives the standard CRC-32 check value.
    check(~RESOLVE(x_StrCrc32)(digits, 9, 0xFFFFFFFFu) == 0xCBF43926u, "x_StrCrc32 of 123456789");

    /* The well-known worked example of one DES block. */
    const unsigned char key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    const unsigned char plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const unsigned char cipher[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
    unsigned char out[8];
    check(RESOLVE(x_StrDes)(plain, out, key, 1) == 64 && memcmp(out, cipher, 8) == 0, "x_StrDes");

    // Thirteen characters of result plus the terminating NUL.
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
    // Yields bytes 0..255 in order, then -1 once length is reached.
    return in->next < in->length ? in->data[in->next++] : -1;
}

static int TW_CALL write_byte(int byte, void *ctx)
{
    struct bytes *out = ctx;
    // Refuses with -1 once all 64 bytes are used, so a runaway writer cannot overrun data.
    if (out->length == (int)sizeof out->data)
        return -1;
    out->data[out->length++] = (unsigned char)byte;
    return 0;
}

/* The library calls back into __stdcall readers and writers. */
static void lzss_through_callbacks(void)
{
    // Fifteen repeating bytes, so packing should come out shorter than the input.
    struct bytes plain = {"abcabcabcabcabc", 15, 0};
    struct bytes packed = {{0}, 0, 0};
    struct bytes unpacked = {{0}, 0, 0};
    void *area = RESOLVE(x_LzssAlloc)(read_byte, &plain, write_byte, &packed);
    check(area != NULL && RESOLVE(x_LzssPack)(area) == 0, "x_LzssPack");
    RESOLVE(x_LzssFree)(area);

    // The packed buffer is read back from its start, since its next index was never advanced by
    // the writer.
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
    // Includes the terminating NUL, so 36 bytes travel and must all come back.
    const int n = (int)sizeof payload;
    const int len = RESOLVE(x_PacketToNet)(payload, n, wire, (int)sizeof wire, "key");
    check(len > 4, "x_PacketToNet");
    check(RESOLVE(x_NetToPacket)(wire, len, back, (int)sizeof back, "key") == n && memcmp(back, payload, n) == 0,
          "x_NetToPacket");
}

static double TW_CALL value_of(char *name)
{
    // "2*rate+1" then evaluates to 2*21+1 = 43.
    if (strcmp(name, "rate") == 0)
        return 21.0;
    // Emptying the name marks it unknown; for "2*other" the error position must then point at
    // offset 2, where "other" begins.
    name[0] = '\0';
    return 0.0;
}

/* Doubles cross the interface both ways: x_Eval returns one, and so does the
   hook it calls back. */
static void evaluator_with_hook(void)
{
    char text[] = "2*rate+1";
    char unknown[] = "2*other";
    RESOLVE(x_SetEvalFunc)(value_of);
    check(RESOLVE(x_Eval)(text) == 43.0 && RESOLVE(x_EvalErrPos)() == NULL, "x_Eval with a hook");
    check(RESOLVE(x_Eval)(unknown) == 0.0 && RESOLVE(x_EvalErrPos)() == unknown + 2, "x_Eval of a rejected name");
    // Clears the hook so later tests start with none on this thread.
    RESOLVE(x_SetEvalFunc)(NULL);
}

struct thread_view {
    char *stamp;
    // Preset to value_of, so reading NULL afterwards proves the new thread's own block held no
    // hook.
    tw_eval_hook hook;
};

static DWORD WINAPI on_new_thread(LPVOID view)
{
    struct thread_view *v = view;
    v->stamp = RESOLVE(x_StrNow)(NULL);
    // x_SetEvalFunc hands back the previous hook, which is what is recorded here.
    v->hook = RESOLVE(x_SetEvalFunc)(NULL);
    return 0;
}

/* A thread started after loading gets a fresh block of its own, which the
   DLL releases when the thread ends. */
static void thread_blocks(void)
{
    struct thread_view theirs = {NULL, value_of};
    // Installs a hook only in this thread's block before the other thread starts.
    RESOLVE(x_SetEvalFunc)(value_of);
    const char *mine = RESOLVE(x_StrNow)(NULL);
    HANDLE thread = CreateThread(NULL, 0, on_new_thread, &theirs, 0, NULL);
    check(thread != NULL && WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0, "CreateThread");
    CloseHandle(thread);
    // A distinct pointer shows each thread's timestamp lives in its own block.
    check(theirs.stamp != NULL && theirs.stamp != mine && strlen(mine) == 14, "x_StrNow in each thread's block");
    check(theirs.hook == NULL, "a new thread's block has no hook");
    // Restoring NULL returns the hook set earlier in this thread, and it also leaves this thread
    // with no hook.
    check(RESOLVE(x_SetEvalFunc)(NULL) == value_of, "the hook stays with its thread");
}

static void transaction_log(void)
{
    char folder[MAX_PATH];
    char path[MAX_PATH];
    // With a unique value of 0, GetTempFileNameA creates the file, so x_TxlgOpen gets an existing
    // path.
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "twl", 0, path) == 0) {
        check(0, "a temporary file");
        return;
    }
    void *log = RESOLVE(x_TxlgOpen)(path, 1);
    // Failure is reported as (void *)-1, not NULL.
    check(log != (void *)-1, "x_TxlgOpen");
    if (log != (void *)-1) {
        char body[] = "record";
        char back[16];
        int state = 0;
        check(RESOLVE(x_TxlgLock)(log) != 0, "x_TxlgLock");
        // Appends 6 bytes without the NUL, tagged 5; body must come back unchanged.
        check(RESOLVE(x_TxlgAppend)(log, 5, body, 6) == 0 && strcmp(body, "record") == 0, "x_TxlgAppend");
        check(RESOLVE(x_TxlgUnlock)(log) != 0, "x_TxlgUnlock");
        // Reads the record back; the result is its length 6, and state receives the tag 5.
        check(RESOLVE(x_TxlgFirst)(log, &state, back, (int)sizeof back) == 6 && state == 5 &&
                  strcmp(back, "record") == 0,
              "x_TxlgFirst");
        RESOLVE(x_TxlgClose)(log);
    }
    // Runs even when the open failed, because the temporary file was created either way.
    DeleteFileA(path);
}

/* pkgAddFloat takes the interface's one 8-byte argument; pkgGetFloat returns
   a double. */
static void package_numbers(void)
{
    // The package starts as an empty string, and the adders grow it in place.
    char pkg[1024] = "";
    RESOLVE(pkgAddFloat)(pkg, "PRICE", 12.5, 8, 2, 0);
    RESOLVE(pkgAddInt)(pkg, "QTY", 3, 4, 0);
    check(RESOLVE(pkgGetFloat)(pkg, "PRICE") == 12.5 && RESOLVE(pkgGetInt)(pkg, "QTY") == 3,
          "pkgAddFloat and pkgGetFloat");
}

/* No port answers to a number that no device has; -1 is the handle of no port. */
static void missing_serial_port(void)
{
    unsigned char byte;
    // Port number 250 stands for a device that does not exist, so opening it must return -1.
    check(RESOLVE(x_ComOpen)(250, "9600,n,8,1", 0, 0) == -1, "x_ComOpen of a missing port");
    // -1 is passed on as if it were a handle: receiving gives 0 bytes, and reading one character
    // gives -1.
    check(RESOLVE(x_ComRecv)(-1, &byte, 1) == 0 && RESOLVE(x_ComGetch)(-1) == -1, "x_ComRecv on no port");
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
    evaluator_with_hook();
    thread_blocks();
    transaction_log();
    package_numbers();
    missing_serial_port();
    // Unloads last, after every resolved pointer has been used.
    check(FreeLibrary(dll) != 0, "FreeLibrary");
    printf("%s\n", failures == 0 ? "loader: all checks passed" : "loader: some checks failed");
    return failures == 0 ? 0 : 1;
}

/*
 * toolwell.h - the public interface of libtoolwell.
 *
 * Small, independent service families behind a plain C interface. All text is
 * NUL-terminated bytes in the caller's code page; positions count from 1.
 * Failures are results, never exceptions or messages: -1 (or another negative
 * value) from status, position and length results, null or -1 from handle
 * results, 0 for "not found" and an empty string for text.
 *
 * Unless a comment says an argument is optional, pointer arguments must not be
 * null. Results returned by pointer into library storage (pkgGet, pkgGetText
 * and x_StrNow with a null buffer) belong to the calling thread and stay valid
 * until that thread's next call that writes the same result; x_StrCrypt with a
 * null result area returns a process-wide area. Never free these pointers.
 */
#ifndef TOOLWELL_H
#define TOOLWELL_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(TOOLWELL_BUILDING)
#    define TW_API __declspec(dllexport)
#  else
#    define TW_API __declspec(dllimport)
#  endif
#else
#  define TW_API __attribute__((visibility("default")))
#endif

/* The callee removes its arguments on 32-bit x86; other ABIs have one convention. */
#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#  define TW_CALL __stdcall
#else
#  define TW_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int    (TW_CALL *tw_lzss_reader)(void *ctx);               /* byte 0..255, or -1 at end */
typedef int    (TW_CALL *tw_lzss_writer)(int byte, void *ctx);     /* -1 stops the run          */
typedef double (TW_CALL *tw_eval_hook)(char *name);                 /* clears name[0] to reject  */
typedef void   (*tw_lk_cleanup)(void *node);                        /* plain C convention        */

/* A list node; the caller's payload follows the two links. */
typedef struct tw_lk_node { struct tw_lk_node *back, *fwd; } tw_lk_node;
/* A list head: the first node of a circular list and the number of nodes. */
typedef struct tw_lk_head { void *reserved; tw_lk_node *first; int count; } tw_lk_head;

/* ---- 1-16 transaction log ------------------------------------------------
 * An append-only file of records with a state each, shared between processes
 * through a lock on the file's first two bytes. Record bodies are scrambled on
 * disk. Read-style calls copy at most size body bytes into buf (which may be
 * null to skip the body) and store the record's state in *state.          */

/* Takes the handle's file lock; re-entrant per handle. Returns nonzero. */
TW_API intptr_t TW_CALL x_TxlgLock(void *h);
/* Releases one level of the lock; returns nonzero while an outer level is still
   held, else whether the file lock was released (0 on failure). */
TW_API intptr_t TW_CALL x_TxlgUnlock(void *h);
/* Opens the log at path, creating it when create is nonzero.
   Returns the handle, or (void *)-1 when the file cannot be opened. */
TW_API void    *TW_CALL x_TxlgOpen(const char *path, int create);
/* Closes the handle and releases its lock. The result has no meaning. */
TW_API int      TW_CALL x_TxlgClose(void *h);
/* Appends a record of len body bytes with the given state; body is scrambled in
   place while writing and restored. Returns the record's file offset. */
TW_API int      TW_CALL x_TxlgAppend(void *h, int state, void *body, int len);
/* Sets the state of the record at offset under the lock. Returns the result of
   the closing x_TxlgUnlock, which does not tell whether the state was written. */
TW_API intptr_t TW_CALL x_TxlgAssign(void *h, int offset, int state);
/* x_TxlgAssign with state -2 (processed). */
TW_API intptr_t TW_CALL x_TxlgProcessed(void *h, int offset);
/* x_TxlgAssign with state -3 (canceled). */
TW_API intptr_t TW_CALL x_TxlgCanceled(void *h, int offset);
/* x_TxlgAssign with state -4 (voided). */
TW_API intptr_t TW_CALL x_TxlgVoided(void *h, int offset);
/* Reads the record at the current position. Returns the body bytes delivered
   (0 or more), or -1. */
TW_API int      TW_CALL x_TxlgRead (void *h, int *state, void *buf, int size);
/* Steps back one record and reads it; -1 at the first record. */
TW_API int      TW_CALL x_TxlgPrev (void *h, int *state, void *buf, int size);
/* Steps forward one record and reads it (right after opening: the first
   record); -1 at the end. */
TW_API int      TW_CALL x_TxlgNext (void *h, int *state, void *buf, int size);
/* Reads the last record; -1 on an empty file. */
TW_API int      TW_CALL x_TxlgLast (void *h, int *state, void *buf, int size);
/* Reads the first record; -1 on an empty file. */
TW_API int      TW_CALL x_TxlgFirst(void *h, int *state, void *buf, int size);
/* Moves to a record chosen by mode (an offset, or in mode 0 the next record
   with the state value) and reads it as x_TxlgRead; -1 when there is none. */
TW_API int      TW_CALL x_TxlgSeek (void *h, int value, int mode, void *buf, int size);
/* Returns the offset of the current record. */
TW_API int      TW_CALL x_TxlgPos  (void *h);

/* ---- 17-20, 73 options and parameters -------------------------------------
 * src is a list of items separated by the low byte of sep (NUL separates
 * nothing; no quoting or escapes). Each item is looked at from its first
 * non-blank byte; blanks are 9-13 and 32. A separator at the very end of src
 * starts no item, one followed by blanks only starts an empty one: "a," has
 * 1 item, "a, " has 2.
 * x_StrGetOption and x_StrNParam first clear all size bytes of out, then copy
 * the found text up to the next separator and at most size - 1 bytes, and only
 * then remove blanks from both ends: a value " 9600" read with size 3 gives
 * "9". A size below 1 writes nothing. Both return out, holding an empty
 * string when nothing is found.                                           */

/* Copies the value of the first item "name [blanks] = value" (names compared
   byte for byte, case-sensitively) into out. An item that is exactly the name
   gives an empty value; an item that only begins with the name is passed
   over. An empty name finds an item that begins with '='. The name is matched
   as bytes from an item's start, so a name holding the separator can match
   across items ("A;B" finds "1" in "A;B=1"). */
TW_API char *TW_CALL x_StrGetOption(const char *src, int sep, const char *name, char *out, int size);
/* Returns the number of items in src; 0 for an empty src, 1 for blanks only. */
TW_API int   TW_CALL x_StrParamCount(const char *src, int sep);
/* Copies item n (from 1, numbered as x_StrParamCount counts) into out. An
   empty item, n < 1 or n past the count gives an empty string. */
TW_API char *TW_CALL x_StrNParam(const char *src, int sep, int n, char *out, int size);
/* Returns 1 if an item equals name, else 0. Both are compared in their first
   127 bytes, trimmed; an empty or blank name gives 0. With cut_at_equals
   nonzero each item is cut at its first '=' before comparing, keeping blanks
   before it: "KEY=1" matches "KEY", "KEY =1" does not. */
TW_API int   TW_CALL x_ExistParam(const char *src, int sep, const char *name, int cut_at_equals);
/* Splits the writable text buf in place at blanks (no quoting) and stores
   pointers to the tokens in argv[1], argv[2], ...; argv[0] is always set to a
   constant empty string that callers must not write to, even when capacity is
   below 1, so argv needs at least max(capacity, 1) entries. At most capacity
   entries are written and no terminating null entry. *argc receives the number
   of entries, the empty first one included (1 or more). When the capacity
   stops the split, buf is left unchanged after the last stored token. */
TW_API void  TW_CALL x_StrArgv(char *buf, int *argc, char **argv, int capacity);

/* ---- 21-28, 39-40 padding, trimming and editing ---------------------------
 * None takes a buffer size: the caller provides the room each names.
 * A blank is one of the bytes 9, 10, 11, 12, 13 and 32.                    */

/* Writes pattern count times into out (count x strlen(pattern) + 1 bytes);
   empty when count <= 0 or the pattern is empty. Returns out. */
TW_API char *TW_CALL x_Replicate(char *out, const char *pattern, int count);
/* Drops blanks and control bytes from src and spreads its units (runs of
   single-byte characters, double-byte characters) centred over width bytes.
   out needs width + 1 bytes and at least strlen(src) + 1; it may be src.
   A compacted text of width bytes or more is returned unchanged. Returns out. */
TW_API char *TW_CALL x_StrFormat(char *out, int width, const char *src);
/* Returns 1 if s is empty or holds blanks only, else 0. */
TW_API int   TW_CALL x_IsSpaceStr(const char *s);
/* Writes count spaces (none when count <= 0) and a NUL into buf (count + 1
   bytes). Returns buf. */
TW_API char *TW_CALL x_Space(char *buf, int count);
/* Cuts the text in buf to length bytes, or pads it with spaces to exactly
   length bytes (buf holds length + 1 bytes; length >= 0). Returns buf. */
TW_API char *TW_CALL x_SpaceExt(char *buf, int length);
/* Removes trailing blanks in place. Returns s. */
TW_API char *TW_CALL x_Trim(char *s);
/* Removes leading blanks by moving the rest of the text to the start. Returns s. */
TW_API char *TW_CALL x_LTrim(char *s);
/* x_Trim, then x_LTrim. Returns s. */
TW_API char *TW_CALL x_TrimAll(char *s);
/* Deletes count bytes (count >= 0) at position pos (from 1); cut at the end of
   the text; nothing happens when pos is outside 1..strlen(s). */
TW_API void  TW_CALL x_StrDelete(char *s, int pos, int count);
/* Inserts ins before position pos (from 1; strlen(s) + 1 appends); nothing
   happens when pos is outside that range. s needs strlen(s) + strlen(ins) + 1
   bytes; ins must not lie inside s. */
TW_API void  TW_CALL x_StrInsert(char *s, const char *ins, int pos);

/* ---- 29 field fetching, 30 SQL conditions --------------------------------- */

/* Fetches the fields that pattern describes from text, starting at line
   first_line, into out. Returns the number of fields fetched, or a negative
   value when the pattern does not match. */
TW_API int   TW_CALL x_StrFetch(const char *text, const char *pattern, int first_line, char *out);
/* Builds an SQL condition on column from a search entry typed by a user,
   treating the entry as data of the given column type, into out (size bytes,
   NUL included). Returns the condition's length, or -1 when it does not fit
   or the entry is malformed. */
TW_API int   TW_CALL x_SQLExpr1(const char *column, int type, const char *entry, char *out, int size);

/* ---- 31-36 serial port ---------------------------------------------------- */

/* Opens serial port number port (1 = the first) with a settings string such as
   "9600,n,8,1" and the given queue sizes. Returns a handle, or -1. */
TW_API intptr_t TW_CALL x_ComOpen(int port, const char *settings, int in_queue, int out_queue);
/* Sends n bytes from buf. */
TW_API void     TW_CALL x_ComSend(intptr_t h, const void *buf, int n);
/* Copies at most size waiting bytes into buf. Returns their number, 0 when none
   was waiting. */
TW_API int      TW_CALL x_ComRecv(intptr_t h, void *buf, unsigned size);
/* Returns the next waiting byte (0..255), or -1 when none is waiting. */
TW_API int      TW_CALL x_ComGetch(intptr_t h);
/* Discards everything waiting in both directions. */
TW_API void     TW_CALL x_ComFlush(intptr_t h);
/* Closes the port and releases the handle. */
TW_API void     TW_CALL x_ComClose(intptr_t h);

/* ---- 37-38 packet framing -------------------------------------------------- */

/* Compresses, checksums, masks and scrambles n payload bytes under key into
   dst (cap bytes). Returns the wire length (4 or more), -1 when dst is too
   small (nothing useful written; a cap below 4 writes nothing), -2 when
   memory runs out. */
TW_API int TW_CALL x_PacketToNet(const void *payload, int n, void *dst, int cap, const char *key);
/* Reverses x_PacketToNet: decodes the len bytes at wire (restored before
   returning) into dst (cap bytes). Returns the payload length, -1 when the
   wire form is 4 bytes or shorter or fails its check, -2 when memory runs out. */
TW_API int TW_CALL x_NetToPacket(void *wire, int len, void *dst, int cap, const char *key);

/* ---- 41-44 LZSS ------------------------------------------------------------ */

/* Allocates a work area that reads bytes through rd and writes through wr.
   Returns the handle, or null when memory runs out. */
TW_API void *TW_CALL x_LzssAlloc(tw_lzss_reader rd, void *rctx, tw_lzss_writer wr, void *wctx);
/* Releases a work area. */
TW_API void  TW_CALL x_LzssFree(void *h);
/* Compresses the reader's bytes to its end into the writer. Returns 0, or -1
   when the writer stopped the run. Every run starts as on a fresh work area,
   so compressing again with one area gives what a new area gives. */
TW_API int   TW_CALL x_LzssPack(void *h);
/* Expands an LZSS stream from the reader into the writer. Returns 0 at the end
   of the input, or -1 when the writer stopped the run. */
TW_API int   TW_CALL x_LzssUnpack(void *h);

/* ---- 45-48 doubly linked list ----------------------------------------------
 * Released nodes go to free(), so nodes the list may release must come from
 * malloc().                                                                  */

/* Inserts node (or, when node is null, finds the node) at position pos.
   Returns a node pointer, or null. */
TW_API void *TW_CALL x_LkInsert(tw_lk_head *head, void *node, int pos);
/* Returns the node's position in the list, or -1 when it is not in it. */
TW_API int   TW_CALL x_LkItemID(tw_lk_head *head, void *node);
/* Unlinks node; when release is nonzero, calls cleanup (optional) on it and
   frees it. */
TW_API void  TW_CALL x_LkRemove(tw_lk_head *head, void *node, int release, tw_lk_cleanup cleanup);
/* Removes and releases every node, calling cleanup (optional) on each. */
TW_API void  TW_CALL x_LkFree(tw_lk_head *head, tw_lk_cleanup cleanup);

/* ---- 49-60 tagged-field packages ------------------------------------------
 * A package is a text of fields laid end to end, each "^", two tag bytes and
 * the value, in which "&" is stored as "&2", "^" as "&1" and (in byte mode) a
 * NUL byte as "&0"; an empty string is an empty package. Only the first field
 * with a tag is ever seen, and a field that is added or replaced moves to the
 * end. A tag argument points to at least two bytes, the tag; a tag with NUL
 * or "^" among them names no field (reads give nothing, writes change
 * nothing).
 * Every package, and every source package, lives in a buffer of M bytes, M
 * being the process-wide maximum set by pkgSetMaxLen (1024 until set). No
 * call reads more than its first M - 1 characters (a text without a
 * terminator there is read as those characters); no call writes at or beyond
 * byte M, and writing calls cut a text longer than M - 1 characters (M was
 * lowered after it was built) to its first M - 1. Values that do not fit are
 * cut, never the package. With M below 1 writing calls change nothing.
 * The writing calls return the package's length afterwards.               */

/* Writes the field into the slot of W bytes at out, W = width, or for a
   negative width W = -width - 1 and a NUL at out[W] (out needs W + 1 bytes).
   By the mode character (its low byte), the value, trimmed of blanks unless
   the mode is '0' or '%' and for 'F'/'f' reprinted as "%4.2f", for 'I'/'i' as
   "%d", is placed into the slot:
     'S', 'F', 'f'  right-aligned, else its first W bytes;
     'I', 'i'       right-aligned, else its last W bytes (low-order digits);
     others         left-aligned, its first W bytes.
   A text shorter than the slot is filled out with '0' in modes 'f' and 'i',
   spaces in '%', ' ', 'S', 'F' and 'I', NUL bytes in any other mode, except
   that modes '0' and NUL fill nothing and store a NUL right after the text
   instead (in place of the one at out[W]). The slot's other bytes stay. */
TW_API void   TW_CALL pkgOut(char *pkg, const char *tag, char *out, int width, int mode);
/* Returns the field's first 24 bytes converted by strtod; 0 when absent or
   not a number. */
TW_API double TW_CALL pkgGetFloat(const char *pkg, const char *tag);
/* Returns the field's first 24 bytes read as blanks, an optional sign and
   decimal digits; 0 when absent or not a number. A value out of range wraps
   modulo 2^32 (digits are not checked for overflow). */
TW_API int    TW_CALL pkgGetInt(const char *pkg, const char *tag);
/* Stores value as pkgAddText text: width 0 gives "%.<decimals>f", other
   widths "%<width>.<decimals>f", zero-filled on the left when zero_fill is
   nonzero, left-aligned when width is negative. The width is clamped to
   -27..27 and decimals to 0..27; the text is formatted in room for any double,
   so a large value gives a long text, cut like any value. */
TW_API int    TW_CALL pkgAddFloat(char *pkg, const char *tag, double value, int width, int decimals, int zero_fill);
/* Stores value as pkgAddText text: width 0 gives "%d", other widths a field of
   at least |width| characters, zero- or space-filled on the left, or
   left-aligned when width is negative. The width is clamped to -27..27. */
TW_API int    TW_CALL pkgAddInt(char *pkg, const char *tag, int value, int width, int zero_fill);
/* Sets M for all threads and packages, without any check. Returns max_len. */
TW_API int    TW_CALL pkgSetMaxLen(int max_len);
/* Decodes the field's value into buf and stores its length (NUL bytes of a
   binary value included) in *len (optional). Room: with buf null, this
   thread's result area (at most 511 value bytes; *len is written, not read);
   with len null, 256 bytes; else *len bytes, NUL included (a *len below 1
   writes nothing to buf). Returns the text, NUL-terminated; empty with length
   0 when the field is absent. */
TW_API char  *TW_CALL pkgGetText(const char *pkg, const char *tag, char *buf, int *len);
/* pkgGetText(pkg, tag, NULL, NULL): the value, at most 511 bytes, in this
   thread's result area, valid until this thread's next pkgGet or pkgGetText
   with a null buffer. */
TW_API char  *TW_CALL pkgGet(const char *pkg, const char *tag);
/* Deletes the first field with the tag; the other fields keep their order. */
TW_API int    TW_CALL pkgDeleteText(char *pkg, const char *tag);
/* Deletes the field, then appends it with a value from src: with count 0 the
   text up to its NUL, with count < 0 at most -count bytes of the text, with
   count > 0 exactly count bytes, NULs included. The value is cut to the room
   left below M (an escape pair cut in half leaves an "&" that reads as
   nothing); when room for one value byte or less remains, or an empty text is
   given, the field stays deleted. */
TW_API int    TW_CALL pkgAddText(char *pkg, const char *tag, const void *src, int count);
/* Adds the fields of src (from its first byte, as long as fields follow),
   each replacing the field with its tag; a field with an empty value deletes
   it. A field is cut to the room left and added only when more than three
   bytes remain. src may lie inside pkg. Returns -1 when memory runs out. */
TW_API int    TW_CALL pkgAddPkg(char *pkg, const char *src);
/* As pkgAddPkg, but adds only fields whose tags pkg does not hold yet and
   deletes nothing. */
TW_API int    TW_CALL pkgAddPkgN(char *pkg, const char *src);

/* ---- 61-63, 65-67 day numbers and dates ------------------------------------ */

/* Formats day number days by pattern into out (room for the expanded
   pattern). Returns out. */
TW_API char *TW_CALL x_DaysFmt(int days, const char *pattern, char *out);
/* Reads a "YYYYMMDD" text. Returns its day number, or 0 when it is not a date. */
TW_API int   TW_CALL x_StrToDays(const char *text);
/* Writes days as "YYYYMMDD" into out (9 bytes). Returns out. */
TW_API char *TW_CALL x_DaysToStr(int days, char *out);
/* Writes the local time as 14 digits "YYYYMMDDhhmmss" into out (15 bytes), or
   into this thread's timestamp area when out is null. Returns the text. */
TW_API char *TW_CALL x_StrNow(char *out);
/* Returns the day number of a calendar date. */
TW_API int   TW_CALL x_DateToDays(int year, int month, int day);
/* Splits a day number into year, month, day and weekday (all four required).
   The result has no meaning. */
TW_API int   TW_CALL x_DaysToDate(int days, int *year, int *month, int *day, int *weekday);

/* ---- 64 DES, 68-69 scrambling and password hash, 70 CRC-32 ----------------- */

/* Encrypts (encrypt nonzero) or decrypts the 8-byte block in into out (8
   bytes; may equal in or key) under the 8-byte key, FIPS 46-3; the key's
   parity bits are ignored. Always returns 64. */
TW_API int      TW_CALL x_StrDes(const void *in, void *out, const void *key, int encrypt);
/* Scrambles len bytes of buf in place with a keystream from key; the same call
   again restores them. Only the first 64 bytes of a longer key are read and
   used (its length counts as 64), so any key length is safe. */
TW_API void     TW_CALL x_StrCryptUN(void *buf, int len, const char *key);
/* The traditional DES-based crypt(3) of password (its first eight characters,
   seven bits each) under the two salt bytes. Writes the 13-character hash into
   result (14 bytes), or into a process-wide area shared by all threads when
   result is null. Returns the text; an empty salt gives an empty text. */
TW_API char    *TW_CALL x_StrCrypt(const char *password, const char *salt, char *result);
/* Runs the reflected CRC-32 register (polynomial 0xEDB88320) over len bytes
   from start, with no inversion of its own. Returns the register; start when
   len <= 0. Start 0xFFFFFFFF and complement for the common CRC-32. */
TW_API unsigned TW_CALL x_StrCrc32(const void *data, int len, unsigned start);

/* ---- 71-72 counters ---------------------------------------------------------- */

/* Increments the counter name in the counter file path, wrapping after max.
   Returns the new value, or 0 when the file cannot be opened. */
TW_API int TW_CALL x_Counter(const char *path, const char *name, int max);
/* Sets counter name (null: every counter in the file) to value. Returns 0 when
   the file cannot be opened. */
TW_API int TW_CALL x_SetCounter(const char *path, const char *name, int value);

/* ---- 74-76 expression evaluator ------------------------------------------- */

/* Sets this thread's hook for names in expressions (null removes it). Returns
   the previous hook. */
TW_API tw_eval_hook TW_CALL x_SetEvalFunc(tw_eval_hook hook);
/* Evaluates the arithmetic expression in text (writable). Returns its value;
   0 when an error was found (see x_EvalErrPos). */
TW_API double       TW_CALL x_Eval(char *text);
/* Returns where in its text this thread's last x_Eval stopped with an error,
   or null when it had none. */
TW_API char        *TW_CALL x_EvalErrPos(void);

#ifdef __cplusplus
}
#endif

#endif /* TOOLWELL_H */

// SPDX-License-Identifier: MIT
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

/* A list node: any record that starts with these two links (null at the ends);
   the caller's payload follows them. */
typedef struct tw_lk_node { struct tw_lk_node *back, *fwd; } tw_lk_node;
/* A list head, owned by the caller; all zero when fresh. first is null when
   the list is empty; count goes up by one per insert and down by one per
   removal; reserved is never used by the list. */
typedef struct tw_lk_head { void *reserved; tw_lk_node *first; int count; } tw_lk_head;

/* ---- 1-16 transaction log ------------------------------------------------
 * An append-only file of records laid end to end from offset 0, each
 *   body length L (u16 LE) | state (i32 LE) | L body bytes | L again (u16 LE),
 * the body scrambled with x_StrCryptUN under the record's offset modulo 65536
 * in decimal ("0".."65535"). A record's offset is its lasting identity; only
 * its state changes after it was appended. States -1 pending, -2 processed,
 * -3 canceled (final), -4 voided; any other value is carried as is. Offsets
 * are 32-bit signed: a log holds at most 2 GB.
 *
 * A handle keeps a position (offset of the current record; 0 after opening)
 * and whether that record has been read. Writers serialise on an exclusive
 * lock on bytes 0-1 of the file that excludes every other handle, in this
 * process or another; it ends with the handle or its process, also when the
 * process has forked since: a child never holds or prolongs its parent's lock.
 * Reads and navigation take no lock. A handle belongs to one thread at a time.
 *
 * A writer killed in the middle of appending a record can leave part of it at
 * the end of the file. Taking the lock cuts such a torn record off, so the
 * holder sees a file that ends with a whole record and appends land where
 * walks in both directions reach them. The lock finds it exactly, whatever its
 * bytes, by walking the records' lengths forward; a handle walks only over
 * what was appended since its last lock, so a handle's first lock reads the
 * lengths of the whole file (time linear in its size), later ones only what is
 * new. A record whose trailing length differs from its header is damage, not
 * a tear: then nothing is cut. A record counts only once its trailing length
 * is in the file, so a reader never takes one still being written or torn.
 * A handle used in a child process created by fork reopens the file by its
 * path at its first use there, so the lock excludes between parent and
 * children; it holds none of the parent's lock levels.
 *
 * Read-style calls (Read, Prev, Next, Last, First) take: state, which receives
 * the record's state, or null; buf, which receives the unscrambled body, or
 * null to skip it; size, the room in buf. They deliver n = min(size, L) bytes
 * (0 when size < 0), store a NUL at buf[n] only when n < size, and return n,
 * or -1 when no whole record starts there (its header or its trailing length
 * is not in the file yet) or the n body bytes cannot be read. *state is
 * stored once the record was found whole, even if the body then fails. A
 * damaged file ends a walk with -1: each step moves at least 8 bytes, and
 * nothing but Lock (cutting a torn record), Append and Assign ever writes.                              */

/* Takes the handle's file lock, waiting without limit while another handle
   holds it; re-entrant per handle through a depth count. Taking the file lock
   first cuts a torn record off the end of the file, reading the lengths of
   the records appended since this handle's last lock (the first lock: of the
   whole file, time linear in its size). Returns 1 when the file lock was
   taken, the earlier depth (>= 1) when already held, or 0 (the depth
   unchanged, no lock held) when the system refused the lock, the torn record
   could not be looked for or cut, or a handle inherited across fork could not
   reopen the same file. */
TW_API intptr_t TW_CALL x_TxlgLock(void *h);
/* Releases one level of the lock. Returns the handle value while an outer level
   is still held; 1 when the file lock was released, 0 when the release failed
   or no lock was held (an unmatched unlock leaves the depth at 0; in a child
   process after fork, the parent's lock is never released). */
TW_API intptr_t TW_CALL x_TxlgUnlock(void *h);
/* Opens the log at path (the whole path, any length) for reading and writing,
   shared with other handles; create nonzero creates a missing file empty.
   Returns the handle, or (void *)-1 (never null) when it cannot be opened. */
TW_API void    *TW_CALL x_TxlgOpen(const char *path, int create);
/* Closes the file, which also ends a lock still held, and frees the handle.
   Returns 1. */
TW_API int      TW_CALL x_TxlgClose(void *h);
/* Appends a record of len body bytes (0 to 65535) with the given state at the
   end of the file (behind the last whole record: the lock cuts a torn one
   off), under the lock and with a single write, and makes it the
   current, read record. The caller's body bytes are never modified. Returns
   the record's offset, or -1 with the file unchanged when len is out of range,
   the lock cannot be taken, the log would pass 2 GB, or the write fails or
   is short (the partly written bytes are cut off again). */
TW_API int      TW_CALL x_TxlgAppend(void *h, int state, void *body, int len);
/* Under the lock, sets the state of the record at offset unless it is canceled
   (-3) or offset has fewer than 8 bytes of file behind it. The position is not
   moved. Returns the result of the closing x_TxlgUnlock (0 also when the lock
   could not be taken); it does not tell whether the state was written. */
TW_API intptr_t TW_CALL x_TxlgAssign(void *h, int offset, int state);
/* x_TxlgAssign with state -2 (processed). */
TW_API intptr_t TW_CALL x_TxlgProcessed(void *h, int offset);
/* x_TxlgAssign with state -3 (canceled, final). */
TW_API intptr_t TW_CALL x_TxlgCanceled(void *h, int offset);
/* x_TxlgAssign with state -4 (voided). */
TW_API intptr_t TW_CALL x_TxlgVoided(void *h, int offset);
/* Reads the record at the position (read-style); never moves the position. */
TW_API int      TW_CALL x_TxlgRead (void *h, int *state, void *buf, int size);
/* Moves back by the preceding record's trailing length and reads there; -1
   without reading at offset 0. */
TW_API int      TW_CALL x_TxlgPrev (void *h, int *state, void *buf, int size);
/* Moves to the record after the current one if the current one has been read
   (right after opening or seeking: reads the record at the position) and reads
   it; -1 with nothing moved when no further whole record starts there. */
TW_API int      TW_CALL x_TxlgNext (void *h, int *state, void *buf, int size);
/* Moves to the newest whole record (found under the lock as x_TxlgLock finds
   it, at the same cost; a torn record at the end is passed over, not cut) and
   reads it; -1 on an empty file. */
TW_API int      TW_CALL x_TxlgLast (void *h, int *state, void *buf, int size);
/* Moves to offset 0 and reads the first record; -1 on an empty file. */
TW_API int      TW_CALL x_TxlgFirst(void *h, int *state, void *buf, int size);
/* Mode nonzero: moves to the record at offset value and reads it as x_TxlgRead;
   mode 1 accepts only state -1, mode 2 only -2, any other mode every state.
   On -1 the position returns to where it was, unread (buf may already hold the
   rejected body).
   Mode 0: searches newest first for a record whose state is value, stopping
   with -1 at the record whose offset equals value; on a match that record
   becomes current and its body is read into buf, else -1 with the position on
   the last record examined. */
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

/* Walks pattern over text from its first byte and stores the captured fields
   in out as name`value pairs joined by backticks ("^name" when marked).
   Pattern elements: a byte matches itself; "\c" matches c ("\n" LF, "\r" CR);
   "?" any byte; "*c" (or "*\c") skips to just past the next c in the line, or
   to the line's LF; "/(text)" searches across lines to just past text; "{"..."}"
   repeats its body until the line is used up; "%" captures: optional label
   "(label)" (value behind the label) or "[label]" (column mode: value in the
   cursor's column of the label's line, or with "[]" of the next line); the
   first parenthesis after "%" is always the label, "()" meaning none; optional
   "^", then a name: one byte, "(name)" or "(name:width)", "()" or "(:width)"
   (name taken from the text), "(<sub-pattern>)" (name from the text, then the
   sub-pattern covers what follows it). Names "*" and "+" discard the value or
   carry it in front of the next stored value.
   first_line nonzero: the walk ends with result 1 when a literal line break
   ("\n" or an LF byte in the pattern) matches after some other literal byte
   has matched.
   out is optional. With out: 1 when the whole pattern was used; 0 when the text
   ran out first, on a mismatch, a failed search, a failed capture outside any
   group or a malformed pattern (out keeps the pairs stored before). Without
   out: the number of text bytes the pattern covered; 0 on the same failures.
   An empty pattern returns 0 and leaves out untouched.
   Room: out needs 1 byte plus at most 192 bytes per stored pair (416 from a
   column capture): names, labels and search texts keep 31 bytes, values 31
   (column values 255), carried text 127. A capture outside groups stores at
   most once; inside k nested groups at most k * strlen(text) + 1 times.
   Time grows linearly with the text: what captures read ahead of the cursor
   (a label, a column of a later line however wide, lines and tokens that
   captures with different labels read by turns, the rest of a line that a
   name's sub-pattern walks, whatever it captured first) is not read again on
   every pass.
   Decided cases:
   - a pattern that ends inside an element (right after "%", a capture's
     label, "*" or "\"), a ninth open group and a "}" with no group open fail;
     "{}" does nothing; a group still open at the pattern's end ends there;
   - a group pass that leaves the cursor where it was ends the group;
   - a capture failing inside a group (label not found, no token for a name)
     continues past that group's "}", found by reading whole elements, so
     braces in labels, names, search texts and skip targets do not count;
   - a column value comes only from its own line: a line too short for the
     column, or no next line, gives an empty value;
   - the cursor never moves past the end of the text, whatever a keyed
     capture's value extent;
   - a name ending in ":" and digits takes them as its width; "(*)" and "(+)"
     act like the one-byte names. */
TW_API int   TW_CALL x_StrFetch(const char *text, const char *pattern, int first_line, char *out);
/* Turns a search entry typed by a user into an SQL search condition on column,
   for the caller to place in a WHERE clause, written into out (size bytes, NUL
   included; nothing is written when size <= 0). Always returns 0.
   Entry: "," separates alternatives; "~" makes a range ("10~20", "~20",
   "10~"); "(" ... ")" factors alternatives out ("A(B,K)D" is ABD or AKD; parts
   nest, a part left open ends with the entry); a ")" with no "(" ends the
   entry; backslash makes the next byte ordinary; spaces are skipped only at
   the start of the entry and of each part. Each value or bound keeps at most
   255 bytes; the rest is dropped. A byte, a "~" or a part that yields one
   alternative costs the same however many alternatives it goes to, and so
   does a "," behind an empty alternative: many alternatives followed by a
   long text, or by many such parts or commas, take time linear in the entry.
   A part that yields several costs in proportion to the alternatives it
   makes.
   type 'F' writes numbers with two decimals, 'I' integers: decimal notation
   read after leading blanks, 0 when there is none, saturated to the range of
   a double or of 32 bits. Any other type writes string literals of the text
   up to its first "%", every single quote doubled; with 'S', a value with
   "%" becomes "column LIKE '...'", and a range from a part with bytes behind
   it also fixes the length and tail: "ABC(1~5)XY" gives "(NAME BETWEEN
   'ABC1XY' AND 'ABC5XY') AND NAME LIKE '____XY'", kept in parentheses of its
   own among other alternatives. Quotes are doubled in LIKE patterns too, and
   the literals follow standard SQL: a backslash is an ordinary byte, so a
   database that reads backslash escapes in string literals must have them
   turned off. column is written unchanged: it must come from the program,
   never from its user.
   One alternative comes out bare ("NAME='A'"), several as "((...) OR (...))".
   Alternatives are written in order while the text is shorter than size - 128
   bytes and the next one fits whole; the rest are left out (size <= 128
   writes none). The output is empty when the entry yields no alternative, or
   when memory runs out, which includes an entry whose parts multiply to more
   than 4096 alternatives alive at once. */
TW_API int   TW_CALL x_SQLExpr1(const char *column, int type, const char *entry, char *out, int size);

/* ---- 31-36 serial port ----------------------------------------------------
 * A handle is the platform's own: a file descriptor on Linux, a HANDLE on
 * Windows. -1 stands for no port; every export below accepts it and then does
 * nothing (x_ComRecv returns 0, x_ComGetch -1). Calls on one handle are not
 * serialised by the library.                                                 */

/* Opens serial port number port for this caller alone and sets it up.
   Devices: on Linux port n is /dev/ttyS<n-1>, or /dev/ttyUSB<n-1> when that is
   missing or no serial port (a busy /dev/ttyS<n-1> fails the open; port 1 is
   /dev/ttyS0); on Windows "COM<n>", then "\\.\COM<n>". Port numbers below 1
   name no device.
   While the handle is open a second x_ComOpen of the same device, from this or
   another process, fails (Linux: an advisory flock plus TIOCEXCL, released on
   close).
   settings is "baud,parity,data bits,stop bits,flow", e.g. "9600,E,7,1,X"; each
   field trimmed, at most 15 characters, missing fields empty. Baud: any rate
   above 0, else 9600. Parity by first letter: E, O, M (mark), S (space), else
   none. Data bits: a number, no default. Stop bits: "2" two, "1.5" one and a
   half, else one. Flow by first letter: P RTS/CTS (and DTR/DSR on Windows),
   X XON/XOFF; anything else turns XON/XOFF off and leaves the hardware
   handshake as the port has it. XON/XOFF is on only with X in settings the
   driver accepts: otherwise every byte value passes both ways and a received
   0x13 does not stop sending. A null settings pointer reads as "".
   The port transfers bytes unchanged: no echo, no line editing, no character
   translation, modem lines do not gate it; no time-outs are set. When the
   driver refuses the settings (data bits other than 5 to 8; one and a half stop
   bits, which Linux lacks) the port keeps all of its previous settings but
   XON/XOFF, which is off, and the handle is still returned; a driver that
   adjusts part of them to its hardware keeps what it took (a pseudo-terminal
   stays at 8 data bits, no parity).
   in_queue, out_queue: driver queue sizes in bytes, 1024 when not above 0; a
   hint only (Linux keeps its own sizes).
   Returns the handle, or -1 when the port cannot be opened (missing, not a
   serial device, or open elsewhere). */
TW_API intptr_t TW_CALL x_ComOpen(int port, const char *settings, int in_queue, int out_queue);
/* Sends the n bytes at buf, waiting while the driver's output queue is full.
   Nothing for n <= 0. Failures and short writes are not reported. */
TW_API void     TW_CALL x_ComSend(intptr_t h, const void *buf, int n);
/* Copies into buf (size bytes) the received bytes already waiting, never
   waiting for more; the rest stays waiting. Returns their number, 0 when none
   was waiting or on failure. Line errors are cleared, not reported. */
TW_API int      TW_CALL x_ComRecv(intptr_t h, void *buf, unsigned size);
/* Returns the next waiting byte as 0..255 (255 for 0xFF), or -1 when none is
   waiting. Never waits. */
TW_API int      TW_CALL x_ComGetch(intptr_t h);
/* Discards the received bytes not yet read and the written bytes not yet
   sent. */
TW_API void     TW_CALL x_ComFlush(intptr_t h);
/* Closes the port and releases it for the next opener; the handle is dead. */
TW_API void     TW_CALL x_ComClose(intptr_t h);

/* ---- 37-38 packet framing -------------------------------------------------- */

/* Compresses, checksums, masks and scrambles n payload bytes under key into
   dst (cap bytes). Returns the wire length (4 or more), -1 when dst is too
   small (nothing useful written; a cap below 4 writes nothing), -2 when
   memory runs out. */
TW_API int TW_CALL x_PacketToNet(const void *payload, int n, void *dst, int cap, const char *key);
/* Reverses x_PacketToNet: decodes the len bytes at wire (restored before
   returning) into dst (cap bytes), followed by a NUL when there is room.
   Returns the payload length, -1 when the wire form is 4 bytes or shorter,
   when the payload is longer than cap bytes, or when it fails its check; -2
   when memory runs out. */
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
 * Positions count from 1. None of the four validates its arguments or reports
 * an error, and a list must be used by one thread at a time. The list never
 * allocates: it links the caller's nodes. Nodes it releases (x_LkRemove with
 * release set, x_LkFree) go back to the library's heap: free() on POSIX
 * systems, so such nodes must come from malloc() or calloc(); HeapFree() of
 * the process heap on Windows, so such nodes must come from HeapAlloc() on
 * GetProcessHeap(). Remove nodes of any other origin with release clear and
 * free them yourself. The cleanup function (optional) uses the plain C
 * calling convention, not TW_CALL; it lets the caller release what the
 * payload owns before the node goes.                                       */

/* With a node: links it in and returns the node it now follows. pos 0, or an
   empty list, makes it the first node (returns the former first node, null if
   the list was empty); pos -1 puts it last; pos 1 and pos <= -2 put it behind
   the first node; pos >= 2 behind the node at pos, or last when the list is
   shorter. The count goes up by one.
   With a null node: a lookup that changes nothing. Returns the first node for
   pos 0, 1 or <= -2, the last for -1, the node at pos for pos >= 2; null when
   there is no such node or the list is empty. */
TW_API void *TW_CALL x_LkInsert(tw_lk_head *head, void *node, int pos);
/* Returns the position of node (compared by address), or -1 when it is not
   in the list. */
TW_API int   TW_CALL x_LkItemID(tw_lk_head *head, void *node);
/* Unlinks node, which must be in this list, and lowers the count by one. The
   node's own links are left as they were. When release is nonzero, calls
   cleanup (optional) with the node, then frees the node. */
TW_API void  TW_CALL x_LkRemove(tw_lk_head *head, void *node, int release, tw_lk_cleanup cleanup);
/* Removes and frees every node from first to last, calling cleanup (optional)
   on each before it is freed; leaves first null and count 0. The head itself
   is not freed. */
TW_API void  TW_CALL x_LkFree(tw_lk_head *head, tw_lk_cleanup cleanup);

/* ---- 49-60 tagged-field packages ------------------------------------------
 * A package is a text of fields laid end to end, each "^", two tag bytes and
 * the value, in which "&" is stored as "&2", "^" as "&1" and (in byte mode) a
 * NUL byte as "&0"; an empty string is an empty package. Only the first field
 * with a tag is ever seen, and a field that is added or replaced moves to the
 * end. A tag argument points to at least two bytes, the tag; a tag with NUL
 * or "^" among them names no field (reads give nothing, writes change
 * nothing).
 * Every package lives in a buffer of M bytes, M being the process-wide
 * maximum set by pkgSetMaxLen (1024 until set). No call reads more than a
 * package's first M - 1 characters (a text without a terminator there is read
 * as those characters); no call writes at or beyond byte M, and writing calls
 * cut a text longer than M - 1 characters (M was lowered after it was built)
 * to its first M - 1. Values that do not fit are cut, never the package. With
 * M below 1 writing calls change nothing. The source of a merge (pkgAddPkg,
 * pkgAddPkgN) is no such package but a C string: it is read up to its NUL,
 * however far that lies, and one without a NUL is the caller's error.
 * Numbers are written and read as printf and strtod do in the "C" locale,
 * whatever locale the process has set: the decimal separator is a point.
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
/* Returns the field's first 24 bytes converted as strtod does (decimal
   forms, "inf" and "nan"; no hexadecimal); 0 when absent or not a number. */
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
   it. src must be NUL-terminated and is read whole, up to its NUL, however
   long: its later fields are applied even when it is longer than the package
   maximum. A field is cut to the room left and added only when more than
   three bytes remain, so pkg never passes M - 1 characters. src may lie inside
   pkg. Returns -1 when memory runs out. */
TW_API int    TW_CALL pkgAddPkg(char *pkg, const char *src);
/* As pkgAddPkg, but adds only fields whose tags pkg does not hold yet and
   deletes nothing. */
TW_API int    TW_CALL pkgAddPkgN(char *pkg, const char *src);

/* ---- 61-63, 65-67 day numbers and dates ------------------------------------
 * A day number counts days in the proleptic Gregorian calendar: 1 is Monday,
 * 1 January of the year 1; 730922 is 13 March 2002; 3652059 is 31 December
 * 9999. Day number 0 means "no date" and stands for the triple (0, 0, 0).
 * Exact for the years 1 to 9999. Beyond them the calendar runs on both ways
 * over the whole 32-bit range: negative day numbers are the days before the
 * year 1, in years 0, -1, ... (the year 0 is the year before the year 1), and
 * 31 December of the year 0, whose number would be 0, has none of its own. */

/* Prints day number days through pattern into out and returns out. Items: a
   run of one to six equal letters "Y", "M" or "D" (upper case) prints the
   last k characters of the year, month or day printed as "%06d" (so "YYYY",
   "MM", "DD"; a single "M" or "D" is the last digit; a year of more than six
   digits or below 0 keeps its last characters too); a longer run starts a new
   item after six letters. Any other byte is copied. For day number 0 every
   run prints as many spaces. Stops after 31 items: out needs room for at most
   186 characters and a NUL (the pattern's items times six, plus one). */
TW_API char *TW_CALL x_DaysFmt(int days, const char *pattern, char *out);
/* Reads a year of up to 4 characters, a month and a day of up to 2 each (the
   scan format "%4d%2d%2d": white space before each number is skipped, a sign
   counts as one of its characters) and returns x_DateToDays of them, so
   months and days out of range are folded in. Characters after the day are
   ignored. Returns 0 when the text does not yield three numbers. */
TW_API int   TW_CALL x_StrToDays(const char *text);
/* Writes days as "YYYYMMDD" into out (9 bytes; x_DaysFmt with that pattern):
   eight spaces for day number 0. Returns out. */
TW_API char *TW_CALL x_DaysToStr(int days, char *out);
/* Writes the local date and time as the 14 digits "YYYYMMDDhhmmss" and a NUL
   into out (15 bytes), or into this thread's timestamp area when out is null;
   that text stays until this thread's next x_StrNow(NULL). Returns the text. */
TW_API char *TW_CALL x_StrNow(char *out);
/* Returns the day number of year, month and day. (0, 0, 0) gives 0. The month
   is folded into the year first (13 is January of the next year, 0 December
   of the one before), then the day runs on from the month's start (day 0 is
   the last day of the previous month, 2002-02-30 is 2002-03-02). Returns 0
   when the day number would not fit 32 bits. */
TW_API int   TW_CALL x_DateToDays(int year, int month, int day);
/* Splits day number days into *year, *month (1-12), *day (1-31) and *weekday
   (0 Sunday to 6 Saturday); all four pointers are required. Day number 0
   gives 0 in all four. Defined for every 32-bit value. Returns 0. */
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

/* ---- 71-72 counters ----------------------------------------------------------
 * Named persistent counters in a transaction-log file: one record per counter,
 * its state the value last handed out or set, its 12-byte body the name's
 * first 8 bytes (NUL-padded) and the maximum (i32 LE) given at creation.
 * Names match on their first 8 characters, ASCII letters without regard to
 * case. Each call opens the file (creating it empty when missing), holds the
 * log's lock for the whole scan and update, and closes it, so concurrent
 * callers in any process never get the same value. A value is handed out
 * only once the file holds it, except from a canceled (-3) record, which never
 * changes and gives -2 on every call. A torn record at the end of the file,
 * left by a writer that was killed, is cut off by the lock; any other damaged
 * record that stops the scan before the end of the file may hide a counter's
 * record, so a counter that the scan does not reach is not created: the call
 * gives 0 and the file stays as it is.                                     */

/* Hands out the next value of counter name in the file at path: the stored
   value + 1, or 1 when that exceeds the stored maximum (so max <= 0 always
   gives 1; the max argument only counts when the counter is created, with
   value 1). Returns the value, or 0 when path is empty or the file cannot be
   opened or locked, when the new value could not be written, or when the
   counter is not found and a damaged record stopped the scan, or the new
   counter cannot be written. A canceled (-3) record keeps -3 and gives -2 (1
   when -2 exceeds its maximum) on every call. Time linear in the file's size. */
TW_API int TW_CALL x_Counter(const char *path, const char *name, int max);
/* Sets the value of counter name, or of every counter in the file when name is
   null, so the next x_Counter gives value + 1 (or 1 past the maximum). An
   unknown name creates nothing. Returns 1, or 0 when path is empty or the file
   cannot be opened or locked. */
TW_API int TW_CALL x_SetCounter(const char *path, const char *name, int value);

/* ---- 74-76 expression evaluator -------------------------------------------
 * Expressions: decimal numbers, "+", "-", "*" and "/" with the usual precedence
 * (left to right within one), parentheses, and names. All arithmetic is in
 * double precision. A number is digits, points and spaces; only its leading
 * part of the form digits, point, digits counts ("1.5.7" is 1.5, "1 2" is 1).
 * Any other character makes the operand a name, which the thread's hook values;
 * parentheses right after a name belong to it ("max(1,2)" is one name). A sign
 * is allowed where a group or the text starts ("-(2+3)"); of several leading
 * signs one "-" makes the operand negative ("--5" is -5). A second operator
 * replaces the first ("2*-4" is 2-4); after a waiting "+" or "-", "*" and "/"
 * read the characters up to the next operator as their operand, which may be
 * empty and then counts as 0 ("1+2*" is 1, "1+2/" divides by 0). An operator at
 * the end is ignored ("1+" is 1); a "(" left open is closed by the end. Groups
 * nest at most 256 deep: a "(" beyond that is an error at that "(". */

/* Sets this thread's hook (null removes it) and returns the one set before.
   The hook receives the name as a NUL-terminated text and returns its value;
   to reject the name it writes a NUL into the name's first character. A hook
   that throws (one written in C++) rejects the name the same way: x_Eval
   returns 0 with the error at the name, and the text is restored. It may
   call x_Eval itself: an error there ends the outer evaluation as well. */
TW_API tw_eval_hook TW_CALL x_SetEvalFunc(tw_eval_hook hook);
/* Evaluates the expression in text and returns its value, or 0 on an error.
   The text must be writable: NULs are written behind each name while the hook
   sees it and the text is restored before the call returns. Errors and where
   x_EvalErrPos then points: a ")" with no "(" (at it), "*" or "/" where an
   operand is expected (at it), an operand right after an operand (at the
   second), division by 0 (at the divisor; inside a waiting sum, at the
   character after the "/"), another character where an operator is expected
   (at it), a name with no hook set or rejected by the hook (at the name), and
   a group beyond the nesting bound (at its "("). An empty text or "()" is 0. */
TW_API double       TW_CALL x_Eval(char *text);
/* Returns where in its text this thread's last x_Eval stopped with an error
   (a pointer into that text), or null when it had none. */
TW_API char        *TW_CALL x_EvalErrPos(void);

#ifdef __cplusplus
}
#endif

#endif /* TOOLWELL_H */

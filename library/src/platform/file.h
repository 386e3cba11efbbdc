// SPDX-License-Identifier: MIT
// The file calls of the transaction log: one open file that several handles,
// in this process and others, read and write at once, with an exclusive lock
// on its first two bytes as the token between them. One implementation per
// platform (file_posix.cpp, file_win32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw::platform {

// An open file; owned by the caller from file_open to file_close.
struct File;

// Opens path for reading and writing, shared with every other opener. With
// create, a missing file is created empty; without it, only an existing file
// opens. Returns null on failure.
File *file_open(const char *path, bool create) noexcept;

// Closes the file. A lock the file still holds is released with it.
void file_close(File *file) noexcept;

// Whether the calling process opened the file. A child process created by
// fork inherits its parent's Files as they are in memory, but they neither
// hold nor prolong the parent's locks, and they can no longer read or write:
// only file_reopen and file_close serve them.
bool file_opened_in_this_process(const File *file) noexcept;

// Opens the file that file has open once more, by path, as a File of the
// calling process whose lock excludes every other File. Returns null when it
// cannot be opened or path no longer names that same file.
File *file_reopen(const File *file, const char *path) noexcept;

// The file's size in bytes, or -1 on failure.
std::int64_t file_size(File *file) noexcept;

// Reads up to n bytes at offset. Returns the number read (short at the end of
// the file), or -1 on failure.
std::int64_t file_read_at(File *file, std::int64_t offset, void *buf, std::size_t n) noexcept;

// Writes n bytes at offset with one call. Returns the number written (short
// when the disk is full), or -1 on failure.
std::int64_t file_write_at(File *file, std::int64_t offset, const void *buf, std::size_t n) noexcept;

// Cuts the file to size bytes. Returns false on failure.
bool file_truncate(File *file, std::int64_t size) noexcept;

// Waits until this file holds the exclusive lock on bytes 0 and 1, which every
// other File excludes, whether opened by this process or another. The lock
// belongs to this File alone: closing another descriptor of the same file does
// not release it, and it ends with the File or its process, even when the
// process has forked since. Returns false on failure.
bool file_lock(File *file) noexcept;

// Releases the lock taken by file_lock. Returns false on failure.
bool file_unlock(File *file) noexcept;

} // namespace tw::platform

// SPDX-License-Identifier: MIT
// The transaction log's files on Windows: a file handle shared for reading and
// writing, positioned reads and writes, and LockFile on bytes 0 and 1. Windows
// byte-range locks are mandatory: while one handle holds the lock, reads and
// writes of bytes 0 and 1 through other handles fail.
#include "platform/file.h"

#include <windows.h>

#include <new>

namespace tw::platform {

struct File {
    HANDLE handle;
    DWORD opener;
};

namespace {

OVERLAPPED at_offset(std::int64_t offset) noexcept
{
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return where;
}

// One ReadFile or WriteFile moves at most this much.
DWORD chunk(std::size_t n) noexcept
{
    return n > MAXDWORD ? MAXDWORD : static_cast<DWORD>(n);
}

HANDLE open_handle(const char *path, bool create) noexcept
{
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether two handles refer to one file: the same volume and file index.
bool same_file(HANDLE a, HANDLE b) noexcept
{
    BY_HANDLE_FILE_INFORMATION first{}, second{};
    return GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

File *adopt(HANDLE handle) noexcept
{
    auto *file = new (std::nothrow) File{handle, GetCurrentProcessId()};
    if (file == nullptr)
        CloseHandle(handle);
    return file;
}

} // namespace

File *file_open(const char *path, bool create) noexcept
{
    const HANDLE handle = open_handle(path, create);
    return handle == INVALID_HANDLE_VALUE ? nullptr : adopt(handle);
}

// Windows has no fork, and a handle's record lives in its process's memory;
// the check holds for every File, and reopening serves the same contract.
bool file_opened_in_this_process(const File *file) noexcept
{
    return file->opener == GetCurrentProcessId();
}

File *file_reopen(const File *file, const char *path) noexcept
{
    const HANDLE handle = open_handle(path, false);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    if (!same_file(handle, file->handle)) {
        CloseHandle(handle);
        return nullptr;
    }
    return adopt(handle);
}

void file_close(File *file) noexcept
{
    CloseHandle(file->handle);
    delete file;
}

std::int64_t file_size(File *file) noexcept
{
    LARGE_INTEGER size;
    return GetFileSizeEx(file->handle, &size) ? size.QuadPart : -1;
}

std::int64_t file_read_at(File *file, std::int64_t offset, void *buf, std::size_t n) noexcept
{
    OVERLAPPED where = at_offset(offset);
    DWORD read = 0;
    if (!ReadFile(file->handle, buf, chunk(n), &read, &where))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return read;
}

std::int64_t file_write_at(File *file, std::int64_t offset, const void *buf, std::size_t n) noexcept
{
    OVERLAPPED where = at_offset(offset);
    DWORD written = 0;
    if (!WriteFile(file->handle, buf, chunk(n), &written, &where))
        return -1;
    return written;
}

bool file_truncate(File *file, std::int64_t size) noexcept
{
    // Positioned reads and writes never rely on the file pointer, so the
    // cut may move it.
    LARGE_INTEGER end;
    end.QuadPart = size;
    return SetFilePointerEx(file->handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(file->handle);
}

bool file_lock(File *file) noexcept
{
    // Another handle holds the lock: yield the rest of the time slice and try
    // again, for as long as it takes. Any other failure is final.
    while (!LockFile(file->handle, 0, 0, 2, 0)) {
        if (GetLastError() != ERROR_LOCK_VIOLATION)
            return false;
        Sleep(0);
    }
    return true;
}

bool file_unlock(File *file) noexcept
{
    return UnlockFile(file->handle, 0, 0, 2, 0) != 0;
}

} // namespace tw::platform

// SPDX-License-Identifier: MIT
#include "files/FileIdentity.h"

#include <sys/stat.h>

std::optional<FileIdentity> IdentifyFile(const std::string &path)
{
    struct stat info {};
    // stat follows links, so paths through links match; any failure, not only a missing file,
    // gives nothing.
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

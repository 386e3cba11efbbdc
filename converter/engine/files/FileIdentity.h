// SPDX-License-Identifier: MIT
// Which file a path names, so that two paths (also through links) can be
// told to be the same file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;
    bool operator==(const FileIdentity &) const = default;
};

// The identity of the file `path` names (links followed), or nothing when it
// names none.
std::optional<FileIdentity> IdentifyFile(const std::string &path);

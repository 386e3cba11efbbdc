// SPDX-License-Identifier: MIT
// The file an output is written into, which takes the output's name only
// when it is complete. Until then, and for good when it is discarded,
// whatever was at that name stays as it was.
//
// Where the file system allows it the file has no name at all while it is
// written (O_TMPFILE): the kernel frees it if the process dies, whatever
// kills it. Elsewhere it is a hidden part file next to the output, removed
// when the file is discarded and when SIGINT, SIGTERM, SIGHUP or SIGQUIT
// ends the process (RemoveOnSignal.h).
//
// A link as the output name is followed, a dangling one too: the file it
// points at is created or replaced, and the link stays. A file that replaces
// an old one takes its mode, owner and group (the owner only where the
// process may give files away, as root may), and reaches the disk before it
// takes the name, so that after a power cut the name holds either file.
// Other hard links to the old file keep the old contents.
#pragma once

#include "support/Failure.h"

#include <memory>
#include <string>
#include <sys/types.h>

class OutputFile {
public:
    // Starts a file for `path`. Fails (CannotOpen) when it cannot be written there: a folder that is missing or cannot be written
    // (named in the reason), a name that is not a regular file, or an
    // existing file that may not be replaced.
    static Result<std::unique_ptr<OutputFile>> create(const char *path);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Where the bytes go; open for reading too, for writers that read back
    // what they wrote.
    int descriptor() const { return fd_; }

    // Closes the file and gives it the output's name. When that fails
    // (CannotWrite) the file is gone.
    Done commit();

private:
    OutputFile(int folder, std::string name, bool replacing);
    bool openAnonymous(mode_t mode);
    bool openNamed(mode_t mode);
    void takePartName();
    void dropPartName();
    bool linkInto(const std::string &name);
    bool giveName();
    void discard();

    int folder_;           // the output's folder, open
    std::string name_;     // the output's name in it
    bool replacing_;       // an old file is at that name
    int fd_ = -1;
    std::string partName_; // the part file's name, while it has one
    int disarmTicket_ = -1;
};

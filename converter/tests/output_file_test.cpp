// SPDX-License-Identifier: MIT
// What a conversion leaves on disk: nothing after an interruption, the old
// file's mode and owner on a replacement, long names, links and folders that
// cannot be written.
#include "BmpFixtures.h"
#include "ToolWrappers.h"
#include "Conversion.h"
#include "files/OutputFile.h"
#include "testing/EngineTestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class OnDisk : public testing::Test {
protected:
    OnDisk()
    {
        for (int i = 0; i < 3; ++i) {
            const fs::path frame = dir / ("f" + std::to_string(i) + ".bmp");
            WriteFile(frame, EncodeBmp(RandomImage(16, 8, 24, static_cast<unsigned>(i + 1))));
            frames.push_back(frame.string());
        }
    }
    ~OnDisk() override { SetAnonymousOutputFilesForTesting(true); }

    ConversionResult convert(const fs::path &output, const ConversionObserver &observer = {})
    {
        ConversionRequest request;
        request.frames = frames;
        request.framePeriod = 40;
        request.output = output.string();
        return RunConversion(request, observer);
    }

    std::vector<std::string> folderContents(const fs::path &folder) const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // What a conversion run in a child process said, as `nobody` where the
    // test runs as root (root writes anywhere): its failure text, and whether
    // frames were read before it ended; fails the child when the output was
    // not refused as one that cannot be created.
    struct ChildRun {
        int status = 0;
        std::string error;
        bool framesRead = false;
    };
    ChildRun convertAsAnOrdinaryUser(const fs::path &output, const passwd *nobody)
    {
        int message[2];
        if (::pipe(message) != 0)
            return {-1, "no pipe", false};
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(message[0]);
            if (::geteuid() == 0 && (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0))
                ::_exit(2);
            bool framesRead = false;
            ConversionObserver observer;
            observer.progress = [&](std::size_t, std::size_t) { framesRead = true; };
            const ConversionResult result = convert(output, observer);
            const std::string report = (framesRead ? "1" : "0") + result.error;
            (void)!::write(message[1], report.data(), report.size());
            ::_exit(result.status == ConversionResult::Status::CannotCreate ? 0 : 1);
        }
        ::close(message[1]);
        ChildRun run;
        char buffer[256];
        for (ssize_t n; (n = ::read(message[0], buffer, sizeof buffer)) > 0;)
            run.error.append(buffer, static_cast<std::size_t>(n));
        ::close(message[0]);
        if (child < 0 || ::waitpid(child, &run.status, 0) != child)
            return {-1, "no child process", false};
        run.framesRead = !run.error.empty() && run.error.front() == '1';
        run.error.erase(0, 1);
        return run;
    }

    TempDir dir;
    std::vector<std::string> frames;
    const std::vector<std::uint8_t> precious = {'k', 'e', 'e', 'p'};
};

// The file system's ways of keeping the unfinished file: with no name at all,
// or as a named part file.
enum class PartFile { Anonymous, Named };

std::string nameOf(PartFile kind) { return kind == PartFile::Anonymous ? "anonymous" : "named"; }

struct Interruption {
    PartFile partFile;
    int signal;
};

void PrintTo(const Interruption &c, std::ostream *os) { *os << nameOf(c.partFile) << " " << strsignal(c.signal); }

class Interrupted : public OnDisk, public testing::WithParamInterface<Interruption> {};

// A child process runs a conversion and is stopped by the signal while it
// waits after the first frame; the old output keeps its bytes and no file is
// left beside it.
TEST_P(Interrupted, RunLeavesNothingBehind)
{
    const auto [partFile, signal] = GetParam();
    if (partFile == PartFile::Anonymous) {
        const int probe = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
        if (probe < 0)
            GTEST_SKIP() << "the temporary folder's file system has no O_TMPFILE";
        ::close(probe);
    }
    const fs::path output = dir / "out.avi";
    WriteFile(output, precious);
    const std::vector<std::string> before = folderContents(dir.path());
    int afterFirstFrame[2];
    ASSERT_EQ(::pipe(afterFirstFrame), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As from a terminal, whatever the test runner ignores.
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(s, SIG_DFL);
        // SIGQUIT's default action dumps core: not here.
        const struct rlimit noCore {};
        ::setrlimit(RLIMIT_CORE, &noCore);
        SetAnonymousOutputFilesForTesting(partFile == PartFile::Anonymous);
        ConversionObserver observer;
        observer.progress = [&](std::size_t, std::size_t) {
            (void)!::write(afterFirstFrame[1], "1", 1);
            for (;;)
                ::pause();
        };
        convert(output, observer);
        ::_exit(1);
    }
    char ready = 0;
    ASSERT_EQ(::read(afterFirstFrame[0], &ready, 1), 1);
    const std::vector<std::string> during = folderContents(dir.path());
    EXPECT_EQ(during.size(), before.size() + (partFile == PartFile::Named ? 1 : 0)) << "the part file while it runs";
    ::kill(child, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(afterFirstFrame[0]);
    ::close(afterFirstFrame[1]);

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_EQ(ReadFile(output), precious);
    EXPECT_EQ(folderContents(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Interrupted,
    testing::Values(Interruption{PartFile::Anonymous, SIGINT}, Interruption{PartFile::Anonymous, SIGTERM},
                    Interruption{PartFile::Anonymous, SIGHUP}, Interruption{PartFile::Anonymous, SIGQUIT},
                    Interruption{PartFile::Anonymous, SIGKILL}, Interruption{PartFile::Named, SIGINT},
                    Interruption{PartFile::Named, SIGTERM}, Interruption{PartFile::Named, SIGHUP},
                    Interruption{PartFile::Named, SIGQUIT}),
    [](const auto &info) {
        return nameOf(info.param.partFile) + "_" + sigabbrev_np(info.param.signal);
    });

TEST_F(OnDisk, ReplacementKeepsTheOldFilesModeOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody here";
    for (const PartFile kind : {PartFile::Anonymous, PartFile::Named}) {
        SetAnonymousOutputFilesForTesting(kind == PartFile::Anonymous);
        const fs::path output = dir / "private.avi";
        WriteFile(output, precious);
        ASSERT_EQ(::chown(output.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chmod(output.c_str(), 0600), 0);
        ASSERT_EQ(convert(output).status, ConversionResult::Status::Written);

        struct stat info {};
        ASSERT_EQ(::stat(output.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << nameOf(kind);
        EXPECT_EQ(info.st_uid, nobody->pw_uid) << nameOf(kind);
        EXPECT_EQ(info.st_gid, nobody->pw_gid) << nameOf(kind);
        EXPECT_NE(ReadFile(output), precious);
    }
}

// In a sticky folder (such as /tmp) another user's file can be replaced only
// by the folder's owner or root: such a run is refused before any frame is
// read, instead of failing at the final rename.
TEST_F(OnDisk, AnotherUsersFileInAStickyFolderIsRefusedUpFront)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user needs root to make";
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "no user nobody here";
    const fs::path sticky = dir / "shared";
    fs::create_directory(sticky);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
    const fs::path output = sticky / "out.avi";
    WriteFile(output, precious);
    ASSERT_EQ(::chmod(output.c_str(), 0666), 0);
    for (const std::string &frame : frames)
        ASSERT_EQ(::chmod(frame.c_str(), 0644), 0);

    const ChildRun run = convertAsAnOrdinaryUser(output, nobody);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status << ": " << run.error;
    EXPECT_NE(run.error.find("is sticky and the file belongs to another user"), std::string::npos) << run.error;
    EXPECT_FALSE(run.framesRead) << run.error;
    EXPECT_EQ(ReadFile(output), precious);
    EXPECT_EQ(folderContents(sticky), std::vector<std::string>{"out.avi"});
}

// The name is replaced, not the file: another hard link keeps the old bytes.
TEST_F(OnDisk, OtherHardLinksKeepTheOldFile)
{
    const fs::path output = dir / "out.avi";
    WriteFile(output, precious);
    fs::create_hard_link(output, dir / "other.avi");
    ASSERT_EQ(convert(output).status, ConversionResult::Status::Written);
    EXPECT_EQ(ReadFile(dir / "other.avi"), precious);
    EXPECT_EQ(ProbeStream(output, "nb_frames"), "3");
}

// The part file's name must never be what makes a valid output name fail.
TEST_F(OnDisk, NamesUpToTheLongestAFolderTakes)
{
    for (const PartFile kind : {PartFile::Anonymous, PartFile::Named}) {
        SetAnonymousOutputFilesForTesting(kind == PartFile::Anonymous);
        for (std::size_t length : {243u, 250u, 255u}) {
            const fs::path output = dir / (std::string(length - 4, 'n') + ".avi");
            for (const char *run : {"new", "replacing"}) {
                const ConversionResult result = convert(output);
                EXPECT_EQ(result.status, ConversionResult::Status::Written)
                    << nameOf(kind) << " " << length << " " << run << ": " << result.error;
            }
            EXPECT_EQ(ProbeStream(output, "nb_frames"), "3");
            fs::remove(output);
        }
        EXPECT_EQ(folderContents(dir.path()).size(), frames.size()) << "nothing left beside the output";
    }
}

// A link as the output is written through, whether or not its target exists
// yet; the link stays a link.
TEST_F(OnDisk, DanglingLinkIsWrittenThroughToItsTarget)
{
    fs::create_directory(dir / "videos");
    const fs::path link = dir / "latest.avi";
    fs::create_symlink("videos/clip.avi", link);
    ASSERT_EQ(convert(link).status, ConversionResult::Status::Written);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "videos/clip.avi");
    EXPECT_EQ(ProbeStream(dir / "videos" / "clip.avi", "nb_frames"), "3");

    fs::create_symlink("no/such/folder/clip.avi", dir / "broken.avi");
    const ConversionResult nowhere = convert(dir / "broken.avi");
    EXPECT_EQ(nowhere.status, ConversionResult::Status::CannotCreate);
    EXPECT_NE(nowhere.error.find("the folder " + (dir / "no/such/folder").string()), std::string::npos)
        << nowhere.error;
}

// Root writes into any folder; the refusal is seen by an ordinary user, so a
// root test process drops to nobody in a child.
TEST_F(OnDisk, OutputInAFolderThatCannotBeWrittenNamesTheFolder)
{
    const passwd *nobody = ::getpwnam("nobody");
    if (::geteuid() == 0 && !nobody)
        GTEST_SKIP() << "no user nobody to drop to";
    const fs::path folder = dir / "locked";
    fs::create_directory(folder);
    const fs::path output = folder / "out.avi";
    WriteFile(output, precious);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(output.c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
    for (const std::string &frame : frames)
        ::chmod(frame.c_str(), 0644);

    const ChildRun run = convertAsAnOrdinaryUser(output, nobody);
    ::chmod(folder.c_str(), 0755);

    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "status " << run.status << ": " << run.error;
    EXPECT_NE(run.error.find("the folder " + folder.string() + " cannot be written (Permission denied)"),
              std::string::npos)
        << run.error;
    EXPECT_EQ(ReadFile(output), precious);
}

} // namespace

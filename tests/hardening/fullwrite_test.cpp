// Writes that stop half-way or cannot start: a full disk, made with RLIMIT_FSIZE (SIGXFSZ
// ignored, so the write fails with EFBIG) in a child process, or, as root, a small file system
// of the child's own with no space or no inode left; a folder that takes no new file; a program
// killed in the middle of a write. The save failure is given with the system's reason, an
// existing file stays whole, nothing half-written is left behind, and a batch goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/convertfile.h"
#include "convertcheck.h"
#include "files/pendingfiles.h"
#include "jpeg/convertmessages.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"
#include "tests/support/interruptedrun.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// The names in a folder, one a line.
std::string ListingText(const std::string& folder) {
    std::string text;
    for (const std::string& name : Listing(folder))
        text += name + "\n";
    return text;
}

// Makes files in folder named stem0, stem1, ... of `bytes` bytes each (0: empty) until the file
// system takes no more; for filling one up.
void FillUp(const std::string& folder, const std::string& stem, std::size_t bytes) {
    const std::vector<uint8_t> block(4096, 0x55);
    for (int k = 0;; ++k) {
        const int fd = ::open((folder + "/" + stem + std::to_string(k)).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return;
        bool room = true;
        for (std::size_t done = 0; room && done < bytes; done += block.size())
            room = ::write(fd, block.data(), std::min(block.size(), bytes - done)) > 0;
        ::close(fd);
        if (!room) return;
    }
}

// The descriptor through which the child writes: the target of a link in /proc/<pid>/fd that
// points into folder, with its size, or an empty target when there is none.
struct OpenOutput {
    std::string target;
    int64_t size = 0;
};
OpenOutput OutputOpenIn(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const fs::directory_entry& entry : fs::directory_iterator(fds)) {
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        struct stat info {};
        if (!error && target.rfind(folder + "/", 0) == 0 && ::stat(entry.path().c_str(), &info) == 0)
            return {target, info.st_size};
    }
    return {};
}

// The descriptor on which the child tells the test that it stopped mid-write.
int stoppedWriter = -1;

// SIGXFSZ's handler in the child: the write has reached the file-size limit; tells the test and
// stays in the middle of the write until killed.
extern "C" void StayMidWrite(int) {
    const char byte = 'w';
    [[maybe_unused]] const ssize_t told = ::write(stoppedWriter, &byte, 1);
    for (;;)
        ::pause();
}

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // At 300 × 300 and quality 100 the grainy photo takes far more bytes than the smooth
        // one; the file-size limit lies between the two.
        MakePhoto(grainy_, 300, 300, 2, 120, "-quality 95");
        MakePhoto(smooth_, 300, 300, 4, 0, "-quality 90");
        old_ = MakePhoto(dir_.Path("old.jpg"), 40, 30, 9, 5, "-quality 50");
        const std::string probe = dir_.Path("probe.jpg");
        ConvertJpegFile(smooth_, probe, 300, 300, 100);
        const uint64_t smoothBytes = fs::file_size(probe);
        ConvertJpegFile(grainy_, probe, 300, 300, 100);
        const uint64_t grainyBytes = fs::file_size(probe);
        fs::remove(probe);
        ASSERT_LT(3 * smoothBytes, grainyBytes);
        limit_ = (smoothBytes + grainyBytes) / 2;
        fs::create_directory(out_);
    }

    // Converts in a child under the limit, with /proc hidden when asked; returns what
    // ConvertAndCheck says.
    ChildEnd Convert(const std::string& source, const std::string& dest, bool withoutProc = false) {
        return RunInChild(
            [&] {
                if (withoutProc && !(TakeOwnMounts() && HideProc())) return kChildNotPermitted;
                return ConvertAndCheck(source, dest, 300, 300, 100);
            },
            {0, limit_});
    }

    // Runs kavrino-batch over sources into folder, numbered from p1.jpg, at 300 x 300 and
    // quality 100; its standard output and error go to out.txt and err.txt in the test's
    // folder, which any user may write (the files are made here, by the test).
    ChildEnd Batch(const std::string& folder, const std::vector<std::string>& sources) {
        std::vector<std::string> argv = {KAVRINO_BATCH_EXE, "--out",   folder,      "--prefix", "p",
                                         "--size",          "300x300", "--quality", "100"};
        argv.insert(argv.end(), sources.begin(), sources.end());
        return RunProgram(argv, {}, dir_.Path("out.txt"), dir_.Path("err.txt"));
    }
    void MakeBatchLogs() {
        for (const char* name : {"out.txt", "err.txt"}) {
            WriteText(dir_.Path(name), "");
            ASSERT_EQ(::chmod(dir_.Path(name).c_str(), 0666), 0);
        }
    }

    TempDir dir_;
    const std::string grainy_ = dir_.Path("grainy.jpg"), smooth_ = dir_.Path("smooth.jpg"), out_ = dir_.Path("out");
    std::vector<uint8_t> old_;
    uint64_t limit_ = 0;  // bytes a file may grow to
};

}  // namespace

TEST_F(FullDisk, ExistingFileStaysWhole) {
    const std::string dest = out_ + "/keep.jpg";
    WriteBytes(dest, old_);
    ::chmod(dest.c_str(), 0640);

    const ChildEnd end = Convert(grainy_, dest);
    ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
    EXPECT_EQ(end.code, kSaveFailed);
    EXPECT_EQ(ReadBytes(dest), old_);
    EXPECT_EQ(Listing(out_), std::vector<std::string>{"keep.jpg"});  // no half-written file beside it

    // A stream that fits replaces it, keeping the file's mode.
    const ChildEnd fits = Convert(smooth_, dest);
    ASSERT_TRUE(fits.exited) << fits.Describe(OutcomeName);
    EXPECT_EQ(fits.code, kWritten);
    struct stat info {};
    ASSERT_EQ(::stat(dest.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Listing(out_), std::vector<std::string>{"keep.jpg"});
}

TEST_F(FullDisk, NewFileIsNotLeftHalfWritten) {
    const std::string dest = out_ + "/new.jpg";
    const ChildEnd end = RunInChild(
        [&] {
            TJPEGImage image;
            image.LoadJpegFile(grainy_);
            image.DecodeJpeg();
            std::vector<uint32_t> row(300);
            std::vector<uint32_t> words;
            for (int32_t r = 0; r < 300; ++r) {
                image.CopyRow32(r, row.data());
                words.insert(words.end(), row.begin(), row.end());
            }
            image.Assign(words.data(), 300, 300);
            image.SetCompressionQuality(100);
            try {
                image.EncodeJpegFile(dest);
            } catch (const std::exception& e) {
                return e.what() == std::string(kStreamWriteError) + "。File too large" ? 0 : 1;
            }
            return 2;
        },
        {0, limit_});
    ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
    EXPECT_EQ(end.code, 0);
    EXPECT_TRUE(Listing(out_).empty());

    // Without a limit, a new file gets the mode that the file-creation mask gives.
    const mode_t mask = ::umask(027);
    EXPECT_EQ(RunInChild([&] { return ConvertAndCheck(smooth_, dest, 30, 20, 80); }).code, kWritten);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(dest.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A destination that is no plain file (here a pipe, with a reader and without) is refused at
// once with the create failure: the stream never goes into it, the open never waits for a
// reader, and it is never replaced by a rename.
TEST_F(FullDisk, PipeDestinationIsRefusedAtOnce) {
    const std::string pipe = dir_.Path("pipe.jpg");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const bool withReader : {false, true}) {
        SCOPED_TRACE(withReader);
        const int reader = withReader ? ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        const ChildEnd end = RunInChild([&] {
            const std::vector<uint32_t> words(16 * 8, 0x336699);
            TJPEGImage image;
            image.Assign(words.data(), 16, 8);
            try {
                image.EncodeJpegFile(pipe);
            } catch (const JpegFailure& e) {
                return std::string(e.what()).rfind("ファイル \"" + pipe + "\" を作成できません。", 0) == 0 ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(end.code, 0) << end.Describe(OutcomeName);
        if (withReader) {
            uint8_t byte = 0;
            EXPECT_EQ(::read(reader, &byte, 1), 0);
            ::close(reader);
        }
        struct stat info {};
        ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
    }
}

TEST_F(FullDisk, BatchGivesTheSaveFailureAndGoesOn) {
    const std::string p2 = out_ + "/p2.jpg";
    WriteBytes(p2, old_);
    const ChildEnd end = RunProgram({KAVRINO_BATCH_EXE, "--out", out_, "--prefix", "p", "--size", "300x300",
                                     "--quality", "100", smooth_, grainy_, smooth_},
                                    {0, limit_}, dir_.Path("stdout.txt"), dir_.Path("stderr.txt"));
    ASSERT_TRUE(end.exited) << end.Describe(OutcomeName);
    EXPECT_EQ(end.code, 1);
    const std::vector<uint8_t> said = ReadBytes(dir_.Path("stdout.txt")),
                               complained = ReadBytes(dir_.Path("stderr.txt"));
    EXPECT_EQ(std::string(said.begin(), said.end()), out_ + "/p1.jpg\n" + out_ + "/p3.jpg\n");
    EXPECT_EQ(std::string(complained.begin(), complained.end()), p2 + ": cannot write: write error: File too large\n");
    EXPECT_EQ(ReadBytes(p2), old_);
    EXPECT_EQ(Listing(out_), (std::vector<std::string>{"p1.jpg", "p2.jpg", "p3.jpg"}));
}

// A small file system of the child's own (400 KiB, 4 inodes), filled up before kavrino-batch
// replaces p1.jpg in it. With no inode left no new file can be made beside p1.jpg, and the photo
// fails at once; with no space left the write fails. Either way p1.jpg keeps its bytes, the
// failure gives the system's reason, and nothing is added to the folder or left behind.
TEST_F(FullDisk, FullFileSystemKeepsTheOldFile) {
    const std::string small = dir_.Path("small"), p1 = small + "/p1.jpg";
    fs::create_directory(small);
    MakeBatchLogs();
    const std::string noRoom = "No space left on device";
    const struct {
        const char* name;
        bool noInode, noSpace;
        std::string reason;
    } cases[] = {
        {"no inode", true, false, noRoom},
        {"no space", false, true, "write error: " + noRoom},
        {"neither", true, true, noRoom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildEnd end = RunInChild([&] {
            if (!TakeOwnMounts() || !MountSmallFileSystem(small, 400 * 1024, 4)) return kChildNotPermitted;
            WriteBytes(p1, old_);
            if (c.noSpace) FillUp(small, "space", 1 << 20);
            if (c.noInode) FillUp(small, "inode", 0);
            WriteText(dir_.Path("before.txt"), ListingText(small));
            const ChildEnd run = Batch(small, {smooth_});
            // What the test cannot see once this child's mounts are gone.
            WriteText(dir_.Path("after.txt"), ListingText(small));
            WriteBytes(dir_.Path("p1-after.jpg"), ReadBytes(p1));
            return run.exited ? run.code : 100 + run.signal;
        });
        if (end.code == kChildNotPermitted) GTEST_SKIP() << "a file system of the test's own needs root";
        EXPECT_EQ(end.code, 1) << end.Describe();
        EXPECT_EQ(ReadText(dir_.Path("out.txt")), "");
        EXPECT_EQ(ReadText(dir_.Path("err.txt")), p1 + ": cannot write: " + c.reason + "\n");
        EXPECT_EQ(ReadBytes(dir_.Path("p1-after.jpg")), old_);
        EXPECT_EQ(ReadText(dir_.Path("after.txt")), ReadText(dir_.Path("before.txt")));
        EXPECT_NE(ReadText(dir_.Path("after.txt")).find(c.noInode ? "inode0" : "space0"), std::string::npos);
    }
}

// A folder that takes no new file, holding a photo the user may write (a 0666 file in a 0555
// folder; as root the conversion is another user's, whom the modes concern): no new file can be
// made beside the photo, so its save fails at once with the system's reason and it keeps its
// bytes, also when it is the conversion's own source. (kavrino-batch refuses such an --out
// folder before it starts; the window, and a folder closed during a run, meet it here.)
TEST_F(FullDisk, FolderTakingNoNewFileKeepsTheOldFile) {
    ASSERT_EQ(::chmod(dir_.Dir().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(smooth_.c_str(), 0644), 0);
    const std::string closed = dir_.Path("closed"), p1 = closed + "/p1.jpg";
    fs::create_directory(closed);
    for (const bool ownSource : {false, true}) {
        SCOPED_TRACE(ownSource ? "its own source" : "another source");
        WriteBytes(p1, old_);
        ASSERT_EQ(::chmod(p1.c_str(), 0666), 0);
        ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
        const ChildEnd end = RunInChild([&] {
            if (::geteuid() == 0 && !BecomeOtherUser()) return kChildNotPermitted;
            const ConvertResult r = ConvertJpegFile(ownSource ? p1 : smooth_, p1, 30, 20, 80);
            return r.status == ConvertStatus::DestinationUnwritable &&
                           r.detail == "ファイル \"" + p1 + "\" を作成できません。Permission denied"
                       ? 0
                       : 1;
        });
        ASSERT_NE(end.code, kChildNotPermitted);
        EXPECT_EQ(end.code, 0) << end.Describe();
        EXPECT_EQ(ReadBytes(p1), old_);
        EXPECT_EQ(Listing(closed), std::vector<std::string>{"p1.jpg"});
        ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
    }
}

// Where the file system makes files without a name (O_TMPFILE), an output has none until it is
// whole: a program killed mid-write (SIGKILL, which no handler sees) leaves nothing beside the
// old file, or nothing at all. The child stops in the middle of its write: the file-size limit
// raises SIGXFSZ there, whose handler tells the test and waits to be killed.
TEST_F(FullDisk, KilledMidWriteLeavesNoTemporaryFile) {
    const int probe = ::open(out_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0) GTEST_SKIP() << "the test's file system makes no file without a name: " << std::strerror(errno);
    ::close(probe);
    const std::string dest = out_ + "/p1.jpg";
    const uint64_t limit = 256 * 1024;
    for (const bool replacing : {true, false}) {
        SCOPED_TRACE(replacing ? "replacing" : "new name");
        fs::remove(dest);
        if (replacing) WriteBytes(dest, old_);
        const std::vector<std::string> before = Listing(out_);
        int told[2];
        ASSERT_EQ(::pipe(told), 0);
        const pid_t pid = StartInChild(
            [&] {
                ::close(told[0]);
                stoppedWriter = told[1];
                struct sigaction action {};
                action.sa_handler = StayMidWrite;
                ::sigaction(SIGXFSZ, &action, nullptr);
                TJPEGImage image;
                image.TakeEncoded(std::vector<uint8_t>(4 * limit, 0xA5));
                image.WriteJpegFile(dest);
                return 1;  // the write was meant to stop half-way
            },
            {0, limit});
        ::close(told[1]);
        char byte = 0;
        const bool stopped = ::read(told[0], &byte, 1) == 1;
        ::close(told[0]);
        const std::vector<std::string> during = Listing(out_);
        const OpenOutput open = stopped ? OutputOpenIn(pid, out_) : OpenOutput{};
        ::kill(pid, SIGKILL);
        const ChildEnd end = WaitForChild(pid);
        ASSERT_TRUE(stopped) << end.Describe();
        EXPECT_EQ(end.signal, SIGKILL);

        // The child was mid-write, into a file that has no name in the folder.
        EXPECT_EQ(open.size, static_cast<int64_t>(limit)) << open.target;
        EXPECT_NE(open.target.find(" (deleted)"), std::string::npos) << open.target;
        EXPECT_EQ(during, before);
        EXPECT_EQ(Listing(out_), before);
        if (replacing) {
            EXPECT_EQ(ReadBytes(dest), old_);
        }
    }
}

// Without /proc (a bare chroot) a file without a name could not be named, so outputs are
// written under a temporary name instead, which the same failures remove again: a write that
// fails leaves the old file whole and nothing beside it, one that fits replaces it with its
// mode, and an interrupted kavrino-batch removes the temporary file it was writing.
TEST_F(FullDisk, WithoutProcATemporaryNameDoesTheSame) {
    const std::string dest = out_ + "/keep.jpg";
    WriteBytes(dest, old_);
    ::chmod(dest.c_str(), 0640);
    // The temporary names made in the folder while a child runs, as inotify saw them.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, out_.c_str(), IN_CREATE), 0);
    const auto temporaryNamesMade = [&] {
        int made = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (ssize_t pos = 0; pos < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + pos);
                made += event->len > 0 && std::string(event->name).rfind(PendingFiles::kTemporaryPrefix, 0) == 0;
                pos += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return made;
    };

    const ChildEnd failed = Convert(grainy_, dest, true);
    if (failed.code == kChildNotPermitted) GTEST_SKIP() << "hiding /proc needs root";
    EXPECT_EQ(failed.code, kSaveFailed) << failed.Describe(OutcomeName);
    EXPECT_EQ(temporaryNamesMade(), 1);
    EXPECT_EQ(ReadBytes(dest), old_);
    EXPECT_EQ(Listing(out_), std::vector<std::string>{"keep.jpg"});

    const ChildEnd fits = Convert(smooth_, dest, true);
    EXPECT_EQ(fits.code, kWritten) << fits.Describe(OutcomeName);
    EXPECT_EQ(temporaryNamesMade(), 1);
    struct stat info {};
    ASSERT_EQ(::stat(dest.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(Listing(out_), std::vector<std::string>{"keep.jpg"});
    ::close(watch);

    const InterruptedRunPhotos photos(dir_.Dir());
    const std::string folder = photos.OutputFolder(SIGTERM);
    std::vector<std::string> argv = {KAVRINO_BATCH_EXE, "--out",     folder,         "--size",
                                     photos.kSize,      "--quality", photos.kQuality};
    argv.insert(argv.end(), photos.sources.begin(), photos.sources.end());
    const ChildEnd interrupted = RunInChild([&] {
        if (!TakeOwnMounts() || !HideProc()) return kChildNotPermitted;
        const ChildEnd run =
            InterruptWhileWriting(argv, {}, folder, "2.jpg", SIGTERM, dir_.Path("out.txt"), dir_.Path("err.txt"));
        return run.exited ? run.code : 100 + run.signal;
    });
    EXPECT_EQ(interrupted.code, 128 + SIGTERM) << interrupted.Describe();
    EXPECT_EQ(photos.WhatIsWrong(folder), "");
}

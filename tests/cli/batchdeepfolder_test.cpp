// kavrino-batch run from a working folder deeper than PATH_MAX, where realpath() fails for every
// relative path: two photos whose outputs take one name are still told apart, and the second
// fails as the output of the first instead of replacing it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_support.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// Levels of one long name each: together far more than PATH_MAX, whatever the temporary folder.
const std::string kLevel(200, 'd');
constexpr int kLevels = 24;

// The deep folder, opened level by level from `top` (no path to it fits in one system call);
// -1 when a level is missing and `make` is false.
int OpenDeep(const std::string& top, bool make) {
    int fd = ::open(top.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    for (int level = 0; level < kLevels && fd >= 0; ++level) {
        if (make) ::mkdirat(fd, kLevel.c_str(), 0755);
        const int next = ::openat(fd, kLevel.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

bool WriteAt(int folder, const std::string& name, const std::vector<uint8_t>& bytes) {
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && whole;
}

std::vector<uint8_t> ReadAt(int folder, const std::string& name) {
    std::vector<uint8_t> bytes;
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    uint8_t block[4096];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
        bytes.insert(bytes.end(), block, block + n);
    ::close(fd);
    return bytes;
}

// Removes `name` in `folder` with all it holds, by descriptors: TempDir's removal goes by paths,
// which are too long down here.
void RemoveTree(int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        std::vector<std::string> names;
        if (DIR* d = ::fdopendir(::dup(fd))) {
            while (const dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            ::closedir(d);
        }
        for (const std::string& n : names)
            if (::unlinkat(fd, n.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM)) RemoveTree(fd, n);
        ::close(fd);
    }
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

// A folder of its own whose deep folder goes with it.
class DeepFolder {
public:
    ~DeepFolder() {
        const int fd = ::open(top_.Dir().c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        RemoveTree(fd, kLevel);
        ::close(fd);
    }
    const TempDir& Top() const { return top_; }

private:
    TempDir top_;
};

}  // namespace

// a/x.jpg and b/x.jpg, relative to the deep folder, with --out out --name '{stem}': out/x.jpg is
// the first photo's output, the second fails naming a/x.jpg, and the run ends with 1.
TEST(KavrinoBatchDeepFolder, TwoPhotosWithOneOutputAreToldApart) {
    DeepFolder deep;
    const TempDir& scratch = deep.Top();
    ASSERT_GT(scratch.Dir().size() + kLevels * (kLevel.size() + 1), std::size_t{PATH_MAX});
    const std::vector<uint8_t> first = ReadBytes(Cjpeg(scratch, "first.jpg", TestPicture(40, 30, 1), "-quality 90"));
    const std::vector<uint8_t> second = ReadBytes(Cjpeg(scratch, "second.jpg", TestPicture(30, 40, 2), "-quality 90"));
    fs::create_directories(scratch.Path("alone"));
    ASSERT_EQ(RunBatch(scratch, "--out " + ShellQuote(scratch.Path("alone")) + " --size 24x16 " +
                                    ShellQuote(scratch.Path("first.jpg")))
                  .exit,
              0);

    // The deep folder and its photos are made in a child, by descriptors alone.
    const ChildEnd made = RunInChild([&] {
        const int fd = OpenDeep(scratch.Dir(), true);
        if (fd < 0) return 1;
        for (const char* folder : {"a", "b", "out"})
            if (::mkdirat(fd, folder, 0755) != 0) return 2;
        return WriteAt(fd, "a/x.jpg", first) && WriteAt(fd, "b/x.jpg", second) ? 0 : 3;
    });
    ASSERT_EQ(made.code, 0) << made.Describe();

    // The run in a child that goes down one level at a time and starts kavrino-batch there.
    const std::string outFile = scratch.Path("stdout.txt"), errFile = scratch.Path("stderr.txt");
    constexpr int kNotDeepEnough = 78;
    const ChildEnd end = RunInChild([&] {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::chdir(scratch.Dir().c_str()) != 0) return 126;
        for (int level = 0; level < kLevels; ++level)
            if (::chdir(kLevel.c_str()) != 0) return 126;
        if (char* resolved = ::realpath("a/x.jpg", nullptr)) {
            ::free(resolved);
            return kNotDeepEnough;
        }
        ::dup2(out, 1);
        ::dup2(err, 2);
        return ExecProgram(
            {KAVRINO_BATCH_EXE, "--out", "out", "--name", "{stem}", "--size", "24x16", "a/x.jpg", "b/x.jpg"});
    });
    ASSERT_NE(end.code, kNotDeepEnough) << "realpath() works in the deep folder, so this tests nothing";
    const std::string stdoutText = ReadText(outFile), stderrText = ReadText(errFile);

    EXPECT_EQ(end.code, 1) << end.Describe() << "\n" << stderrText;
    EXPECT_EQ(stdoutText, "out/x.jpg\n");
    const std::vector<std::string> errLines = Lines(stderrText);
    ASSERT_EQ(errLines.size(), 1u) << stderrText;
    EXPECT_EQ(errLines[0].rfind("out/x.jpg: ", 0), 0u) << errLines[0];
    EXPECT_NE(errLines[0].find("the output of a/x.jpg"), std::string::npos) << errLines[0];

    const int fd = OpenDeep(scratch.Dir(), false);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadAt(fd, "out/x.jpg"), ReadBytes(scratch.Path("alone/1.jpg")));
    EXPECT_EQ(ReadAt(fd, "b/x.jpg"), second);
    ::close(fd);
}

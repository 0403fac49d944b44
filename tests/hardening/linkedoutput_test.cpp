// What an output replaces. A symbolic link at the output's name is replaced itself and its target
// is never written, wherever the link points and whether or not a new file can be made beside
// it. The new file has the mode that the file-creation mask gives, unless it replaces the
// writer's own regular file, whose permission bits it keeps: never set-user-ID, set-group-ID or
// sticky, and the group's only together with the group. Each case runs with new files made
// without a name (O_TMPFILE) and, as root, again without /proc, where they are made under a
// temporary name. Cases that need another user or group run as root only.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "convert/convertfile.h"
#include "convertcheck.h"
#include "jpeg/convertmessages.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// How the case's new file is made: without a name, or (without /proc) under a temporary one.
enum class Making { Nameless, Named };
const Making kMakings[] = {Making::Nameless, Making::Named};
const char* NameOf(Making making) { return making == Making::Nameless ? "nameless" : "named, without /proc"; }

bool AsRoot() { return ::geteuid() == 0; }

// Runs body in a child with the file-creation mask 022, without /proc for Making::Named, and
// as kOtherUser when asked; kChildNotPermitted when the child may not.
ChildEnd RunAs(Making making, bool otherUser, const std::function<int()>& body) {
    return RunInChild([&] {
        if (making == Making::Named && !(TakeOwnMounts() && HideProc())) return kChildNotPermitted;
        if (otherUser && !BecomeOtherUser()) return kChildNotPermitted;
        ::umask(022);
        return body();
    });
}

struct stat LinkStatus(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) info.st_mode = 0;
    return info;
}

class LinkedOutput : public ::testing::Test {
protected:
    void SetUp() override {
        // Another user running a case reaches the source and the case's folders.
        ASSERT_EQ(::chmod(dir_.Dir().c_str(), 0755), 0);
        MakeJpeg(source_, 40, 30);
        ASSERT_EQ(::chmod(source_.c_str(), 0644), 0);
    }

    // A new folder in the test's folder, owned by kOtherUser when `other` (as root).
    std::string Folder(const std::string& name, bool other = false) {
        const std::string folder = dir_.Path(name);
        EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
        if (other) {
            EXPECT_EQ(::chown(folder.c_str(), kOtherUser, kOtherGroup), 0);
        }
        return folder;
    }

    TempDir dir_;
    const std::string source_ = dir_.Path("source.jpg");
    const std::vector<uint8_t> old_ = {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's'};
};

}  // namespace

// A link at the output's name, to a file of the writer's (of mode 0644, or 06777) or to nothing,
// in a folder the writer may add to: the output replaces the link with a regular file of mode
// 0644 (the mask's), and the link's target keeps its bytes and its mode.
TEST_F(LinkedOutput, LinkIsReplacedAndItsTargetKept) {
    const struct {
        const char* name;
        mode_t targetMode;  // 0: the link points to nothing
    } cases[] = {{"to a 0644 file", 0644}, {"to a 06777 file", 06777}, {"to nothing", 0}};
    int k = 0;
    for (const Making making : kMakings)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(NameOf(making)) + ", " + c.name);
            const std::string folder = Folder("links" + std::to_string(++k)), link = folder + "/p1.jpg";
            const std::string target = dir_.Path("mine" + std::to_string(k) + ".jpg");
            if (c.targetMode != 0) {
                WriteBytes(target, old_);
                ASSERT_EQ(::chmod(target.c_str(), c.targetMode), 0);
            }
            ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

            const ChildEnd end = RunAs(making, false, [&] { return ConvertAndCheck(source_, link, 30, 20, 80); });
            if (end.code == kChildNotPermitted) continue;  // hiding /proc needs root
            EXPECT_EQ(end.code, kWritten) << end.Describe(OutcomeName);
            const struct stat output = LinkStatus(link);
            EXPECT_TRUE(S_ISREG(output.st_mode));
            EXPECT_EQ(output.st_mode & 07777, 0644u);
            EXPECT_EQ(Listing(folder), std::vector<std::string>{"p1.jpg"});
            if (c.targetMode != 0) {
                EXPECT_EQ(ReadBytes(target), old_);
                EXPECT_EQ(LinkStatus(target).st_mode & 07777, c.targetMode);
            } else {
                EXPECT_FALSE(FileExists(target));
            }
        }
}

// A link planted at the output's name, in a folder the writer may not add to (another user's;
// here a 0555 folder, and as root the conversion is kOtherUser's), pointing at a file of the
// writer's elsewhere: the save fails with the system's reason, and neither the link nor the file
// it points to changes. (kavrino-batch refuses such an --out folder before it starts; the
// window, and a folder closed during a run, meet it here.)
TEST_F(LinkedOutput, LinkInAFolderTakingNoNewFileIsNotFollowed) {
    int k = 0;
    for (const Making making : kMakings) {
        SCOPED_TRACE(NameOf(making));
        const std::string mine = Folder("mine" + std::to_string(++k), AsRoot()), target = mine + "/photo.jpg";
        WriteBytes(target, old_);
        if (AsRoot()) {
            ASSERT_EQ(::chown(target.c_str(), kOtherUser, kOtherGroup), 0);
        }
        const std::string theirs = Folder("theirs" + std::to_string(k)), link = theirs + "/p1.jpg";
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(::chmod(theirs.c_str(), 0555), 0);

        const ChildEnd end = RunAs(making, AsRoot(), [&] {
            const ConvertResult r = ConvertJpegFile(source_, link, 30, 20, 80);
            return r.status == ConvertStatus::DestinationUnwritable &&
                           r.detail == std::string(kFilePrefix) + link + kCannotCreateSuffix + "Permission denied"
                       ? 0
                       : 1;
        });
        if (end.code == kChildNotPermitted) continue;  // hiding /proc needs root
        EXPECT_EQ(end.code, 0) << end.Describe();
        EXPECT_EQ(ReadBytes(target), old_);
        EXPECT_TRUE(S_ISLNK(LinkStatus(link).st_mode));
        EXPECT_EQ(fs::read_symlink(link).string(), target);
        EXPECT_EQ(Listing(theirs), std::vector<std::string>{"p1.jpg"});
    }
}

// The new file's permissions, by what it replaces: nothing, the writer's own file (whose
// permission bits it keeps, less set-user-ID and the like), another user's file (the mask's
// mode), the writer's file of another group (which it keeps with the group's bits where the
// writer may give it that group, and otherwise without them), and the writer's read-only file,
// which is refused and keeps its bytes.
TEST_F(LinkedOutput, PermissionsCarryOverOnlyFromTheWritersOwnFile) {
    enum class Owner { Nobody, Writer, Someone };  // Nobody: the name is free
    const struct {
        const char* name;
        Owner owner;
        mode_t mode;
        bool otherUserWrites;        // the writer is kOtherUser (as root), else the test's user
        std::optional<gid_t> group;  // the replaced file's group, when not the owner's own
        int outcome;                 // kWritten or kSaveFailed
        mode_t expectedMode;         // the written file's, or the refused file's own
        std::optional<gid_t> expectedGroup;
        bool rootOnly;
    } cases[] = {
        {"a new name", Owner::Nobody, 0, false, {}, kWritten, 0644, {}, false},
        {"the writer's own 0640", Owner::Writer, 0640, false, {}, kWritten, 0640, {}, false},
        {"the writer's own 04755", Owner::Writer, 04755, false, {}, kWritten, 0755, {}, false},
        {"the writer's own 03777", Owner::Writer, 03777, false, {}, kWritten, 0777, {}, false},
        {"another user's 0640", Owner::Someone, 0640, false, {}, kWritten, 0644, {}, true},
        {"the writer's own 0640 of a group it may give", Owner::Writer, 0640, false, kOtherGroup, kWritten, 0640,
         kOtherGroup, true},
        {"the writer's own 0660 of a group it may not give", Owner::Writer, 0660, true, 0, kWritten, 0600, kOtherGroup,
         true},
        {"the writer's own read-only 0444", Owner::Writer, 0444, true, {}, kSaveFailed, 0444, {}, false},
    };
    int k = 0;
    for (const Making making : kMakings)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(NameOf(making)) + ", " + c.name);
            if (c.rootOnly && !AsRoot()) continue;
            const bool otherWrites = c.otherUserWrites && AsRoot();
            const std::string folder = Folder("modes" + std::to_string(++k), otherWrites), dest = folder + "/p1.jpg";
            if (c.owner != Owner::Nobody) {
                WriteBytes(dest, old_);
                const uid_t owner = c.owner == Owner::Someone || otherWrites ? kOtherUser : ::geteuid();
                const gid_t group = c.group ? *c.group : owner == kOtherUser ? kOtherGroup : ::getegid();
                if (AsRoot()) {
                    ASSERT_EQ(::chown(dest.c_str(), owner, group), 0);
                }
                ASSERT_EQ(::chmod(dest.c_str(), c.mode), 0);  // after chown, which clears set-user-ID
            }

            const ChildEnd end = RunAs(making, otherWrites, [&] { return ConvertAndCheck(source_, dest, 30, 20, 80); });
            if (end.code == kChildNotPermitted) continue;  // hiding /proc needs root
            EXPECT_EQ(end.code, c.outcome) << end.Describe(OutcomeName);
            struct stat info {};
            ASSERT_EQ(::stat(dest.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, c.expectedMode);
            if (c.expectedGroup) {
                EXPECT_EQ(info.st_gid, *c.expectedGroup);
            }
            if (c.outcome == kSaveFailed) {
                EXPECT_EQ(ReadBytes(dest), old_);
            }
            EXPECT_EQ(Listing(folder), std::vector<std::string>{"p1.jpg"});
        }
}

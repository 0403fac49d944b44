#include "tests/support/exfatmount.h"

#include <cstdlib>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/processes.h"
#include "tests/support/testfiles.h"

namespace {

// The full path of a program in PATH or in the administrator's folders, which a user's PATH may
// lack (mkfs.exfat, losetup and mount.exfat-fuse live in /usr/sbin); empty when none is there.
std::string Tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(std::string(path != nullptr ? path : "") + ":/usr/local/sbin:/usr/sbin:/sbin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

ExfatMount::ExfatMount() {
    if (::geteuid() != 0) {
        missing_ =
            "attaching a loop device and mounting need root, and this runs as user " + std::to_string(::geteuid());
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        missing_ = "/dev/fuse is missing or closed: FUSE is not available";
        return;
    }
    const struct {
        const char* name;
        const char* package;
    } tools[] = {{"truncate", "coreutils"},
                 {"mkfs.exfat", "exfatprogs"},
                 {"losetup", "mount"},
                 {"mount.exfat-fuse", "exfat-fuse"},
                 {"umount", "mount"}};
    for (const auto& t : tools) {
        if (Tool(t.name).empty()) {
            missing_ = std::string(t.name) + " is not installed (Debian package " + t.package + ")";
            return;
        }
    }
    if (::mkdir(mountPoint_.c_str(), 0755) != 0) {
        missing_ = "cannot make the mount point " + mountPoint_;
        return;
    }
    if (!Run("truncate", {Tool("truncate"), "-s", "64M", image_})) return;
    if (!Run("mkfs.exfat", {Tool("mkfs.exfat"), image_})) return;
    std::string device;
    if (!Run("losetup -f --show (no free loop device?)", {Tool("losetup"), "-f", "--show", image_}, &device)) return;
    loopDevice_ = Trimmed(device);
    if (loopDevice_.empty()) {
        missing_ = "losetup -f --show named no loop device";
        return;
    }
    Mount();
}

ExfatMount::~ExfatMount() {
    // Still busy (a test's child holding a file open): detached now, gone once let go.
    if (mounted_ && !Unmount()) Run("umount -l", {Tool("umount"), "-l", mountPoint_});
    // A device still held by the driver's server as it ends is detached when it lets go.
    if (!loopDevice_.empty()) Run("losetup -d", {Tool("losetup"), "-d", loopDevice_});
}

bool ExfatMount::Remount() { return Unmount() && Mount(); }

bool ExfatMount::Mount() {
    // The driver's process stays behind as the file system's server; the command returns once
    // the folder is mounted.
    mounted_ = Run("mount.exfat-fuse", {Tool("mount.exfat-fuse"), loopDevice_, mountPoint_});
    return mounted_;
}

bool ExfatMount::Unmount() {
    const std::string fusermount = Tool("fusermount");
    if ((!fusermount.empty() && Run("fusermount -u", {fusermount, "-u", mountPoint_})) ||
        Run("umount", {Tool("umount"), mountPoint_}))
        mounted_ = false;
    return !mounted_;
}

bool ExfatMount::Run(const std::string& what, const std::vector<std::string>& argv, std::string* out) {
    const std::string outFile = scratch_.Path("tool.out"), errFile = scratch_.Path("tool.err");
    const ChildEnd end = RunProgram(argv, {}, outFile, errFile);
    if (out != nullptr) *out = ReadText(outFile);
    const std::string said = Trimmed(ReadText(errFile));
    ::unlink(outFile.c_str());
    ::unlink(errFile.c_str());
    if (end.exited && end.code == 0) return true;
    if (missing_.empty()) missing_ = what + " failed (" + end.Describe() + ")" + (said.empty() ? "" : ": " + said);
    return false;
}

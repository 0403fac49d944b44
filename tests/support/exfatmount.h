#pragma once
// A fresh exFAT file system mounted through FUSE for one test: a folder whose names compare
// without letter case, where link() and O_TMPFILE fail and each spelling of a name has an inode
// number of its own, as on a memory card or a stick mounted by exfat-fuse. Only root may attach
// the loop device and mount it; on a machine that cannot, Missing() says what it lacks, for the
// test to skip.

#include <string>
#include <vector>

#include "tests/support/tempdir.h"

class ExfatMount {
public:
    // Makes a 64 MiB image (truncate, mkfs.exfat), attaches it (losetup -f --show: the FUSE
    // driver refuses a plain file as root) and mounts it (mount.exfat-fuse). Never throws.
    ExfatMount();
    // Unmounts and detaches whatever was set up, on every path, before the image goes.
    ~ExfatMount();
    ExfatMount(const ExfatMount&) = delete;
    ExfatMount& operator=(const ExfatMount&) = delete;

    // Unmounts and mounts the device again, so that what follows reads what the file system
    // holds: the kernel keeps a name it has looked up for a while, and reads through it what
    // that name held then, even after another spelling replaced the file. False, with Missing()
    // saying why, when either step fails.
    bool Remount();

    // Empty once mounted; otherwise what is missing or what failed, in a sentence.
    const std::string& Missing() const { return missing_; }
    // The mounted folder, and `name` inside it.
    const std::string& Dir() const { return mountPoint_; }
    std::string Path(const std::string& name) const { return mountPoint_ + "/" + name; }

private:
    bool Mount();
    bool Unmount();
    // Runs a program found by Tool; false, with missing_ set, when it fails; `out` gets its
    // standard output.
    bool Run(const std::string& what, const std::vector<std::string>& argv, std::string* out = nullptr);

    TempDir scratch_;  // the image and the mount point; declared first, so it goes last
    std::string image_ = scratch_.Path("exfat.img");
    std::string mountPoint_ = scratch_.Path("mnt");
    std::string loopDevice_;
    std::string missing_;
    bool mounted_ = false;
};

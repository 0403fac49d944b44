#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

// A folder that outputs are written into, opened once: every later step of a write (the new
// file, its name, the rename, the look at what is already there) is taken relative to this
// descriptor, never to the path again. So a folder renamed away, or replaced by a link to
// somewhere else while a run goes on, changes nothing: the run writes where it started.
class OpenFolder {
public:
    // Opens path, following a link the user named, as a folder; Fd() is -1 and Error() says
    // why when it is none or cannot be opened.
    static std::shared_ptr<const OpenFolder> Open(const std::string& path);

    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    int Fd() const { return fd_; }
    int Error() const { return error_; }
    // The path it was opened by, for messages.
    const std::string& Path() const { return path_; }
    // Whether the descriptor can list the folder's names; a folder the user may enter but not
    // read is only searched (O_PATH).
    bool Listable() const { return listable_; }
    dev_t Device() const { return device_; }
    ino_t Inode() const { return inode_; }

    // The folder part of path, ending in "/" ("./" for a bare name), and the name after it.
    static std::string FolderOf(const std::string& path);
    static std::string NameOf(const std::string& path);

private:
    explicit OpenFolder(std::string path);

    std::string path_;
    int fd_ = -1;
    int error_ = 0;
    bool listable_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

/*
 * Reads, writes and compares files for tests, byte for byte. FolderSnapshot turns a folder into a
 * map from relative path to content, and SnapshotChanges compares two such maps taken before and
 * after an action. ReadBytes throws for a file it cannot open, while ReadText gives an empty
 * string.
 */
#include "tests/support/testfiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::map<std::string, std::string> FolderSnapshot(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // Links are tested first because is_regular_file follows them; a link to "a.jpg" is stored
        // as "-> a.jpg". Directories and sockets get no entry, so a new empty folder does not show
        // up as a change.
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            files[name] = ReadText(entry.path().string());
    }
    return files;
}

std::vector<std::string> SnapshotChanges(const std::map<std::string, std::string>& before,
                                         const std::map<std::string, std::string>& after) {
    std::vector<std::string> changed;
    for (const auto& [path, bytes] : before) {
        const auto now = after.find(path);
        if (now == after.end() || now->second != bytes) changed.push_back(path);
    }
    // The loop above finds removed and altered paths, this one only added ones, so no path is
    // listed twice.
    for (const auto& entry : after)
        if (before.count(entry.first) == 0) changed.push_back(entry.first);
    std::sort(changed.begin(), changed.end());
    return changed;
}

std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

int BindUnixSocket(const std::string& path) {
    sockaddr_un address{};
    // Equal length is refused too, which leaves room for the terminating null: with the 108 bytes
    // of Linux, 107 is the longest path accepted.
    if (path.size() >= sizeof address.sun_path) return -1;
    address.sun_family = AF_UNIX;
    std::copy(path.begin(), path.end(), address.sun_path);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (sock < 0) return -1;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(sock);
        return -1;
    }
    // The caller must close the descriptor; the socket's file stays in the folder until it is
    // removed.
    return sock;
}

#include "cli/filelist.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "cli/localized.h"
#include "cli/terminalname.h"

namespace {

using localized::Format;

// The list as the messages name it, at the start of their sentences.
std::string Shown(const std::string& name) {
    return name == "-" ? std::string(_("the file list on standard input"))
                       : Format(_("the file list %s"), {TerminalName::InMessage(name)});
}

}  // namespace

std::string ReadFileList(const std::string& name, bool nullSeparated, std::vector<std::string>& paths) {
    if (name == "-") return ReadFileList(STDIN_FILENO, Shown(name), nullSeparated, paths);
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Format(_("cannot read %1$s: %2$s"), {Shown(name), std::strerror(errno)});
    std::string error = ReadFileList(fd, Shown(name), nullSeparated, paths);
    close(fd);
    return error;
}

std::string ReadFileList(int fd, const std::string& shownName, bool nullSeparated, std::vector<std::string>& paths) {
    const char end = nullSeparated ? '\0' : '\n';
    std::string pending;  // the path read so far, up to the end of the last block
    std::size_t number = 0;
    auto finish = [&](bool ended) -> std::string {
        ++number;
        if (pending.empty())
            return Format(
                nullSeparated ? _("%1$s has an empty path (path %2$s)") : _("%1$s has an empty path (line %2$s)"),
                {shownName, std::to_string(number)});
        // A list saved with CR LF line ends would name files that do not exist, each with a
        // carriage return at its end.
        if (ended && !nullSeparated && pending.back() == '\r')
            return Format(_("%1$s has CR LF line ends (line %2$s); its paths must end in a line feed alone "
                            "(tr -d '\\r' < LIST makes such a list)"),
                          {shownName, std::to_string(number)});
        paths.push_back(std::move(pending));
        pending.clear();
        return {};
    };
    static constexpr std::size_t kBlock = 1 << 16;
    char block[kBlock];
    for (;;) {
        const ssize_t n = read(fd, block, kBlock);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Format(_("cannot read %1$s: %2$s"), {shownName, std::strerror(errno)});
        if (n == 0) break;
        const char* p = block;
        const char* const stop = block + n;
        while (p < stop) {
            const char* e = static_cast<const char*>(std::memchr(p, end, static_cast<std::size_t>(stop - p)));
            const char* const pieceEnd = e != nullptr ? e : stop;
            // A NUL cannot be part of a path: open() would see only the bytes before it.
            if (!nullSeparated && std::memchr(p, '\0', static_cast<std::size_t>(pieceEnd - p)) != nullptr)
                return Format(_("%1$s has a NUL byte (line %2$s); a list that find -print0 wrote needs --null"),
                              {shownName, std::to_string(number + 1)});
            pending.append(p, pieceEnd);
            if (e == nullptr) break;
            if (std::string error = finish(true); !error.empty()) return error;
            p = e + 1;
        }
    }
    // A list of lines given with --null would be one enormous path.
    if (nullSeparated && number == 0 && pending.find('\n') != std::string::npos)
        return Format(_("%s has no NUL byte but line breaks: a list of one path per line is read without --null (-0)"),
                      {shownName});
    if (!pending.empty()) return finish(false);
    return {};
}

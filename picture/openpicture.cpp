#include "picture/openpicture.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jpeg/filekind.h"
#include "picture/heifsource.h"
#include "picture/jpegsource.h"
#include "picture/openedfile.h"
#include "picture/pngsource.h"
#include "picture/webpsource.h"

std::unique_ptr<PictureSource> OpenPicture(const std::string& path, const PictureRequest& request) {
    // Opened without waiting (a named pipe is refused below, not waited on); whatever cannot be
    // opened as a regular file here is left to the JPEG load, which words every such failure.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        struct stat info;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
        } else {
            auto file = std::make_unique<OpenedFile>(fd, static_cast<uint64_t>(info.st_size));
            uint8_t head[512];  // every magic number, and an ftyp box with its brands
            const std::size_t got = file->ReadAt(0, head, sizeof head);
            switch (SniffFileKind(head, got)) {
                case FileKind::Png:
                    return OpenPngPicture(std::move(file), request);
                case FileKind::WebP:
                    return OpenWebpPicture(std::move(file), request);
                case FileKind::Heif:
                    return OpenHeifPicture(std::move(file), FileKind::Heif, request);
                case FileKind::Avif:
                    return OpenHeifPicture(std::move(file), FileKind::Avif, request);
                default:
                    break;
            }
        }
    }
    return OpenJpegPicture(path, request);
}

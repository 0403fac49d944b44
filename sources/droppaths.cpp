#include "sources/droppaths.h"

#include <QByteArray>
#include <QMimeData>
#include <QUrl>
#include <optional>

namespace {

std::optional<std::string> LocalPathOf(const QUrl& url) {
    if (!url.isLocalFile()) return std::nullopt;
    // "localhost" is this machine; another host names a file elsewhere, which no local path
    // reaches: written as "//host/x.jpg" the way QUrl::toLocalFile writes it, Linux would open
    // "/host/x.jpg" instead.
    const QString host = url.host(QUrl::FullyEncoded);
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) return std::nullopt;
    // The encoded path keeps bytes that are not UTF-8 as %XX; decoding it gives them back.
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.isEmpty() || bytes.contains('\0')) return std::nullopt;
    return bytes.toStdString();
}

}  // namespace

std::vector<std::string> LocalPathsFromMime(const QMimeData& mime) {
    std::vector<std::string> paths;
    if (!mime.hasUrls()) return paths;
    for (const QUrl& url : mime.urls()) {
        if (auto path = LocalPathOf(url)) paths.push_back(std::move(*path));
    }
    return paths;
}

bool HasLocalPaths(const QMimeData& mime) {
    if (!mime.hasUrls()) return false;
    for (const QUrl& url : mime.urls()) {
        if (LocalPathOf(url)) return true;
    }
    return false;
}

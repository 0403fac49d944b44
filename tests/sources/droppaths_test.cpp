// Local paths of a drag payload: raw bytes, order kept, non-local items (another host's files too)
// passed over.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>
#include <string>
#include <vector>

#include "sources/droppaths.h"

namespace {

using Paths = std::vector<std::string>;

// Fills the caller's object and returns its address, so the call fits inside an expression. The
// URLs are given percent-encoded because that form can carry bytes that aren't valid UTF-8.
QMimeData* MimeOf(const QList<QByteArray>& encodedUrls, QMimeData& mime) {
    QList<QUrl> urls;
    for (const QByteArray& u : encodedUrls)
        urls.append(QUrl::fromEncoded(u));
    mime.setUrls(urls);
    return &mime;
}

// One table row: what labels a failure, urls holds the encoded input, and expected lists the
// decoded paths byte for byte, in input order with repeats kept.
struct PayloadCase {
    const char* what;
    QList<QByteArray> urls;
    Paths expected;
};

TEST(LocalPathsFromMime, TakesLocalFilesAsBytesInOrder) {
    const PayloadCase cases[] = {
        {"order kept",
         {"file:///tmp/c.jpg", "file:///tmp/a.jpg", "file:///tmp/b.JPG"},
         {"/tmp/c.jpg", "/tmp/a.jpg", "/tmp/b.JPG"}},
        {"UTF-8 name", {"file:///tmp/%E5%86%99%E7%9C%9F.jpg"}, {"/tmp/\xE5\x86\x99\xE7\x9C\x9F.jpg"}},
        {"Shift-JIS bytes survive", {"file:///tmp/%8E%CA%90%5E.jpg"}, {"/tmp/\x8E\xCA\x90\x5E.jpg"}},
        {"0xFF byte survives", {"file:///tmp/%FF.jpg"}, {"/tmp/\xFF.jpg"}},
        {"blank and percent", {"file:///tmp/a%20b%25.jpg"}, {"/tmp/a b%.jpg"}},
        {"non-local passed over", {"http://example.com/a.jpg", "file:///tmp/a.jpg", "ftp://h/b.jpg"}, {"/tmp/a.jpg"}},
        {"localhost is this machine", {"file://localhost/tmp/a.jpg"}, {"/tmp/a.jpg"}},
        {"localhost in any letter case", {"file://LocalHost/x.jpg", "file://LOCALHOST/y.jpg"}, {"/x.jpg", "/y.jpg"}},
        {"another host is no local file",
         {"file://fileserver/x.jpg", "file:///x.jpg", "file://server/share/a.jpg", "file://localhost.example/b.jpg",
          "file://127.0.0.1/c.jpg", "file://localhost/x.jpg"},
         {"/x.jpg", "/x.jpg"}},
        {"only remote files", {"file://fileserver/x.jpg"}, {}},
        {"a zero byte names no file", {"file:///tmp/a.jpg%00.png", "file:///tmp/b.jpg"}, {"/tmp/b.jpg"}},
        {"the same file twice", {"file:///tmp/a.jpg", "file:///tmp/a.jpg"}, {"/tmp/a.jpg", "/tmp/a.jpg"}},
        {"a long path arrives whole",
         {"file:///tmp/" + QByteArray(300, 'n') + ".jpg"},
         {"/tmp/" + std::string(300, 'n') + ".jpg"}},
    };
    for (const PayloadCase& c : cases) {
        // A new object for each row keeps URLs from carrying over. MimeOf fills it in the first
        // check, so the HasLocalPaths check has to come second.
        QMimeData mime;
        EXPECT_EQ(LocalPathsFromMime(*MimeOf(c.urls, mime)), c.expected) << c.what;
        EXPECT_EQ(HasLocalPaths(mime), !c.expected.empty()) << c.what;
    }
}

// Text that merely looks like a file URL doesn't count, as it isn't in the payload's URL list.
TEST(LocalPathsFromMime, PayloadWithoutUrlsGivesNothing) {
    QMimeData text;
    text.setText("file:///tmp/a.jpg");
    EXPECT_TRUE(LocalPathsFromMime(text).empty());
    EXPECT_FALSE(HasLocalPaths(text));

    // Here a URL list is present but has no local entry, so finding URLs alone isn't enough for
    // HasLocalPaths.
    QMimeData webOnly;
    webOnly.setUrls({QUrl("https://example.com/a.jpg")});
    EXPECT_TRUE(LocalPathsFromMime(webOnly).empty());
    EXPECT_FALSE(HasLocalPaths(webOnly));
}

}  // namespace

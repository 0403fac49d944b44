#pragma once
// Dropped items as the file system's paths.

#include <string>
#include <vector>

class QMimeData;

// The local file URLs of a drag payload, in the payload's order, each as the raw path bytes
// (percent-decoded from the URL, so names that are not valid UTF-8 arrive unchanged).
// Non-local URLs are passed over, file:// URLs naming a host other than localhost among them,
// and so is a URL whose path would hold a zero byte: no file can carry that name, and cutting it
// there would name another file.
std::vector<std::string> LocalPathsFromMime(const QMimeData& mime);

// True when the payload holds at least one item that LocalPathsFromMime would return.
bool HasLocalPaths(const QMimeData& mime);

#include "sources/jpegname.h"

namespace {

// Raises only the ASCII letters a to z; every other byte stays as it is.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool IsJpegName(const std::string& pathBytes) {
    const std::size_t n = pathBytes.size();
    if (n < 4) return false;
    return pathBytes[n - 4] == '.' && AsciiUpper(pathBytes[n - 3]) == 'J' && AsciiUpper(pathBytes[n - 2]) == 'P' &&
           AsciiUpper(pathBytes[n - 1]) == 'G';
}

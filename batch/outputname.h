#pragma once
// Output names: the folder, the prefix, the serial number in decimal and ".jpg", joined
// without any separator and without looking at or changing any part.

#include <cstdint>
#include <string>

// The part every output path of one run starts with: folder immediately followed by prefix.
std::string BasePath(const std::string& folder, const std::string& prefix);

// `basePath`, then `number` in decimal form (a "-" only when negative, no padding), then ".jpg".
std::string OutputPath(const std::string& basePath, std::int64_t number);

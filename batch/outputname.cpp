/*
 * Plain concatenation: folder "/a/", prefix "p" and number 7 give "/a/p7.jpg".
 */
#include "batch/outputname.h"

std::string BasePath(const std::string& folder, const std::string& prefix) { return folder + prefix; }

std::string OutputPath(const std::string& basePath, std::int64_t number) {
    return basePath + std::to_string(number) + ".jpg";
}

#pragma once

#include <string>
#include <string_view>

// A file name with its letter case folded, as file systems that ignore case compare names (FAT,
// exFAT, and others mounted so): UTF-8 decoded, each character lowered as the C.UTF-8 locale
// lowers it, and encoded again; bytes that are no UTF-8 stay as they are. Two names with the same
// folded form may be one file there.
std::string FoldedName(std::string_view name);

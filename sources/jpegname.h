#pragma once
// Which dropped items the source list takes: judged by the name's bytes alone.

#include <string>

// True when the last four bytes are "." followed by J, P, G, each in either ASCII case.
// No other character is folded, and files and folders are judged alike.
bool IsJpegName(const std::string& pathBytes);

#pragma once

#include <string>
#include <vector>

// Appends the paths of the list `name` to paths: one per line, or with nullSeparated each ended by
// a NUL byte; the last one may lack its end. "-" reads standard input. Paths are taken byte for byte.
// Returns empty, or a one-line error: the list cannot be read, a path is empty, a list of lines
// holds a NUL byte (most likely find -print0 output given without --null) or has CR LF line
// ends, or a list read with nullSeparated has no NUL byte but line breaks (a list of lines).
std::string ReadFileList(const std::string& name, bool nullSeparated, std::vector<std::string>& paths);

// The same from an open descriptor, which stays open; shownName is the list as the errors begin
// with it ("the file list on standard input").
std::string ReadFileList(int fd, const std::string& shownName, bool nullSeparated, std::vector<std::string>& paths);

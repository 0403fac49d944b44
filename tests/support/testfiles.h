#pragma once
// Whole files as bytes, for fixtures and for checking what was written.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Throws std::runtime_error when the file cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);
// Replaces the file's content; throws std::runtime_error when it cannot be written.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// The file's bytes as a string ("" when it cannot be read), for comparing program output.
std::string ReadText(const std::string& path);
// Replaces the file's content with the bytes of `text`.
void WriteText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);
// Every file of a folder tree by its path inside the folder, with its bytes; a symbolic link as
// "-> " and the text it holds, never followed.
std::map<std::string, std::string> FolderSnapshot(const std::string& folder);
// The paths that differ between two snapshots: added, removed, or with other bytes; for a
// failure message that names files rather than printing them.
std::vector<std::string> SnapshotChanges(const std::map<std::string, std::string>& before,
                                         const std::map<std::string, std::string>& after);
// Names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder);
// A Unix socket bound at path, a file that is no regular one and that no open() can read;
// returns its descriptor, which the caller closes, or -1 when it cannot be made.
int BindUnixSocket(const std::string& path);

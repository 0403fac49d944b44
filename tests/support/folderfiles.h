#pragma once
// Fixture files in a folder that a window test holds as QString (a QTemporaryDir): the
// folder's name is taken as the file system's bytes, the file's name is bytes already, so a
// name that is not UTF-8 reaches the disk unchanged. The files are made by the plain fixture
// makers of tests/support/jpegoracle.h and testfiles.h.

#include <QString>
#include <string>

// The path of `name` inside `folder`, as bytes.
std::string FileIn(const QString& folder, const std::string& name);
// A small gradient JPEG made by cjpeg; returns the path's bytes.
std::string MakeJpeg(const QString& folder, const std::string& name, int width, int height);
// A file of the given bytes; returns the path's bytes.
std::string MakeFile(const QString& folder, const std::string& name, const std::string& bytes);

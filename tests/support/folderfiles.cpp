/*
 * Joins a QString folder and a byte file name into one byte path: FileIn encodes just the folder,
 * and MakeJpeg and MakeFile build on it and return that path.
 */
#include "tests/support/folderfiles.h"

#include <QFile>

#include "tests/support/jpegoracle.h"
#include "tests/support/testfiles.h"

std::string FileIn(const QString& folder, const std::string& name) {
    return QFile::encodeName(folder).toStdString() + "/" + name;
}

std::string MakeJpeg(const QString& folder, const std::string& name, int width, int height) {
    return MakeJpeg(FileIn(folder, name), width, height);
}

std::string MakeFile(const QString& folder, const std::string& name, const std::string& bytes) {
    const std::string path = FileIn(folder, name);
    WriteText(path, bytes);
    return path;
}

#pragma once
// The output folder text made from the folder the browser confirmed.

#include <QString>

// `selectDir` followed by one "/", always: also when it already ends in one, so the root "/"
// gives "//".
QString FolderTextFor(const QString& selectDir);

/*
 * Appends one "/" to the given folder unconditionally, so an empty text gives "/".
 */
#include "batch/outputfolder.h"

QString FolderTextFor(const QString& selectDir) { return selectDir + QLatin1Char('/'); }

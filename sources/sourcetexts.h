#pragma once
// The source list's own user-facing texts.

#include <QString>

#include "jpeg/convertmessages.h"

// Shown by the size refresh when a listed file cannot be read; the path comes first. The
// suffix is the conversion's own (jpeg/convertmessages.h), so both failures read alike.
inline QString LoadFailedText(const QString& path) { return path + QString::fromUtf8(kLoadFailedSuffix); }

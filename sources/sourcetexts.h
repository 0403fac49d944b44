#pragma once
// The source list's own user-facing texts.

#include <QString>

// Shown by the size refresh when a listed file cannot be read; the path comes first.
inline QString LoadFailedText(const QString& path) { return path + QStringLiteral("の読み込みに失敗しました。"); }

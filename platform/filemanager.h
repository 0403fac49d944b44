#pragma once
// Starts the desktop's file manager, detached, with no argument.

#include <QString>
#include <QStringList>

// Returns 0 on success, otherwise the operating system's error number.
int StartFileManager();

// The command of a desktop entry's Exec line, split into program and arguments the way
// desktop entries quote them, without the field codes (%U, %f, ...) that would take files:
// the file manager is started with no file or folder of ours.
QStringList ExecLineCommand(const QString& exec);

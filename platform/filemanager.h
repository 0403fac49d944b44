#pragma once
// Starts the desktop's file manager, detached, with no argument.

// Returns 0 on success, otherwise the operating system's error number.
int StartFileManager();

#pragma once
// The recording Shell for window tests (see tests/platform/fakeshell.h). Each test executable
// of this folder also gets one TApplication and its own settings file path from
// application_support.cpp: tests must not make another QApplication.

#include "tests/platform/fakeshell.h"

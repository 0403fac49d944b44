#pragma once
// A program that writes its outputs into a folder, interrupted while it writes: kavrino-batch and
// the window's Create run are started, interrupted and checked the same way.

#include <string>
#include <vector>

#include "tests/support/processes.h"

// Starts the program as StartProgram does, watches `folder`, and sends `signal` as soon as a
// temporary output (jpeg/pendingfiles.h) is made there for the second time or, at the latest,
// once `secondOutput` (a name in the folder) is renamed into it; then waits for the program's
// end. A program that ends before that is not signalled.
ChildEnd InterruptWhileWriting(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                               const std::string& folder, const std::string& secondOutput, int signal,
                               const std::string& outFile, const std::string& errFile);

// What is wrong with `folder` after an interrupted run, or "" when nothing is: it holds exactly
// `outputs` (no temporary file), each either the bytes `old` or a whole JPEG of width x height
// that djpeg decodes without a warning.
std::string OldOrWholeOutputs(const std::string& folder, const std::vector<std::string>& outputs,
                              const std::string& old, int width, int height);

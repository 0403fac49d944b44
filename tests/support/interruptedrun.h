#pragma once
// A program that writes its outputs into a folder, interrupted while it writes: kavrino-batch and
// the window's Create run are given the same photos, interrupted the same way and checked alike.

#include <string>
#include <vector>

#include "tests/support/processes.h"

// Starts the program as StartProgram does, watches `folder`, and sends `signal` as soon as a
// temporary output (files/pendingfiles.h) is made there for the second time or, at the latest,
// once `secondOutput` (a name in the folder) is renamed into it; then waits for the program's
// end. A program that ends before that is not signalled.
ChildEnd InterruptWhileWriting(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                               const std::string& folder, const std::string& secondOutput, int signal,
                               const std::string& outFile, const std::string& errFile);

// Two photos large enough that a run of six takes a while (a baseline 1600x1200 and a
// progressive 1200x1600, made in dir/in), listed a, b, a, b, a, b, to be converted to
// kWidth x kHeight at quality 100 into outputs 1.jpg to 6.jpg that hold other bytes beforehand.
struct InterruptedRunPhotos {
    static constexpr int kWidth = 1500;
    static constexpr int kHeight = 1400;
    static constexpr const char* kSize = "1500x1400";  // kWidth x kHeight as the programs take it
    static constexpr const char* kQuality = "100";

    explicit InterruptedRunPhotos(const std::string& dir);

    // A new folder dir/out<signal> whose six outputs hold the old bytes.
    std::string OutputFolder(int signal) const;
    // What is wrong with such a folder after an interrupted run, or "" when nothing is: it holds
    // exactly the six outputs (no temporary file), each either its old bytes or a whole JPEG of
    // kWidth x kHeight that djpeg decodes without a warning, and the first one is new (it was
    // done before the signal).
    std::string WhatIsWrong(const std::string& folder) const;

    const std::string dir;
    std::vector<std::string> sources;
    std::vector<std::string> outputs;
    const std::string old = "old output, not a JPEG";
};

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What kavrino-batch was asked to do. Defaults are the window's designed values.
struct BatchOptions {
    std::string outDir;
    std::string prefix;
    int32_t start = 1;
    int32_t width = 800;
    int32_t height = 600;
    int32_t quality = 70;
    int32_t jobs = 0;  // photos converted at once; 0: as many as the process has processors
    std::vector<std::string> files;
    bool help = false;
};

struct BatchArgsResult {
    bool ok = false;
    BatchOptions options;
    std::string error;  // a one-line usage error when !ok
};

// Parses the arguments after the program name. --help wins over everything else.
BatchArgsResult ParseBatchArgs(const std::vector<std::string>& args);

// DIR, a "/" unless DIR ends in one, the prefix, (start + index) in decimal, ".jpg".
std::string BatchOutputPath(const BatchOptions& options, std::size_t index);

// The --help text.
std::string BatchUsage();

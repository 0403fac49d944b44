#pragma once
// What every fuzz target shares. Each <name>_target.cpp defines kFuzzTarget; CMake compiles that
// one source into the libFuzzer binary kavrino_<name>_fuzzer (fuzzmain.cpp) and into the gtest
// replay fuzz_<name>_replay_test (replay_test.cpp), so the committed inputs meet the very checks
// the fuzzer ran.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FuzzTarget {
    // Names the seeds (tests/fuzz/corpus/<name>), the former faults (tests/fuzz/regressions/<name>)
    // and the binaries.
    const char* name;
    // One input through the parser and the checks around it. A fault aborts the process (a
    // sanitizer's report, or FuzzFault saying what disagreed); otherwise the return value is the
    // index in `outcomes` of the path the input took.
    int (*run)(const uint8_t* data, std::size_t size);
    // The paths an input can take. Each seed's file name starts with one of them and a '-', and
    // the replay checks that the seed takes it and that every path has a seed.
    std::vector<std::string> outcomes;
};

extern const FuzzTarget kFuzzTarget;

// Reports a fault on stderr and aborts, so that libFuzzer keeps the input and gtest fails.
[[noreturn]] void FuzzFault(const std::string& what);

// The text in double quotes, with control bytes written as \xNN, for a fault's message.
std::string Printable(const std::string& text);

// A folder of this process for files the targets write, removed at exit. scripts/fuzz points
// TMPDIR at a memory file system, where the synced writes of the settings file cost nothing.
const std::string& FuzzScratchFolder();

// A small JPEG (a gradient in which neighbouring pixels differ), encoded as the program encodes,
// carrying iccProfile when it is not empty.
std::vector<uint8_t> SmallJpeg(int32_t width, int32_t height, bool progressive,
                               const std::vector<uint8_t>& iccProfile = {});

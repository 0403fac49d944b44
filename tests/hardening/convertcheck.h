#pragma once
// One conversion and what came of it, as the exit code of a child (tests/support/processes.h
// runs it under limits).

#include <cstdint>
#include <string>

enum ConvertOutcome : int {
    // Every failure below is checked to leave no new file at the destination.
    kWritten = 0,       // output written, and it parses with the target size
    kLoadFailed = 1,    // the load failure, with its text
    kSaveFailed = 2,    // the save failure, with its text
    kDecodeFailed = 3,  // a JpegFailure left the call, and nothing was written
    kOutOfMemory = 4,   // std::bad_alloc left the call, and nothing was written
    kOtherFailure = 5,  // anything else left the call (a thread that cannot be started)
    kBadResult = 6,     // a result that breaks a rule (see the .cpp)
};
const char* OutcomeName(int code);
int ConvertAndCheck(const std::string& source, const std::string& dest, int32_t width, int32_t height, uint8_t quality);

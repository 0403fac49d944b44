#pragma once

// Helpers for the hardening tests: temporary folders, small photo-like JPEGs made by cjpeg,
// and running a piece of work in a forked child under resource limits.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::vector<uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes);
std::string ShellQuote(const std::string& text);
// Names in a folder, sorted.
std::vector<std::string> Listing(const fs::path& folder);

// A photo-like picture (gradients and, with noise > 0, edges and grain of that amplitude)
// written by cjpeg with the given options; returns the JPEG's bytes.
std::vector<uint8_t> MakePhoto(const std::string& path, int width, int height, int seed, int noise,
                               const std::string& cjpegOptions, bool gray = false);

struct ChildLimits {
    uint64_t extraAddressSpace = 0;  // RLIMIT_AS above the current size; 0 leaves it unlimited
    uint64_t fileSize = 0;           // RLIMIT_FSIZE with SIGXFSZ ignored; 0 leaves it unlimited
};

// How a child ended: exited with code, or killed by signal (a crash, or the watchdog's
// SIGALRM after several minutes, which only a hang reaches).
struct ChildEnd {
    bool exited = false;
    int code = -1;
    int signal = 0;
    std::string Describe() const;
};

// Runs body in a forked child under the limits; its return value is the exit code. An
// exception that leaves body exits with 120.
ChildEnd RunInChild(const std::function<int()>& body, const ChildLimits& limits = {});

// Runs a program in a forked child under the limits, with stdout and stderr to files.
ChildEnd RunProgram(const std::vector<std::string>& argv, const ChildLimits& limits, const std::string& outFile,
                    const std::string& errFile);

// Address-space limits cannot be tested under AddressSanitizer: it reserves terabytes of
// shadow memory up front and aborts instead of throwing when an allocation fails.
bool UnderAddressSanitizer();

// One conversion and what came of it, as an exit code of a child.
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

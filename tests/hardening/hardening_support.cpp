/*
 * Builds test JPEGs from computed pixels through the external cjpeg tool, and runs conversions or
 * programs in forked children so that a crash, a hang or an exhausted limit ends the child and not
 * the test. Both ways of starting a child flush stdio, fork, apply the limits inside the child,
 * and let the parent turn the wait status into a ChildEnd. ConvertAndCheck is work for such a
 * child: it folds a conversion's result, exceptions and leftover output into one small integer
 * that can travel as an exit code, which OutcomeName turns back into words.
 */
#include "hardening_support.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "convert/convertfile.h"
#include "convert/jpegfailure.h"
#include "convert/jpegimage.h"

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kavrino-hard-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so pattern holds the real folder name only
    // after this call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    fs::remove_all(path_, ignored);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Inside single quotes the shell treats everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order; sorting lets callers compare against a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> MakePhoto(const std::string& path, int width, int height, int seed, int noise,
                               const std::string& cjpegOptions, bool gray) {
    const int channels = gray ? 1 : 3;
    std::string pnm =
        std::string(gray ? "P5" : "P6") + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // The generator starts from seed alone, so the same arguments give the same pixels on each
    // run.
    uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                state = state * 1664525u + 1013904223u;
                int v = (x * (60 + 50 * c) / std::max(1, width)) + (y * (200 - 40 * c) / std::max(1, height));
                // Raises one in three of the 9 by 7 pixel tiles by 70, in a diagonal pattern that
                // seed shifts sideways.
                if (noise > 0 && ((x + seed) / 9 + y / 7) % 3 == 0) v += 70;  // edges
                // The top byte picks the grain: with noise 10, a byte of 200 gives 200 % 21 - 10 =
                // 1, and the range is -10 to 10.
                if (noise > 0) v += static_cast<int>(state >> 24) % (2 * noise + 1) - noise;
                pnm += static_cast<char>(std::clamp(v, 0, 255));
            }
    const std::string source = path + (gray ? ".pgm" : ".ppm");
    {
        // The inner scope closes the stream, so the whole picture is on disk before cjpeg opens
        // it.
        std::ofstream out(source, std::ios::binary);
        out << pnm;
    }
    // The options stay unquoted so that the shell splits them into separate switches; the paths
    // are quoted.
    const std::string command = "cjpeg " + cjpegOptions + " -outfile " + ShellQuote(path) + " " + ShellQuote(source);
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cjpeg failed: " + command);
    fs::remove(source);
    return ReadAll(path);
}

std::string ChildEnd::Describe() const {
    if (exited) return "exit " + std::to_string(code) + " (" + OutcomeName(code) + ")";
    return std::string("killed by signal ") + std::to_string(signal) + (signal == SIGALRM ? " (hang)" : " (crash)");
}

namespace {

// In the child: limits, then the watchdog. Nothing here may allocate much.
void ApplyLimits(const ChildLimits& limits) {
    if (limits.extraAddressSpace > 0) {
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        // statm's first field is the current size in pages. With 5000 pages of 4096 bytes and 64
        // MiB extra, the limit is 20480000 + 67108864 = 87588864 bytes.
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                             static_cast<rlim_t>(limits.extraAddressSpace);
        const rlimit as{limit, limit};
        ::setrlimit(RLIMIT_AS, &as);
    }
    if (limits.fileSize > 0) {
        // An ignored signal stays ignored across execv, as a pending alarm stays set, so both also
        // hold for RunProgram's program.
        std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
        const rlimit fs{static_cast<rlim_t>(limits.fileSize), static_cast<rlim_t>(limits.fileSize)};
        ::setrlimit(RLIMIT_FSIZE, &fs);
    }
    ::alarm(300);
}

ChildEnd Wait(pid_t pid) {
    int status = 0;
    // Repeats the wait when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0) {}
    ChildEnd end;
    if (WIFEXITED(status)) {
        end.exited = true;
        end.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

}  // namespace

ChildEnd RunInChild(const std::function<int()>& body, const ChildLimits& limits) {
    // Empties the stdio buffers before the fork; otherwise the child would inherit pending text
    // and print it a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ApplyLimits(limits);
        int code = 120;
        try {
            code = body();
        } catch (...) {}
        // _exit skips stdio flushing, exit handlers and static destructors, which belong to the
        // parent's test run, so the child's own output is flushed by hand.
        std::fflush(nullptr);
        ::_exit(code);
    }
    return Wait(pid);
}

ChildEnd RunProgram(const std::vector<std::string>& argv, const ChildLimits& limits, const std::string& outFile,
                    const std::string& errFile) {
    // Built before the fork, so the child only passes on ready pointers. They point into argv's
    // strings, and the null entry ends the list for execv.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // execv does no PATH search, so argv[0] must be a path to the program. It returns only on
    // failure, and the child then exits with 127.
    if (pid == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // The limit applies to the program's own size from its start; statm is of this
        // process, about as large as the program that replaces it.
        ApplyLimits(limits);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return Wait(pid);
}

// The __has_feature test is nested because a preprocessor lacking that operator could not parse it
// on the same line as the defined check.
bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

const char* OutcomeName(int code) {
    switch (code) {
        case kWritten:
            return "written";
        case kLoadFailed:
            return "load failed";
        case kSaveFailed:
            return "save failed";
        case kDecodeFailed:
            return "decode failed";
        case kOutOfMemory:
            return "out of memory";
        case kOtherFailure:
            return "other failure";
        case kBadResult:
            return "bad result";
        default:
            return "?";
    }
}

int ConvertAndCheck(const std::string& source, const std::string& dest, int32_t width, int32_t height,
                    uint8_t quality) {
    // Taken before the conversion, so that a file already at dest is not mistaken for one that a
    // failed conversion left behind.
    const bool existed = fs::exists(dest);
    try {
        const ConvertResult r = ConvertJpegFile(source, dest, width, height, quality);
        switch (r.status) {
            case ConvertStatus::SourceUnreadable:
                // The failure carries its text, and nothing is written.
                return !r.detail.empty() && (existed || !fs::exists(dest)) ? kLoadFailed : kBadResult;
            case ConvertStatus::DestinationUnwritable:
                return !r.detail.empty() && (existed || !fs::exists(dest)) ? kSaveFailed : kBadResult;
            case ConvertStatus::Written:
                break;
        }
        // Success is not taken on trust: the output is loaded again and its size compared. If a
        // newly made file fails to load with a JpegFailure, the handler below finds it at dest and
        // returns kBadResult.
        TJPEGImage written;
        written.LoadJpegFile(dest);
        return written.Width() == width && written.Height() == height ? kWritten : kBadResult;
    } catch (const JpegFailure& e) {
        // A decode failure counts as proper only with a message and no new file at dest.
        return std::string(e.what()).empty() || (!existed && fs::exists(dest)) ? kBadResult : kDecodeFailed;
    } catch (const std::bad_alloc&) {
        return !existed && fs::exists(dest) ? kBadResult : kOutOfMemory;
    } catch (...) {
        return !existed && fs::exists(dest) ? kBadResult : kOtherFailure;
    }
}

#include "cli/batchargs.h"

#include <limits>

#include "cli/terminalname.h"

namespace {

// A whole decimal number with an optional sign, nothing else (no blanks, no hexadecimal form:
// unlike the window's ParseInt32 in platform/intconv.h), inside int32_t.
bool ParseDecimalInt32(const std::string& text, int32_t& value) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    if (pos == text.size()) return false;
    int64_t v = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > int64_t{1} << 32) return false;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// More photos in flight than this only costs memory: no machine has the processors for them.
constexpr int32_t kMaxJobs = 1024;

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The written paths are printed one per line for scripts, so no part of them may break a line.
bool HasLineBreak(const std::string& text) { return text.find_first_of("\n\r") != std::string::npos; }

BatchArgsResult Fail(std::string message) {
    BatchArgsResult r;
    r.error = std::move(message);
    return r;
}

}  // namespace

BatchArgsResult ParseBatchArgs(const std::vector<std::string>& args) {
    bool version = false;
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            BatchArgsResult r;
            r.ok = true;
            r.options.help = true;
            return r;
        }
        version = version || a == "--version";
    }
    if (version) {
        BatchArgsResult r;
        r.ok = true;
        r.options.version = true;
        return r;
    }

    BatchOptions o;
    bool haveOut = false;
    bool haveList = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--") {
            o.files.insert(o.files.end(), args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
            break;
        }
        if (arg == "-0") arg = "--null";
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            o.files.push_back(arg);
            continue;
        }
        std::string value;
        bool inlineValue = false;
        if (const std::size_t eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            inlineValue = true;
        }
        if (arg == "--null" || arg == "--progress" || arg == "--no-progress" || arg == "--auto-orient" ||
            arg == "--keep-icc" || arg == "--strict") {
            if (inlineValue) return Fail(arg + " takes no value");
            if (arg == "--null")
                o.nullSeparated = true;
            else if (arg == "--auto-orient")
                o.autoOrient = true;
            else if (arg == "--keep-icc")
                o.keepIcc = true;
            else if (arg == "--strict")
                o.strict = true;
            else
                o.progress = arg == "--progress" ? ProgressMode::On : ProgressMode::Off;
            continue;
        }
        if (arg != "--out" && arg != "--prefix" && arg != "--start" && arg != "--size" && arg != "--quality" &&
            arg != "--jobs" && arg != "--files-from")
            return Fail("unknown option " + TerminalName::Quoted(arg));
        if (!inlineValue) {
            if (i + 1 >= args.size()) return Fail(arg + " needs a value");
            value = args[++i];
        }
        if (arg == "--out") {
            if (value.empty()) return Fail("--out needs a folder");
            if (HasLineBreak(value))
                return Fail(
                    "--out must be a folder without a line break (each written path is printed as one "
                    "line), not " +
                    TerminalName::InMessage(value));
            o.outDir = value;
            haveOut = true;
        } else if (arg == "--prefix") {
            if (HasLineBreak(value))
                return Fail(
                    "--prefix must be text without a line break (each written path is printed as one "
                    "line), not " +
                    TerminalName::InMessage(value));
            o.prefix = value;
        } else if (arg == "--start") {
            if (!ParseDecimalInt32(value, o.start))
                return Fail("--start must be a whole number from -2147483648 to 2147483647, not " +
                            TerminalName::InMessage(value));
        } else if (arg == "--size") {
            const std::size_t x = value.find_first_of("xX");
            int32_t w = 0, h = 0;
            if (x == std::string::npos || !ParseDecimalInt32(value.substr(0, x), w) ||
                !ParseDecimalInt32(value.substr(x + 1), h) || !InRange(w, 1, 10000) || !InRange(h, 1, 10000))
                return Fail("--size must be WIDTHxHEIGHT with each from 1 to 10000, not " +
                            TerminalName::InMessage(value));
            o.width = w;
            o.height = h;
        } else if (arg == "--jobs") {
            int32_t n = 0;
            if (!ParseDecimalInt32(value, n) || !InRange(n, 1, kMaxJobs))
                return Fail("--jobs must be from 1 to " + std::to_string(kMaxJobs) + ", not " +
                            TerminalName::InMessage(value));
            o.jobs = n;
        } else if (arg == "--quality") {
            int32_t q = 0;
            if (!ParseDecimalInt32(value, q) || !InRange(q, 1, 100))
                return Fail("--quality must be from 1 to 100, not " + TerminalName::InMessage(value));
            o.quality = q;
        } else {  // --files-from
            if (haveList) return Fail("--files-from can be given only once");
            if (value.empty()) return Fail("--files-from needs a file (- for standard input)");
            o.filesFrom = value;
            haveList = true;
        }
    }
    if (!haveOut) return Fail("--out DIR is required");
    if (o.nullSeparated && !haveList) return Fail("--null describes the list of --files-from, and none was given");
    if (!haveList) {
        if (std::string error = BatchFilesError(o); !error.empty()) return Fail(std::move(error));
    }
    BatchArgsResult r;
    r.ok = true;
    r.options = std::move(o);
    return r;
}

std::string BatchFilesError(const BatchOptions& options) {
    if (options.files.empty())
        return options.filesFrom.empty()
                   ? "no FILE to convert"
                   : "no FILE to convert: the list " + TerminalName::InMessage(options.filesFrom) + " is empty";
    // The last number must still fit in 32 bits.
    const int64_t last = int64_t{options.start} + static_cast<int64_t>(options.files.size()) - 1;
    if (last > std::numeric_limits<int32_t>::max())
        return "--start " + std::to_string(options.start) + " with " + std::to_string(options.files.size()) +
               " files would number past 2147483647";
    return {};
}

std::string BatchOutputPath(const BatchOptions& options, std::size_t index) {
    std::string path = options.outDir;
    if (path.empty() || path.back() != '/') path += '/';
    return path + options.prefix + std::to_string(int64_t{options.start} + static_cast<int64_t>(index)) + ".jpg";
}

std::string BatchUsage() {
    // The manual page docs/man/kavrino-batch.1 and the completion cli/kavrino-batch.bash list the same options.
    return "Usage: kavrino-batch --out DIR [OPTION]... FILE...\n"
           "       kavrino-batch --out DIR [OPTION]... --files-from LIST [FILE]...\n"
           "\n"
           "Resizes every JPEG FILE to exactly W x H pixels (area averaging; proportions follow\n"
           "the size asked for) and writes it as a new JPEG of quality Q.\n"
           "\n"
           "  --out DIR           folder to write into (required; it must exist)\n"
           "  --prefix TEXT       text in front of each number (default: none)\n"
           "  --start N           number of the first file (default: 1)\n"
           "  --size WxH          output width and height, each 1 to 10000 (default: 800x600)\n"
           "  --quality Q         JPEG quality 1 to 100 (default: 70)\n"
           "  --jobs N            photos converted at once, 1 to 1024 (default: the processors\n"
           "                      this process may use); the results never depend on it\n"
           "  --files-from LIST   convert the paths listed in the file LIST too, one per line,\n"
           "                      after the FILEs given (LIST - reads standard input)\n"
           "  -0, --null          the paths in LIST each end in a NUL byte, not in a newline,\n"
           "                      as find -print0 writes them\n"
           "  --auto-orient       turn or mirror each photo upright as its EXIF orientation says,\n"
           "                      before resizing; W x H is then the upright width and height\n"
           "  --keep-icc          write the source's ICC colour profile into the output\n"
           "  --strict            treat a damaged source (cut off, corrupt data) as a failure and\n"
           "                      write nothing for it\n"
           "  --progress          show the progress line even when standard error is no terminal\n"
           "  --no-progress       never show the progress line\n"
           "  --version           show the name and version of the program\n"
           "  -h, --help          show this text\n"
           "  --                  every argument after it is a FILE, even one that starts with -\n"
           "\n"
           "The k-th file (counting from 0) is written to DIR/PREFIX(N+k).jpg; an existing file\n"
           "there is replaced. Files are converted in the order given, those on the command line\n"
           "first, then those of LIST, and a file that fails still uses up its number. A\n"
           "progressive source gives a progressive output. A path in LIST is taken byte for byte;\n"
           "an empty path in it, or a NUL byte in a list without --null, is a usage error. LIST\n"
           "has no length limit, so a batch can be larger than a command line allows.\n"
           "Several files are converted at once, but each output is written, and each line\n"
           "printed, only after those of every earlier file, so a FILE that is an earlier\n"
           "file's output is read as that output.\n"
           "\n"
           "Outputs carry no segment but JFIF (and, with --keep-icc, the ICC profile): no camera,\n"
           "date or location data. Without --auto-orient a photo is written as stored.\n"
           "\n"
           "Each written path is printed on standard output, one per line, byte for byte (so DIR\n"
           "and PREFIX cannot hold a line break). A file that cannot be read, decoded or written\n"
           "is reported on standard error in one line, with libjpeg's own words and, for a file\n"
           "that is no JPEG, what it is, and the run goes on. A damaged source that decodes in\n"
           "part is written with the lost part grey, and a line on standard error names it and\n"
           "the part. A name with control characters or bytes that are not UTF-8 is shown there\n"
           "quoted as the shell would read it back, such as 'a'$'\\n''b.jpg', so that no message\n"
           "breaks its line or acts on the terminal. When standard error is a terminal, its last\n"
           "line shows the files done of all, the percentage, the time taken and the time left,\n"
           "and is replaced at the end by a summary such as\n"
           "\"150 written (2 damaged), 1 failed in 6.1 s\".\n"
           "\n"
           "Exit status: 0 when every file was written (damaged ones too, unless --strict), 1 when\n"
           "any failed, 2 on a usage error, 128 + N when signal N (SIGINT, SIGTERM, SIGHUP) ended\n"
           "the run, which leaves no output half-written.\n";
}

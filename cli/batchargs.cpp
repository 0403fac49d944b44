#include "cli/batchargs.h"

#include <limits>

#include "batch/batchtexts.h"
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

// WIDTHxHEIGHT, each from 1 to 10000, for --size and --fit.
bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
    const std::size_t x = text.find_first_of("xX");
    int32_t w = 0, h = 0;
    if (x == std::string::npos || !ParseDecimalInt32(text.substr(0, x), w) ||
        !ParseDecimalInt32(text.substr(x + 1), h) || !InRange(w, 1, 10000) || !InRange(h, 1, 10000))
        return false;
    width = w;
    height = h;
    return true;
}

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
    bool havePrefix = false, haveName = false, haveSize = false;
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
            arg == "--keep-icc" || arg == "--strict" || arg == "--no-enlarge") {
            if (inlineValue) return Fail(arg + " takes no value");
            if (arg == "--null")
                o.nullSeparated = true;
            else if (arg == "--no-enlarge")
                o.noEnlarge = true;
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
        if (arg != "--out" && arg != "--prefix" && arg != "--name" && arg != "--start" && arg != "--size" &&
            arg != "--fit" && arg != "--quality" && arg != "--jobs" && arg != "--files-from")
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
            o.names = NameTemplate(value);
            havePrefix = true;
        } else if (arg == "--name") {
            NameTemplateParse parsed = ParseNameTemplate(value);
            if (!parsed.result) return Fail(std::move(parsed.error));
            o.names = std::move(*parsed.result);
            haveName = true;
        } else if (arg == "--start") {
            if (!ParseDecimalInt32(value, o.start))
                return Fail("--start must be a whole number from -2147483648 to 2147483647, not " +
                            TerminalName::InMessage(value));
        } else if (arg == "--size" || arg == "--fit") {
            if (!ParseSize(value, o.width, o.height))
                return Fail(arg + " must be WIDTHxHEIGHT with each from 1 to 10000, not " +
                            TerminalName::InMessage(value));
            if (arg == "--fit")
                o.fit = true;
            else
                haveSize = true;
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
    if (havePrefix && haveName)
        return Fail("--prefix and --name cannot be given together (--prefix P names as --name 'P{n}' does)");
    if (haveSize && o.fit)
        return Fail(
            "--size and --fit cannot be given together (--size makes every photo exactly WxH, --fit "
            "fits each one into WxH)");
    if (o.noEnlarge && !o.fit) return Fail("--no-enlarge needs --fit (--size makes every photo exactly its size)");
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

BatchOutput BatchOutputPath(const BatchOptions& options, std::size_t index) {
    const std::string& source = options.files[index];
    const TemplateName name = options.names.NameFor(int64_t{options.start} + static_cast<int64_t>(index), source);
    BatchOutput output{options.outDir, batchtexts::OutputNameRefusal(source, name)};
    if (output.path.empty() || output.path.back() != '/') output.path += '/';
    output.path += name.name;
    return output;
}

std::string BatchUsage() {
    // The manual page docs/man/kavrino-batch.1 and the completion cli/kavrino-batch.bash list the same options.
    // Every line fits a terminal of 80 columns.
    return "Usage: kavrino-batch --out DIR [OPTION]... FILE...\n"
           "       kavrino-batch --out DIR [OPTION]... --files-from LIST [FILE]...\n"
           "\n"
           "Resizes every JPEG FILE to exactly W x H pixels (area averaging; proportions\n"
           "follow the size asked for), or with --fit to the largest size inside W x H in\n"
           "its own proportions, and writes it as a new JPEG of quality Q.\n"
           "\n"
           "  --out DIR           folder to write into (required; it must exist)\n"
           "  --prefix TEXT       text in front of each number (default: none)\n"
           "  --name TEMPLATE     the output names instead: {n} the number, {n:K} the\n"
           "                      number with zeros up to K digits (K 1 to 10), {stem} the\n"
           "                      FILE's name without folder and extension, {{ and }} a\n"
           "                      brace; .jpg follows (trip-{n:4} gives trip-0001.jpg)\n"
           "  --start N           number of the first file (default: 1)\n"
           "  --size WxH          output width and height, each 1 to 10000 (default:\n"
           "                      800x600)\n"
           "  --fit WxH           instead of --size: each photo as large as fits inside\n"
           "                      WxH in its own proportions (--fit 600x600 makes 5120x2880\n"
           "                      600x338, and 2880x5120 338x600)\n"
           "  --no-enlarge        with --fit: a photo that fits WxH already keeps its size\n"
           "  --quality Q         JPEG quality 1 to 100 (default: 70)\n"
           "  --jobs N            photos converted at once, 1 to 1024 (default: the\n"
           "                      processors this process may use); the results never\n"
           "                      depend on it\n"
           "  --files-from LIST   convert the paths listed in the file LIST too, one per\n"
           "                      line, after the FILEs given (LIST - reads standard input)\n"
           "  -0, --null          the paths in LIST each end in a NUL byte, not in a\n"
           "                      newline, as find -print0 writes them\n"
           "  --auto-orient       turn or mirror each photo upright as its EXIF orientation\n"
           "                      says, before resizing; W x H is then the upright width\n"
           "                      and height\n"
           "  --keep-icc          write the source's ICC colour profile into the output\n"
           "  --strict            treat a damaged source (cut off, corrupt data) as a\n"
           "                      failure and write nothing for it\n"
           "  --progress          show the progress line even when standard error is no\n"
           "                      terminal\n"
           "  --no-progress       never show the progress line\n"
           "  --version           show the name and version of the program\n"
           "  -h, --help          show this text\n"
           "  --                  every argument after it is a FILE, even one that starts\n"
           "                      with -\n"
           "\n"
           "The k-th file (counting from 0) is written to DIR/PREFIX(N+k).jpg, or with\n"
           "--name to DIR/ and the name that TEMPLATE makes for it; an existing file there\n"
           "is replaced. With --name '{stem}-small', IMG_0001.JPG gives IMG_0001-small.jpg;\n"
           "a name whose only dot is its first (.jpg) is its own stem. A file whose name\n"
           "comes out empty, . or .., with a line break, or longer than 255 bytes with .jpg\n"
           "fails. Files are converted in the order given, those on the command line first,\n"
           "then those of LIST, and a file that fails still uses up its number. A\n"
           "progressive source gives a progressive output. A path in LIST is taken byte for\n"
           "byte; an empty path in it, or a NUL byte in a list without --null, is a usage\n"
           "error. LIST has no length limit, so a batch can be larger than a command line\n"
           "allows.\n"
           "\n"
           "No output replaces a FILE of the run or is written twice: a file whose output\n"
           "is another FILE, or the output of an earlier file (two IMG_0001.JPG from two\n"
           "folders with --name '{stem}'), fails before it is read with a message naming\n"
           "that FILE. A FILE that is missing when the run starts fails at once. Several\n"
           "files are converted at once, but outputs are written, and lines printed, in\n"
           "the order of the files.\n"
           "\n"
           "Outputs carry no segment but JFIF (and, with --keep-icc, the ICC profile): no\n"
           "camera, date or location data. Without --auto-orient a photo is written as\n"
           "stored.\n"
           "\n"
           "Each written path is printed on standard output, one per line, byte for byte\n"
           "(so DIR, PREFIX and TEMPLATE cannot hold a line break). A file that cannot be\n"
           "read, decoded or written is reported on standard error in one line, with\n"
           "libjpeg's own words and, for a file that is no JPEG, what it is, and the run\n"
           "goes on. A damaged source that decodes in part is written with the lost part\n"
           "grey, and a line on standard error names it and the part. A name with control\n"
           "characters or bytes that are not UTF-8 is shown there quoted as the shell\n"
           "would read it back, such as 'a'$'\\n''b.jpg', so that no message breaks its line\n"
           "or acts on the terminal. When standard error is a terminal, its last line shows\n"
           "the files done of all, the percentage, the time taken and the time left, and\n"
           "is replaced at the end by a summary such as\n"
           "\"150 written (2 damaged), 1 failed in 6.1 s\".\n"
           "\n"
           "Exit status: 0 when every file was written (damaged ones too, unless --strict),\n"
           "1 when any failed, 2 on a usage error, 128 + N when signal N (SIGINT, SIGTERM,\n"
           "SIGHUP) ended the run, which leaves no output half-written.\n";
}

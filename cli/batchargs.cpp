/*
 * Turns the command line of kavrino-batch into BatchOptions or the text of a usage error, and
 * holds the later checks and texts that go with those options. ParseBatchArgs lets getopt_long
 * read the arguments, collects the values and the first error in one loop, and tests combinations
 * only after it, so these tests don't depend on the order of the options. The helpers in the
 * unnamed namespaces parse single values and word the messages. The functions after it work on
 * finished options: they check the files and the opened output folder, and derive each output path
 * from a file's index.
 */
#include "cli/batchargs.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/bytesize.h"
#include "cli/localized.h"
#include "cli/reportwords.h"
#include "cli/terminalname.h"

namespace {

// A whole decimal number with an optional sign, nothing else (no blanks, no hexadecimal form:
// unlike the window's ParseInt32 in platform/intconv.h), inside int32_t.
bool ParseDecimalInt32(const std::string& text, int32_t& value) {
    // Digits are gathered in 64 bits and the sign is applied at the end, so -2147483648, whose
    // magnitude does not fit in int32_t, is still accepted. value is written only on success, so a
    // refused text leaves the caller's number as it was.
    std::size_t pos = 0;
    bool negative = false;
    // The increment steps over either sign, but only '-' sets negative. A second sign then fails
    // the digit test, so "+-5" is refused.
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    // Empty text and a lone sign end here; without this test they would be read as 0.
    if (pos == text.size()) return false;
    int64_t v = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Stopping above 2^32 keeps v * 10 + 9 far inside 64 bits however many digits follow.
        // Counting digits instead would refuse leading zeros, while here "0000000000005" is still
        // 5. The exact range is tested once the sign is known.
        if (v > int64_t{1} << 32) return false;
    }
    if (negative) v = -v;
    // 2147483648 fails here and -2147483648 passes.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// More photos in flight than this only costs memory: no machine has the processors for them.
constexpr int32_t kMaxJobs = 1024;

// Both ends belong to the range, so a size of 1 or 10000 and a quality of 100 are accepted.
bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The written paths are printed one per line for scripts, so no part of them may break a line.
bool HasLineBreak(const std::string& text) { return text.find_first_of("\n\r") != std::string::npos; }

// WIDTHxHEIGHT, each from 1 to 10000, for --size and --fit.
bool ParseSize(const std::string& text, int32_t& width, int32_t& height) {
    // Only the first x splits the text, so in "800x600x2" the height part is "600x2" and fails as
    // a number. Either part may carry a plus sign, because ParseDecimalInt32 takes one. The test
    // for npos must come first, since the calls after it cut the text at x.
    const std::size_t x = text.find_first_of("xX");
    int32_t w = 0, h = 0;
    if (x == std::string::npos || !ParseDecimalInt32(text.substr(0, x), w) ||
        !ParseDecimalInt32(text.substr(x + 1), h) || !InRange(w, 1, 10000) || !InRange(h, 1, 10000))
        return false;
    // Both are written together after both parts have passed, so a refused size never leaves a new
    // width beside an old height.
    width = w;
    height = h;
    return true;
}

using localized::Format;

// The usage error of a --name template that ParseNameTemplate refused.
std::string NameTemplateErrorText(const NameTemplateParse& parse) {
    // parse.at is a byte position in the brace errors but a byte count in FixedTooLong, and
    // parse.piece is the text the message quotes. The cases that break out share the general
    // message after the switch; as there is no default label, an error value not listed here would
    // get that message too.
    switch (parse.error) {
        case NameTemplateError::Empty:
        case NameTemplateError::None:
            break;
        case NameTemplateError::LineBreak:
            return _("--name must be text without a line break (each written path is printed as one line)");
        case NameTemplateError::Slash:
            return _("--name must not hold a / (it names files in the --out folder)");
        case NameTemplateError::StrayClose:
            return Format(_("--name has a } at byte %s that closes no field (write }} for a brace)"),
                          {std::to_string(parse.at)});
        case NameTemplateError::Unclosed:
            return Format(_("--name has a { at byte %s that is never closed (write {{ for a brace)"),
                          {std::to_string(parse.at)});
        case NameTemplateError::BadDigits:
            return Format(_("--name field %s needs K from 1 to 10 in {n:K}"), {parse.piece});
        case NameTemplateError::UnknownField:
            return Format(_("--name has an unknown field %s (the fields are {n}, {n:K} and {stem}; {{ and }} are "
                            "braces)"),
                          {parse.piece});
        case NameTemplateError::FixedTooLong:
            return Format(_("--name has %1$s bytes of fixed text, more than a file name of %2$s bytes with .jpg can "
                            "hold"),
                          {std::to_string(parse.at), std::to_string(kMaxFileNameBytes)});
        case NameTemplateError::Dots:
            return Format(_("--name cannot be just %s (it names a folder)"), {parse.piece});
    }
    return _("--name needs a template, such as {stem} or trip{n:4}");
}

// Only the error is filled in; the other members keep the defaults of BatchArgsResult. The paths
// that succeed set ok themselves.
BatchArgsResult Fail(std::string message) {
    BatchArgsResult r;
    r.error = std::move(message);
    return r;
}

}  // namespace

namespace {

// getopt_long's codes of the options that have no short form.
enum LongOnly : int {
    // Starting at 256 keeps these codes above every character value, so none can be mistaken for
    // 'h' or '0', or for the ':' and '?' that getopt_long returns for errors. A new option without
    // a short form needs a code here, a row in kOptions and a case in ParseBatchArgs.
    kOut = 256,
    kPrefix,
    kName,
    kStart,
    kSize,
    kFit,
    kNoEnlarge,
    kQuality,
    kMaxBytes,
    kJobs,
    kFilesFrom,
    kProgress,
    kNoProgress,
    kAutoOrient,
    kKeepIcc,
    kStrict,
    kNoClobber,
    kVersion,
};

// The options, for getopt_long and for the messages about them. BatchUsage, the manual page
// docs/man/kavrino-batch.1 and the completion cli/kavrino-batch.bash list the same.
constexpr option kOptions[] = {
    {"out", required_argument, nullptr, kOut},
    {"prefix", required_argument, nullptr, kPrefix},
    {"name", required_argument, nullptr, kName},
    {"start", required_argument, nullptr, kStart},
    {"size", required_argument, nullptr, kSize},
    {"fit", required_argument, nullptr, kFit},
    {"no-enlarge", no_argument, nullptr, kNoEnlarge},
    {"quality", required_argument, nullptr, kQuality},
    {"max-bytes", required_argument, nullptr, kMaxBytes},
    {"jobs", required_argument, nullptr, kJobs},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"null", no_argument, nullptr, '0'},
    {"progress", no_argument, nullptr, kProgress},
    {"no-progress", no_argument, nullptr, kNoProgress},
    {"auto-orient", no_argument, nullptr, kAutoOrient},
    {"keep-icc", no_argument, nullptr, kKeepIcc},
    {"strict", no_argument, nullptr, kStrict},
    {"no-clobber", no_argument, nullptr, kNoClobber},
    {"version", no_argument, nullptr, kVersion},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
// The leading ':' makes a missing value ':' rather than '?', and getopt_long prints nothing:
// the messages are ours (opterr = 0).
constexpr char kShortOptions[] = ":h0";

// "--out" for kOut, "-0, --null" never: the name an option is written with in messages.
std::string OptionName(int code) {
    // The rows of --null and --help carry '0' and 'h' as their codes, so these two are found here
    // as well and are named by their long form. The closing row has a null name and must be passed
    // over before the name is used.
    for (const option& o : kOptions)
        if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
    // Only a code without a row gets here, and it is written as a short option. The cast is meant
    // for character codes, not for values of LongOnly.
    return std::string("-") + static_cast<char>(code);
}

// The long options that an argument "--abc" or "--abc=v" can abbreviate, as getopt_long matches
// them, to tell an ambiguous abbreviation from an unknown option (getopt_long says '?' for both).
std::vector<std::string> LongMatches(const std::string& arg) {
    // arg must begin with "--": substr(2) throws when the text is shorter than two characters. The
    // typed name ends before the first '=', so "--si=3" gives "si" and "--si" gives the same.
    std::string typed = arg.substr(2, arg.find('=') == std::string::npos ? std::string::npos : arg.find('=') - 2);
    std::vector<std::string> matches;
    for (const option& o : kOptions) {
        if (o.name == nullptr) continue;
        const std::string name = o.name;
        // A full name wins alone, even if it were also the beginning of a longer one, as it does
        // in getopt_long.
        if (name == typed) return {name};
        // Comparing only as many characters as were typed makes this a test for a beginning: "s"
        // matches start, size and strict, in the order of kOptions.
        if (name.compare(0, typed.size(), typed) == 0) matches.push_back(name);
    }
    return matches;
}

}  // namespace

// Works in three stages: the loop fills o and keeps the first error, the arguments left over
// become the files, and the checks after that return in a fixed order. Help or version comes
// first, then the loop's error, then missing or clashing options. Because getopt_long works
// through global variables, two calls must not run at the same time.
BatchArgsResult ParseBatchArgs(const std::vector<std::string>& args) {
    // getopt_long permutes its argv and keeps its place in globals: it gets copies, and starts
    // afresh on each call (optind 0 also reads the environment's POSIXLY_CORRECT again).
    std::vector<std::string> copies;
    copies.reserve(args.size() + 1);
    // getopt_long takes the first element for the program's name and begins reading at the second,
    // so without this entry the first real argument would be passed over.
    copies.emplace_back("kavrino-batch");
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of copies, and so does optarg later on. copies must
    // therefore not grow, move or go away until the FILEs have been taken out of argv.
    for (std::string& a : copies)
        argv.push_back(a.data());
    // A C argument vector ends with a null pointer. argc is taken from copies and so does not
    // count it.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());
    optind = 0;
    opterr = 0;

    // Each option overwrites its own field over the defaults, so of a repeated option the last
    // accepted value stands. --files-from is the exception and is refused the second time.
    BatchOptions o;
    bool help = false, version = false;
    std::string error;  // the first usage error; --help and --version still win over it
    // The loop runs on after a failure: "--jobs x --help" still shows the help, and "--jobs x
    // --quality y" reports only the jobs.
    const auto fail = [&error](std::string message) {
        if (error.empty()) error = std::move(message);
    };
    // These record that an option was given, which its value cannot tell: --prefix '' is a given
    // prefix with empty text, and --size may ask for the size that is the default anyway. They are
    // set even when the value was refused, but the stored error then returns before any of them is
    // looked at.
    bool haveOut = false, haveList = false;
    bool havePrefix = false, haveName = false, haveSize = false;
    for (;;) {
        // Each row of kOptions has a null flag and a code of its own, so the returned code alone
        // identifies the option and no index is asked for.
        const int code = getopt_long(argc, argv.data(), kShortOptions, kOptions, nullptr);
        // Returned when the options are used up or "--" was read. With POSIXLY_CORRECT in the
        // environment it also comes at the first FILE, and options written after that FILE are
        // then taken as FILEs.
        if (code == -1) break;
        // The argument getopt_long just read (for a short option in a group such as -0h, the group).
        const std::string current = optind >= 1 && optind <= argc ? argv[static_cast<std::size_t>(optind) - 1] : "";
        // optarg is null for an option that takes no value, and a std::string must not be built
        // from a null pointer.
        const std::string value = optarg != nullptr ? optarg : "";
        switch (code) {
            case ':':
                // optopt holds the code of the option left without its value, so a command line
                // ending in --size names --size here.
                fail(Format(_("%s needs a value"), {OptionName(optopt)}));
                break;
            case '?':
                if (current.compare(0, 2, "--") == 0) {
                    const std::vector<std::string> matches = LongMatches(current);
                    // Without a '=' this is npos, and substr(0, npos) is the whole argument. The
                    // messages below can therefore cut at eq in both cases and show the option
                    // without its value.
                    const std::size_t eq = current.find('=');
                    // Several matches mean an ambiguous beginning: --s lists --start, --size,
                    // --strict. getopt_long accepts a beginning with a single match, so when one
                    // match comes with a '=', the fault is a value given to an option that takes
                    // none.
                    if (matches.size() > 1) {
                        std::string names;
                        for (const std::string& m : matches)
                            names += (names.empty() ? "--" : ", --") + m;
                        fail(Format(_("option %1$s is ambiguous: %2$s"),
                                    {TerminalName::Quoted(current.substr(0, eq)), names}));
                    } else if (matches.size() == 1 && eq != std::string::npos) {
                        fail(Format(_("%s takes no value"), {"--" + matches[0]}));
                    } else {
                        fail(Format(_("unknown option %s"), {TerminalName::Quoted(current.substr(0, eq))}));
                    }
                } else {
                    fail(Format(_("unknown option %s (a FILE whose name starts with - goes after --, or is written "
                                  "with ./ before it)"),
                                {TerminalName::Quoted(std::string("-") + static_cast<char>(optopt))}));
                }
                break;
            case 'h':
                help = true;
                break;
            case kVersion:
                version = true;
                break;
            // Both -0 and --null arrive here, because the row of --null carries this character as
            // its code.
            case '0':
                o.nullSeparated = true;
                break;
            // Stored without asking for --fit, which may still follow on the command line; the
            // pair is tested after the loop.
            case kNoEnlarge:
                o.noEnlarge = true;
                break;
            case kAutoOrient:
                o.autoOrient = true;
                break;
            case kKeepIcc:
                o.keepIcc = true;
                break;
            case kStrict:
                o.strict = true;
                break;
            case kNoClobber:
                o.noClobber = true;
                break;
            // Both options write the same field, so the later of the two wins. When neither is
            // given, the default of BatchOptions stays.
            case kProgress:
            case kNoProgress:
                o.progress = code == kProgress ? ProgressMode::On : ProgressMode::Off;
                break;
            case kOut:
                // An empty folder must be refused here, because BatchOutputPath would add a slash
                // to it and so turn it into "/", the root folder.
                if (value.empty())
                    fail(_("--out needs a folder"));
                else if (HasLineBreak(value))
                    fail(Format(_("--out must be a folder without a line break (each written path is printed as "
                                  "one line), not %s"),
                                {TerminalName::InMessage(value)}));
                o.outDir = value;
                haveOut = true;
                break;
            case kPrefix:
                // A slash in the prefix would move outputs into a different folder from the one
                // that BatchOutFolderError checks.
                if (HasLineBreak(value))
                    fail(Format(_("--prefix must be text without a line break (each written path is printed as "
                                  "one line), not %s"),
                                {TerminalName::InMessage(value)}));
                else if (value.find('/') != std::string::npos)
                    fail(Format(_("--prefix must not hold a / (it names files in the --out folder), not %s"),
                                {TerminalName::InMessage(value)}));
                // --prefix and --name fill the same field, so whichever came later would silently
                // replace the other. The check after the loop refuses the pair in either order.
                o.names = NameTemplate(value);
                havePrefix = true;
                break;
            case kName: {
                NameTemplateParse parsed = ParseNameTemplate(value);
                // Without a result, the other members of parsed say what was wrong, and o.names
                // stays as it was.
                if (!parsed.result)
                    fail(NameTemplateErrorText(parsed));
                else
                    o.names = std::move(*parsed.result);
                haveName = true;
                break;
            }
            case kStart:
                // A negative start is allowed. Whether the last number still fits depends on how
                // many files there are, so that is left to BatchFilesError.
                if (!ParseDecimalInt32(value, o.start))
                    fail(Format(_("--start must be a whole number from -2147483648 to 2147483647, not %s"),
                                {TerminalName::InMessage(value)}));
                break;
            case kSize:
            case kFit:
                // --size and --fit share one width and height, so the numbers alone do not show
                // which was given. o.fit and haveSize keep that apart for the conversion mode and
                // for the check that refuses both together.
                if (!ParseSize(value, o.width, o.height))
                    fail(Format(_("%1$s must be WIDTHxHEIGHT with each from 1 to 10000, not %2$s"),
                                {OptionName(code), TerminalName::InMessage(value)}));
                if (code == kFit)
                    o.fit = true;
                else
                    haveSize = true;
                break;
            case kJobs: {
                // A local variable takes the number because 5000 parses well and is still out of
                // range; o.jobs changes only after both tests. 0 is refused too and does not stand
                // for the default.
                int32_t n = 0;
                if (!ParseDecimalInt32(value, n) || !InRange(n, 1, kMaxJobs))
                    fail(Format(_("--jobs must be from 1 to %1$s, not %2$s"),
                                {std::to_string(kMaxJobs), TerminalName::InMessage(value)}));
                else
                    o.jobs = n;
                break;
            }
            case kQuality: {
                int32_t q = 0;
                if (!ParseDecimalInt32(value, q) || !InRange(q, 1, 100))
                    fail(Format(_("--quality must be from 1 to 100, not %s"), {TerminalName::InMessage(value)}));
                else
                    o.quality = q;
                break;
            }
            case kMaxBytes: {
                const std::optional<uint64_t> bytes = ParseByteSize(value);
                // No JPEG can be 0 bytes long, so such a limit is refused in the same way as a
                // text that is no size.
                if (!bytes || *bytes == 0)
                    fail(Format(_("--max-bytes must be a size of at least 1 byte, such as 150000, 200K or 1M, not %s"),
                                {TerminalName::InMessage(value)}));
                else
                    o.maxBytes = *bytes;
                break;
            }
            case kFilesFrom:
                // A second list is refused because it would replace the first, whose photos would
                // then be left out without a word.
                if (haveList)
                    fail(_("--files-from can be given only once"));
                else if (value.empty())
                    fail(_("--files-from needs a file (- for standard input)"));
                o.filesFrom = value;
                haveList = true;
                break;
            // Each code now in kOptions has its case above. This catches a row that is added there
            // without one, which would otherwise be accepted and do nothing.
            default:
                fail(Format(_("unknown option %s"), {TerminalName::Quoted(current)}));
                break;
        }
    }
    // The FILEs, in their order, from getopt_long's permuted argv: the options went before them.
    for (int i = std::min(optind, argc); i < argc; ++i)
        o.files.emplace_back(argv[static_cast<std::size_t>(i)]);
    // Asking for help or the version succeeds even beside errors or without --out. The result is
    // built from fresh defaults, so no other setting on the command line reaches the caller.
    if (help || version) {
        BatchArgsResult r;
        r.ok = true;
        r.options.help = help;
        // With both options given, only help is set, so the caller never sees the two together.
        r.options.version = !help && version;
        return r;
    }
    // Must come before the checks below, which look at flags and fields whose values may have been
    // refused.
    if (!error.empty()) return Fail(std::move(error));
    // getopt_long treats a lone "-" as an ordinary argument, so it ends up among the FILEs and has
    // to be looked for here, also when it stood after "--". Only an exact "-" is meant; "./-"
    // passes.
    if (std::find(o.files.begin(), o.files.end(), "-") != o.files.end())
        return Fail(_("- is no FILE: photos are not read from standard input (a file named - is ./-)"));
    // From here on the first check that fails gives the message, so a command line with several
    // such faults is told about one at a time.
    if (!haveOut) return Fail(_("--out DIR is required"));
    if (havePrefix && haveName)
        return Fail(_("--prefix and --name cannot be given together (--prefix P names as --name 'P{n}' does)"));
    if (haveSize && o.fit)
        return Fail(
            _("--size and --fit cannot be given together (--size makes every photo exactly WxH, --fit fits each "
              "one into WxH)"));
    if (o.noEnlarge && !o.fit) return Fail(_("--no-enlarge needs --fit (--size makes every photo exactly its size)"));
    if (o.nullSeparated && !haveList) return Fail(_("--null describes the list of --files-from, and none was given"));
    // With a list, o.files holds only the FILEs of the command line. Their count would be too low
    // for the number check, and having none of them is no error yet. BatchFilesError needs the
    // listed paths added first.
    if (!haveList) {
        if (std::string e = BatchFilesError(o); !e.empty()) return Fail(std::move(e));
    }
    BatchArgsResult r;
    r.ok = true;
    r.options = std::move(o);
    return r;
}

// Returns an empty string when the files can be numbered. options.files must already hold every
// file of the run, those from the list included, because their count decides the last number.
std::string BatchFilesError(const BatchOptions& options) {
    // An empty set has to be caught first: the sum below would make the last number start - 1,
    // which passes the range test.
    if (options.files.empty())
        return options.filesFrom.empty() ? std::string(_("no FILE to convert"))
                                         : Format(_("no FILE to convert: the list %s is empty"),
                                                  {TerminalName::InMessage(options.filesFrom)});
    // The last number must still fit in 32 bits.
    const int64_t last = int64_t{options.start} + static_cast<int64_t>(options.files.size()) - 1;
    // Start 2147483647 passes with one file and fails with two, whose last number would be
    // 2147483648. The lower end needs no test, since start is an int32_t itself and the numbers
    // only rise.
    if (last > std::numeric_limits<int32_t>::max())
        return Format(_("--start %1$s with %2$s files would number past 2147483647"),
                      {std::to_string(options.start), std::to_string(options.files.size())});
    return {};
}

// Returns an empty string when files can be added to the folder. The test goes through the open
// descriptor and not the path, so it concerns the folder that was opened, even if the path has
// come to name something else since.
std::string BatchOutFolderError(const BatchOptions& options, const OpenFolder& folder) {
    const std::string shown = TerminalName::InMessage(options.outDir);
    // A negative descriptor means that opening failed, with the error number in folder.Error().
    // The hint about mkdir is added only for ENOENT, as making the folder does not help against,
    // say, a missing permission.
    if (folder.Fd() < 0)
        return Format(folder.Error() == ENOENT ? _("--out %1$s: %2$s (mkdir -p makes it)") : _("--out %1$s: %2$s"),
                      {shown, std::strerror(folder.Error())});
    // Adding a file to a folder takes both write and search permission on it. "." relative to the
    // descriptor is the folder itself, and AT_EACCESS asks with the effective user and group,
    // which are the ones that count when a file is created, instead of the real ones. A later
    // write can still fail, for instance on a full disk.
    if (::faccessat(folder.Fd(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return Format(_("--out %1$s: no files can be added to it: %2$s"), {shown, std::strerror(errno)});
    return {};
}

// index counts from 0 and must be below the number of files, since operator[] does not check it.
// The number depends on nothing but start and index: start 5 and index 2 give 7, whatever became
// of the files before. That makes the paths independent of the order in which photos are finished.
BatchOutput BatchOutputPath(const BatchOptions& options, std::size_t index) {
    const std::string& source = options.files[index];
    const TemplateName name = options.names.NameFor(int64_t{options.start} + static_cast<int64_t>(index), source);
    // The refusal is put beside the path, which is built in any case. A path that looks complete
    // is therefore no sign that its name was accepted; the refusal has to be looked at first.
    BatchOutput output{options.outDir, reportwords::OutputNameRefusal(source, name)};
    // The folder gets a slash only when it lacks one: "small" and "small/" both become "small/",
    // and "/" stays as it is.
    if (output.path.empty() || output.path.back() != '/') output.path += '/';
    output.path += name.name;
    return output;
}

// Joins the translated paragraphs into one text. The loop puts nothing between them, so each
// paragraph, and each translation of it, must bring its own line ends and the blank line after it.
std::string BatchUsage() {
    // The manual page docs/man/kavrino-batch.1 and the completion cli/kavrino-batch.bash list the same options.
    // Every line fits a terminal of 80 columns, in each language (a Japanese character takes two).
    // One paragraph per message, so that a change to one leaves the others' translations standing.
    std::string usage;
    // The limits are written out in these texts and are not taken from the code: 10000 from
    // ParseSize, 1024 from kMaxJobs, 1 to 100 from the --quality case. Whoever changes a limit
    // must change it here and in the translations too.
    for (const char* paragraph : {_("Usage: kavrino-batch --out DIR [OPTION]... FILE...\n"
                                    "       kavrino-batch --out DIR [OPTION]... --files-from LIST [FILE]...\n"
                                    "\n"),
                                  _("Resizes every photo FILE to exactly W x H pixels (area averaging; proportions\n"
                                    "follow the size asked for), or with --fit to the largest size inside W x H in\n"
                                    "its own proportions, and writes it as a new JPEG of quality Q.\n"
                                    "\n"),
                                  _("A FILE may be a JPEG, a HEIF (HEIC) or AVIF photo, or a PNG or WebP picture,\n"
                                    "told by its first bytes, never by its name. Transparent parts are laid over\n"
                                    "white, (c*a + 255*(255-a) + 127) / 255 for each colour; of an animation or an\n"
                                    "image sequence the first picture is converted, as one note on standard error\n"
                                    "says. HEIF and AVIF photos are turned as their container says; --auto-orient\n"
                                    "turns JPEGs.\n"
                                    "\n"),
                                  _("  --out DIR           folder to write into (required; it must exist and take\n"
                                    "                      new files, checked before any photo is read)\n"
                                    "  --prefix TEXT       text in front of each number (default: none; no /)\n"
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
                                    "  --max-bytes SIZE    each output at the highest quality from Q down to 1\n"
                                    "                      whose file has at most SIZE bytes (200K: 204800; K, M,\n"
                                    "                      G count 1024s, KB, MB, GB 1000s); a lowered quality is\n"
                                    "                      said on standard error; a FILE too large even at\n"
                                    "                      quality 1 fails\n"
                                    "  --no-clobber        never replace a file: a FILE whose output exists is\n"
                                    "                      skipped before it is read, named on standard error,\n"
                                    "                      and counted as skipped (exit status still 0)\n"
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
                                    "\n"),
                                  _("Long options may be shortened to any beginning no other option shares, and\n"
                                    "may come after the FILEs. A lone - is no FILE: photos are not read from\n"
                                    "standard input.\n"
                                    "\n"),
                                  _("The k-th file (counting from 0) is written to DIR/PREFIX(N+k).jpg, or with\n"
                                    "--name to DIR/ and the name that TEMPLATE makes for it; an existing file there\n"
                                    "is replaced, unless --no-clobber is given. With --name '{stem}-small',\n"
                                    "IMG_0001.JPG gives IMG_0001-small.jpg;\n"
                                    "a name whose only dot is its first (.jpg) is its own stem. A file whose name\n"
                                    "comes out empty, . or .., with a line break, or longer than 255 bytes with .jpg\n"
                                    "fails. Files are converted in the order given, those on the command line first,\n"
                                    "then those of LIST, and a file that fails still uses up its number. A\n"
                                    "progressive source gives a progressive output. A path in LIST is taken byte for\n"
                                    "byte; an empty path in it, or a NUL byte in a list without --null, is a usage\n"
                                    "error, and so are CR LF line ends, or --null with a list of lines. LIST has\n"
                                    "no length limit, so a batch can be larger than a command line allows. Do not\n"
                                    "split a list with xargs: each part numbers from N again and replaces the\n"
                                    "outputs of the parts before it; use --files-from, or --name '{stem}' with\n"
                                    "--no-clobber.\n"
                                    "\n"),
                                  _("No output replaces a FILE of the run or is written twice: a file whose output\n"
                                    "is another FILE, or the output of an earlier file (two IMG_0001.JPG from two\n"
                                    "folders with --name '{stem}'), fails before it is read with a message naming\n"
                                    "that FILE. A FILE that is missing when the run starts fails at once. Several\n"
                                    "files are converted at once, but outputs are written, and lines printed, in\n"
                                    "the order of the files.\n"
                                    "\n"),
                                  _("Outputs carry no segment but JFIF (and, with --keep-icc, the ICC profile): no\n"
                                    "camera, date or location data. Without --auto-orient a photo is written as\n"
                                    "stored.\n"
                                    "\n"),
                                  _("Each written path is printed on standard output, one per line, byte for byte\n"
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
                                    "\"150 written (2 damaged), 1 failed in 6.1 s\", with \"2 skipped (exist)\" after\n"
                                    "the written ones under --no-clobber.\n"
                                    "\n"),
                                  _("Examples:\n"
                                    "  mkdir -p small && kavrino-batch --out small --fit 1920x1080 photos/*.jpg\n"
                                    "  kavrino-batch --out small --name '{stem}' --no-clobber --max-bytes 200K \\\n"
                                    "                photos/*.jpg\n"
                                    "  find photos -iname '*.jpg' -print0 | sort -z |\n"
                                    "    kavrino-batch --out small --prefix trip -0 --files-from -\n"
                                    "\n"),
                                  _("Exit status: 0 when every file was written (damaged ones too, unless --strict)\n"
                                    "or skipped under --no-clobber, 1 when any failed or standard output could not\n"
                                    "be written, 2 on a usage error, 128 + N when signal N (SIGINT, SIGTERM, SIGHUP)\n"
                                    "ended the run, which leaves no output half-written.\n"
                                    "\n"),
                                  _("Messages are in Japanese under a Japanese locale and in English otherwise,\n"
                                    "as LC_ALL, LC_MESSAGES, LANG and LANGUAGE say (LANGUAGE=ja or LANGUAGE=en\n"
                                    "chooses); standard output, exit statuses and numbers are the same in each.\n"
                                    "The manual page kavrino-batch(1) says more.\n")})
        usage += paragraph;
    return usage;
}

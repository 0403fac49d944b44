// kavrino-batch's argument parsing and output naming.
#include "cli/batchargs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Feeds command lines to ParseBatchArgs and checks what comes back: either ok with the filled
// options, or not ok with an error text for the user. Parsed options then go on to
// BatchOutputPath, which makes the output path and any refusal for one FILE by its index, and to
// BatchFilesError, which checks the FILEs once a list has been added to them. The tests share no
// state, and the larger ones are tables of arguments with the expected options, paths or message.
// Where a parse should succeed, ok is asserted first, so that a failure stops the test with the
// parser's own message.
TEST(BatchArgs, DefaultsAreTheWindowsValues) {
    const BatchArgsResult r = ParseBatchArgs({"--out", "/tmp/o", "a.jpg"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.outDir, "/tmp/o");
    EXPECT_EQ(BatchOutputPath(r.options, 0).path, "/tmp/o/1.jpg");  // no prefix
    EXPECT_EQ(r.options.start, 1);
    EXPECT_EQ(r.options.width, 800);
    EXPECT_EQ(r.options.height, 600);
    EXPECT_FALSE(r.options.fit);
    EXPECT_FALSE(r.options.noEnlarge);
    EXPECT_EQ(r.options.quality, 70);
    EXPECT_EQ(r.options.files, std::vector<std::string>{"a.jpg"});
    EXPECT_FALSE(r.options.help);
    EXPECT_EQ(r.options.jobs, 0);  // as many as the processors
    EXPECT_FALSE(r.options.autoOrient);
    EXPECT_FALSE(r.options.keepIcc);
    EXPECT_FALSE(r.options.strict);
}

// The three switches of photos as cameras make them: each alone, and none takes a value.
TEST(BatchArgs, PhotoSwitches) {
    // A row names the expected value of all three flags, not just the one given, so a switch that
    // also turned on a neighbour would fail here.
    const struct {
        const char* arg;
        bool autoOrient, keepIcc, strict;
    } cases[] = {
        {"--auto-orient", true, false, false},
        {"--keep-icc", false, true, false},
        {"--strict", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        const BatchArgsResult r = ParseBatchArgs({"--out", "d", c.arg, "a.jpg"});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.options.autoOrient, c.autoOrient);
        EXPECT_EQ(r.options.keepIcc, c.keepIcc);
        EXPECT_EQ(r.options.strict, c.strict);
        // The switch stands directly before a.jpg on the command line. Had it taken the next
        // argument as its value, the FILE would be missing from this list.
        EXPECT_EQ(r.options.files, std::vector<std::string>{"a.jpg"});
        // Only the attached form can offer a value to a switch: a separate "yes" would simply be
        // one more FILE.
        const BatchArgsResult withValue = ParseBatchArgs({"--out", "d", std::string(c.arg) + "=yes", "a.jpg"});
        EXPECT_FALSE(withValue.ok);
        EXPECT_EQ(withValue.error, std::string(c.arg) + " takes no value");
    }
}

// Values at the ends of their ranges (width 1, height 10000, quality 100) are accepted, given both
// after = and as the next argument, with FILEs before, between and after the options.
TEST(BatchArgs, EveryOption) {
    const BatchArgsResult r = ParseBatchArgs({"a.jpg", "--out", "d", "--prefix", "写真", "--start=-3", "--size",
                                              "1x10000", "--quality", "100", "--jobs", "3", "b.JPG", "--", "--c.jpg"});
    ASSERT_TRUE(r.ok) << r.error;
    // The minus sign belongs to the number and is no separator: the prefix 写真 followed by -3 gives
    // 写真-3.jpg.
    EXPECT_EQ(BatchOutputPath(r.options, 0).path, "d/写真-3.jpg");
    EXPECT_EQ(r.options.start, -3);
    EXPECT_EQ(r.options.width, 1);
    EXPECT_EQ(r.options.height, 10000);
    EXPECT_EQ(r.options.quality, 100);
    EXPECT_EQ(r.options.jobs, 3);
    // FILEs keep the order of the command line even with options between them. After -- the
    // argument --c.jpg is a FILE, not an unknown option.
    EXPECT_EQ(r.options.files, (std::vector<std::string>{"a.jpg", "b.JPG", "--c.jpg"}));
    // From here on the options were not on the command line, so their defaults must have survived
    // all the others.
    EXPECT_EQ(r.options.filesFrom, "");
    EXPECT_FALSE(r.options.nullSeparated);
    EXPECT_EQ(r.options.progress, ProgressMode::Auto);
    EXPECT_FALSE(r.options.version);
}

// The list, its separator and the progress flags; the last progress flag wins; "-0" after "--" is a file.
TEST(BatchArgs, ListAndProgressOptions) {
    // Rows leave out --out, which the loop puts in front. A row with --files-from may have no FILE
    // at all and still parse, and -0 is found even when it comes after a FILE, as in the last row.
    const struct {
        std::vector<std::string> args;
        std::string filesFrom;
        bool nullSeparated;
        ProgressMode progress;
        std::vector<std::string> files;
    } cases[] = {
        {{"--files-from", "-"}, "-", false, ProgressMode::Auto, {}},
        {{"-0", "--files-from=list", "a.jpg"}, "list", true, ProgressMode::Auto, {"a.jpg"}},
        {{"--files-from", "l", "--null", "--progress"}, "l", true, ProgressMode::On, {}},
        {{"--no-progress", "a.jpg"}, "", false, ProgressMode::Off, {"a.jpg"}},
        {{"--progress", "--no-progress", "a.jpg"}, "", false, ProgressMode::Off, {"a.jpg"}},
        {{"--no-progress", "--progress", "a.jpg"}, "", false, ProgressMode::On, {"a.jpg"}},
        {{"--files-from", "l", "--", "-0", "--progress"}, "l", false, ProgressMode::Auto, {"-0", "--progress"}},
        {{"--", "-x.jpg", "-h"}, "", false, ProgressMode::Auto, {"-x.jpg", "-h"}},
        {{"a.jpg", "--files-from", "l", "b.jpg", "-0"}, "l", true, ProgressMode::Auto, {"a.jpg", "b.jpg"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--out", "d"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The arguments are joined only for the failure trace, since the rows have no label of
        // their own.
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const BatchArgsResult r = ParseBatchArgs(args);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.options.filesFrom, c.filesFrom);
        EXPECT_EQ(r.options.nullSeparated, c.nullSeparated);
        EXPECT_EQ(r.options.progress, c.progress);
        EXPECT_EQ(r.options.files, c.files);
    }
}

// With a list the file checks wait for it; BatchFilesError makes them afterwards.
TEST(BatchArgs, FileChecksAfterTheList) {
    // A start of 2147483647 leaves room for exactly one number. The parse still succeeds, with no
    // FILE yet, because how many there will be is known only once the list is read.
    BatchArgsResult r = ParseBatchArgs({"--out", "d", "--start", "2147483647", "--files-from", "l"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NE(BatchFilesError(r.options).find("the list \"l\" is empty"), std::string::npos);
    // The test fills in the FILEs itself, standing in for the reading of the list. One FILE takes
    // the number 2147483647, which still fits, so the error text is empty.
    r.options.files = {"a.jpg"};
    EXPECT_EQ(BatchFilesError(r.options), "");
    r.options.files.push_back("b.jpg");
    // The second FILE would need 2147483648, one more than the largest 32-bit signed number.
    EXPECT_NE(BatchFilesError(r.options).find("with 2 files would number past 2147483647"), std::string::npos);
}

// The arguments are passed exactly as the row has them, so a row must be right in everything but
// the mistake it is about. Otherwise another error, such as the missing --out of the first row,
// could be reported in its place.
TEST(BatchArgs, UsageErrors) {
    const struct {
        // An option that needs a value takes whatever comes next: in the row ending in --max-bytes
        // a.jpg, the photo's name is read as the size and refused as one. In -0x the -0 is a good
        // option, so the complaint is about -x alone.
        std::vector<std::string> args;
        // A part of the message that must appear somewhere in it. Messages give the full option
        // name even when the user wrote something shorter: --vers=1 is answered with --version,
        // and -0 with --null.
        const char* mentions;
    } cases[] = {
        {{"a.jpg"}, "--out"},
        {{"--out", "d"}, "FILE"},
        {{"--out"}, "needs a value"},
        {{"--out", "d", "--size", "0x600", "a.jpg"}, "--size"},
        {{"--out", "d", "--size", "800x10001", "a.jpg"}, "--size"},
        {{"--out", "d", "--size", "800", "a.jpg"}, "--size"},
        {{"--out", "d", "--size", "800x", "a.jpg"}, "--size"},
        {{"--out", "d", "--size", " 800x600", "a.jpg"}, "--size"},
        {{"--out", "d", "--quality", "0", "a.jpg"}, "--quality"},
        {{"--out", "d", "--quality", "101", "a.jpg"}, "--quality"},
        {{"--out", "d", "--quality", "7q", "a.jpg"}, "--quality"},
        {{"--out", "d", "--start", "2147483648", "a.jpg"}, "--start"},
        {{"--out", "d", "--start", "", "a.jpg"}, "--start"},
        {{"--out", "d", "--start", "2147483647", "a.jpg", "b.jpg"}, "2147483647"},
        {{"--out", "d", "--colour", "a.jpg"}, "--colour"},
        {{"--out", "d", "--jobs", "0", "a.jpg"}, "--jobs"},
        {{"--out", "d", "--jobs", "-2", "a.jpg"}, "--jobs"},
        {{"--out", "d", "--jobs", "1025", "a.jpg"}, "--jobs"},
        {{"--out", "d", "--jobs", "two", "a.jpg"}, "--jobs"},
        {{"--out", "d", "--jobs=", "a.jpg"}, "--jobs"},
        {{"--out", "d", "a.jpg", "--jobs"}, "needs a value"},
        {{"--out", "d", "--null", "a.jpg"}, "--null describes the list of --files-from"},
        {{"--out", "d", "-0", "a.jpg"}, "--null describes the list of --files-from"},
        {{"--out", "d", "--files-from", "l", "--files-from", "m"}, "only once"},
        {{"--out", "d", "--files-from="}, "--files-from needs a file"},
        {{"--out", "d", "--files-from"}, "--files-from needs a value"},
        {{"--out", "d", "--progress=1", "a.jpg"}, "--progress takes no value"},
        {{"--out", "d", "--no-progress=", "a.jpg"}, "--no-progress takes no value"},
        {{"--out", "d", "--null=x", "--files-from", "l"}, "--null takes no value"},
        {{"--", "--version"}, "--out"},
        // Each written path is printed as one line, so neither part of it may break one.
        {{"--out", "d\nx", "a.jpg"}, "--out must be a folder without a line break"},
        {{"--out=d\r", "a.jpg"}, "--out must be a folder without a line break"},
        {{"--out", "d", "--prefix", "p\n", "a.jpg"}, "--prefix must be text without a line break"},
        {{"--out", "d", "--prefix=\rp", "a.jpg"}, "--prefix must be text without a line break"},
        // --name: its own errors (tests/batch/nametemplate_test.cpp has them all), and its company.
        {{"--out", "d", "--name", "a/{n}", "a.jpg"}, "--name must not hold a /"},
        {{"--out", "d", "--name=x\n{n}", "a.jpg"}, "--name must be text without a line break"},
        {{"--out", "d", "--name", "{x}", "a.jpg"}, "--name has an unknown field {x}"},
        {{"--out", "d", "--name", "{n", "a.jpg"}, "never closed"},
        {{"--out", "d", "--name", "", "a.jpg"}, "--name needs a template"},
        {{"--out", "d", "a.jpg", "--name"}, "--name needs a value"},
        {{"--out", "d", "--prefix", "p", "--name", "{n}", "a.jpg"}, "--prefix and --name cannot be given together"},
        {{"--out", "d", "--name", "{n}", "--prefix=", "a.jpg"}, "--prefix and --name cannot be given together"},
        // --fit and --no-enlarge.
        {{"--out", "d", "--fit", "0x600", "a.jpg"}, "--fit must be WIDTHxHEIGHT"},
        {{"--out", "d", "--fit=600", "a.jpg"}, "--fit must be WIDTHxHEIGHT"},
        {{"--out", "d", "--fit", "600x600", "--size", "800x600", "a.jpg"}, "--size and --fit cannot be given"},
        {{"--out", "d", "--size", "800x600", "--fit", "600x600", "a.jpg"}, "--size and --fit cannot be given"},
        {{"--out", "d", "--no-enlarge", "a.jpg"}, "--no-enlarge needs --fit"},
        {{"--out", "d", "--size", "800x600", "--no-enlarge", "a.jpg"}, "--no-enlarge needs --fit"},
        {{"--out", "d", "--fit", "600x600", "--no-enlarge=yes", "a.jpg"}, "--no-enlarge takes no value"},
        // Short options that other tools have are no file names here: the photo after them
        // would otherwise be converted at the default quality.
        {{"--out", "d", "-q", "95", "a.jpg"}, "unknown option -q (a FILE whose name starts with - goes after --"},
        {{"--out", "d", "-s", "800x600", "a.jpg"}, "unknown option -s"},
        {{"--out", "d", "a.jpg", "-j", "2"}, "unknown option -j"},
        {{"--out", "d", "-0x", "--files-from", "l"}, "unknown option -x"},
        {{"--out", "d", "-"}, "- is no FILE: photos are not read from standard input (a file named - is ./-)"},
        {{"--out", "d", "a.jpg", "--", "-"}, "- is no FILE"},
        {{"--out", "d", "--help=yes", "a.jpg"}, "--help takes no value"},
        {{"--out", "d", "--vers=1", "a.jpg"}, "--version takes no value"},
        {{"--out", "d", "--p", "x", "a.jpg"}, "option --p is ambiguous: --prefix, --progress"},
        {{"--out", "d", "--no", "a.jpg"}, "option --no is ambiguous: --no-enlarge, --no-progress, --no-clobber"},
        {{"--out", "d", "--colour=red", "a.jpg"}, "unknown option --colour"},
        {{"--out", "d", "a.jpg", "--qual"}, "--quality needs a value"},
        {{"--out", "d", "--prefix", "../x", "a.jpg"},
         "--prefix must not hold a / (it names files in the --out folder)"},
        {{"--out", "d", "--prefix=a/", "a.jpg"}, "--prefix must not hold a /"},
        {{"--out", "d", "--max-bytes", "0", "a.jpg"}, "--max-bytes must be a size of at least 1 byte"},
        {{"--out", "d", "--max-bytes", "1.5M", "a.jpg"}, "--max-bytes must be a size"},
        {{"--out", "d", "--max-bytes=", "a.jpg"}, "--max-bytes must be a size"},
        {{"--out", "d", "--max-bytes", "20KQ", "a.jpg"}, "--max-bytes must be a size"},
        {{"--out", "d", "--max-bytes", "a.jpg"}, "--max-bytes must be a size"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const BatchArgsResult r = ParseBatchArgs(c.args);
        EXPECT_FALSE(r.ok);
        // The text may stand anywhere in the message, so wording around it can change without
        // touching the table. The whole message is printed when it is not found.
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
    }
    // Other control bytes stay allowed in both: only their printing on standard error is quoted.
    const BatchArgsResult odd = ParseBatchArgs({"--out", "d\x1B[2J", "--prefix", "p\t\a", "a\nb.jpg"});
    // The line break in the FILE's name is accepted here, unlike one in --out or --prefix: without
    // --name the output is called by prefix and number, so the FILE's own name never reaches the
    // printed path.
    ASSERT_TRUE(odd.ok) << odd.error;
    // The 1 after \a is the run's first number, not part of the escape. The control bytes go into
    // the path unchanged, without quoting.
    EXPECT_EQ(BatchOutputPath(odd.options, 0).path, "d\x1B[2J/p\t\a1.jpg");
    // The last number exactly 2147483647 is fine.
    EXPECT_TRUE(ParseBatchArgs({"--out", "d", "--start", "2147483646", "a.jpg", "b.jpg"}).ok);
    // The ends of the --jobs range.
    EXPECT_EQ(ParseBatchArgs({"--out", "d", "--jobs=1", "a.jpg"}).options.jobs, 1);
    // UsageErrors has the other side of both ends: 0 and 1025 are refused.
    EXPECT_EQ(ParseBatchArgs({"--out", "d", "--jobs", "1024", "a.jpg"}).options.jobs, 1024);
}

// The command line has a bad quality, no --out and no FILE, each an error on its own. Since --help
// comes last and still wins, the parser must not give up at the first mistake it meets.
TEST(BatchArgs, HelpWinsThenVersion) {
    BatchArgsResult r = ParseBatchArgs({"--quality", "0", "--version", "--help"});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.options.help);
    // Without --help, --version wins over the bad quality.
    r = ParseBatchArgs({"--quality", "0", "--version"});
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.options.help);
    EXPECT_TRUE(r.options.version);
    // These are looked up as plain parts of the usage text. 800x600 and 70 are the defaults that
    // DefaultsAreTheWindowsValues checks, so changing a default means changing the usage text and
    // both tests.
    for (const char* word : {"--out",
                             "--prefix",
                             "--name TEMPLATE",
                             "{n:K}",
                             "{stem}",
                             "--start",
                             "--size",
                             "--fit WxH",
                             "--no-enlarge",
                             "--quality",
                             "--files-from",
                             "-0, --null",
                             "--progress",
                             "--no-progress",
                             "--auto-orient",
                             "--keep-icc",
                             "--strict",
                             "--version",
                             "-h, --help",
                             "800x600",
                             "70",
                             "written (2 damaged), 1 failed in",
                             "Exit status"})
        EXPECT_NE(BatchUsage().find(word), std::string::npos) << word;
    // Every line fits a terminal of 80 columns (the text is ASCII, one column a byte).
    std::size_t begin = 0;
    // Here begin is the start of a line and end its line break, so end - begin is the length
    // without the break. For "ab\ncd\n" the pairs are 0, 2 and 3, 5, and begin finishes at 6, the
    // size of the text.
    for (std::size_t end; (end = BatchUsage().find('\n', begin)) != std::string::npos; begin = end + 1)
        EXPECT_LE(end - begin, 80u) << BatchUsage().substr(begin, end - begin);
    // The loop leaves begin just after the last line break. If it is not the end of the text, a
    // last line without a break was left out of the width check above.
    EXPECT_EQ(begin, BatchUsage().size()) << "the text ends in a line break";
}

// GNU conventions: a value after = or as the next argument, unambiguous abbreviations, options
// after the FILEs, -- before a FILE that starts with -, short options grouped.
TEST(BatchArgs, GnuConventions) {
    // The abbreviations are just long enough to be unambiguous where it matters: --no-c and --no-p
    // each fit one option, while --no alone is refused in UsageErrors.
    const BatchArgsResult r = ParseBatchArgs({"a.jpg", "--qual=90", "--ou", "d", "b.jpg", "--no-c", "--max=200k",
                                              "--no-p", "--j", "2", "--", "--c.jpg", "--quality=1"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.outDir, "d");
    // Still 90, because --quality=1 comes after -- and is therefore a FILE.
    EXPECT_EQ(r.options.quality, 90);
    EXPECT_TRUE(r.options.noClobber);
    // The k counts 1024 bytes and may be lower case: 200 * 1024 = 204800.
    EXPECT_EQ(r.options.maxBytes, 204800u);
    EXPECT_EQ(r.options.progress, ProgressMode::Off);
    EXPECT_EQ(r.options.jobs, 2);
    EXPECT_EQ(r.options.files, (std::vector<std::string>{"a.jpg", "b.jpg", "--c.jpg", "--quality=1"}));
    // -0 grouped with -h: --help wins as it always does.
    EXPECT_TRUE(ParseBatchArgs({"-0h"}).options.help);
    // Parsing twice starts afresh each time (getopt_long keeps its place in globals).
    for (int round = 0; round < 2; ++round) {
        const BatchArgsResult again = ParseBatchArgs({"--out", "e", "--max-bytes", "1M", "c.jpg"});
        ASSERT_TRUE(again.ok) << again.error;
        // M is 1024 * 1024 bytes.
        EXPECT_EQ(again.options.maxBytes, 1048576u);
        // The first command line of this test set --no-clobber, so a true here would mean that
        // options leak from one parse into the next.
        EXPECT_FALSE(again.options.noClobber);
        EXPECT_EQ(again.options.files, std::vector<std::string>{"c.jpg"});
    }
}

// --fit and --no-enlarge: the box and the flags; --size alone is the exact size it always was.
TEST(BatchArgs, FitOptions) {
    // The rows also show that the x between the two sizes may be a capital X, and that
    // --no-enlarge may come before the --fit it needs.
    const struct {
        std::vector<std::string> args;
        bool fit, noEnlarge;
        int32_t width, height;
    } cases[] = {
        {{"--fit", "600x400"}, true, false, 600, 400},
        {{"--fit=1X10000", "--no-enlarge"}, true, true, 1, 10000},
        {{"--no-enlarge", "--fit", "600x400", "--fit", "30x20"}, true, true, 30, 20},  // the last --fit counts
        {{"--size", "640x480"}, false, false, 640, 480},
    };
    for (const auto& c : cases) {
        // The row's options go between --out and the FILE, so a row holds nothing but what it is
        // about. UsageErrors covers the refused combinations.
        std::vector<std::string> args = {"--out", "d"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("a.jpg");
        const BatchArgsResult r = ParseBatchArgs(args);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.options.fit, c.fit);
        EXPECT_EQ(r.options.noEnlarge, c.noEnlarge);
        EXPECT_EQ(r.options.width, c.width);
        EXPECT_EQ(r.options.height, c.height);
        EXPECT_EQ(r.options.files, std::vector<std::string>{"a.jpg"});
    }
}

// Output paths: --prefix and --name through the one template, numbered from --start; a name
// that no file may have keeps its path, for the message, and carries the refusal.
TEST(BatchArgs, OutputNames) {
    // {n:3} pads to at least three digits: from 99 the numbers are 099, 100 and 101. In {{{stem}}}
    // the outer pairs are literal braces around the field, while braces in a --prefix are plain
    // text and need no doubling. A slash at the end of --out is not doubled in the path.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> paths;
    } cases[] = {
        {{"--out", "/out", "--prefix", "img", "--start", "9"}, {"/out/img9.jpg", "/out/img10.jpg", "/out/img11.jpg"}},
        {{"--out", "/out/", "--start", "-1"}, {"/out/-1.jpg", "/out/0.jpg", "/out/1.jpg"}},
        {{"--out", "/out", "--prefix", "a{b}"}, {"/out/a{b}1.jpg", "/out/a{b}2.jpg", "/out/a{b}3.jpg"}},
        {{"--out", "o", "--name", "{stem}-{n:3}", "--start", "99"},
         {"o/IMG_0001-099.jpg", "o/IMG_0001-100.jpg", "o/.jpg-101.jpg"}},
        {{"--out", "o", "--name", "{{{stem}}}"}, {"o/{IMG_0001}.jpg", "o/{IMG_0001}.jpg", "o/{.jpg}.jpg"}},
        {{"--out", "o", "--name", "{stem}"}, {"o/IMG_0001.jpg", "o/IMG_0001.jpg", "o/.jpg.jpg"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Two FILEs share the stem IMG_0001 in different folders, and the third has a name that is
        // nothing but .jpg, which counts as the stem and not as an extension.
        args.insert(args.end(), {"a/IMG_0001.JPG", "b/IMG_0001.jpg", "c/.jpg"});
        const BatchArgsResult r = ParseBatchArgs(args);
        ASSERT_TRUE(r.ok) << r.error;
        for (std::size_t k = 0; k < c.paths.size(); ++k) {
            // The number is --start plus the index k, so with --start 9 the third FILE gets 11.
            const BatchOutput output = BatchOutputPath(r.options, k);
            EXPECT_EQ(output.path, c.paths[k]) << k;
            // An empty refusal means that the name can be used. It is empty even for the template
            // {stem}, where the first two FILEs get the same path: two equal outputs are not
            // noticed at this point.
            EXPECT_EQ(output.refusal, "") << k;
        }
    }
    // These mistakes come from the FILE's name and not from the template, so the parse succeeds
    // and they show up per output. in/ ends in a slash and has an empty stem.
    const BatchArgsResult r = ParseBatchArgs({"--out", "o", "--name", "{stem}", "in/", "in/a\nb.jpg"});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(BatchOutputPath(r.options, 0).path, "o/.jpg");
    EXPECT_EQ(BatchOutputPath(r.options, 0).refusal, "in/: the name --name makes for it is empty before .jpg");
    EXPECT_EQ(BatchOutputPath(r.options, 1).path, "o/a\nb.jpg");
    // The path above keeps the raw line break, but the message quotes the FILE as a shell would,
    // with $'\n' as visible characters, so the message itself stays on one line.
    EXPECT_EQ(BatchOutputPath(r.options, 1).refusal,
              "'in/a'$'\\n''b.jpg': the name --name makes for it holds a line break (each written path is printed "
              "as one line)");
}

// Every mistake in a --name template is a usage error that says what it is and where.
TEST(BatchArgs, NameTemplateErrorsSayWhatAndWhere) {
    // 252 bytes and the 4 of .jpg make 256, one more than a file name can hold even before {n}
    // adds a digit.
    const std::string longText(252, 'x');
    // Byte positions in the messages count from 1: the brace in ab{stem is byte 3. A field runs to
    // the first closing brace, so {a{b} is one unknown field. K may not start with a zero, which
    // is why {n:04} is refused although 4 is in range.
    const struct {
        std::string text;
        std::string says;
    } cases[] = {
        {"", "--name needs a template, such as {stem} or trip{n:4}"},
        {"a/b{n}", "--name must not hold a / (it names files in the --out folder)"},
        {"a\n{n}", "--name must be text without a line break (each written path is printed as one line)"},
        {"{x}", "--name has an unknown field {x} (the fields are {n}, {n:K} and {stem}; {{ and }} are braces)"},
        {"{a{b}", "--name has an unknown field {a{b}"},
        {"{n:0}", "--name field {n:0} needs K from 1 to 10 in {n:K}"},
        {"{n:04}", "--name field {n:04} needs K from 1 to 10"},
        {"ab{stem", "--name has a { at byte 3 that is never closed (write {{ for a brace)"},
        {"a}b{n}", "--name has a } at byte 2 that closes no field (write }} for a brace)"},
        {longText + "{n}", "--name has 252 bytes of fixed text, more than a file name of 255 bytes with .jpg can hold"},
        {"..", "--name cannot be just .. (it names a folder)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const BatchArgsResult r = ParseBatchArgs({"--out", "o", "--name", c.text, "a.jpg"});
        EXPECT_FALSE(r.ok);
        // Searching backwards from position 0 can match only at the very start, so the message
        // must begin with the text and may go on after it. This is stricter than the search in
        // UsageErrors.
        EXPECT_EQ(r.error.rfind(c.says, 0), 0u) << r.error;
    }
}

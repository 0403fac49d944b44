// kavrino-batch --name end to end: names from {stem}, {n:K} and braces; two photos with one
// output, the first written and the later one failing with a line naming the first; names that
// no file may have failing their photo alone; mistakes in a template, and --name or --fit with
// options they exclude, as usage errors that write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

// {stem}, {n:4} and the braces make the names; the files are those that --prefix writes, under
// the new names.
TEST(KavrinoBatchName, NamesFromTheTemplate) {
    TempDir scratch;
    const std::string in = scratch.Path("in"), out = scratch.Path("out"), plain = scratch.Path("plain");
    for (const std::string& folder : {in, out, plain})
        fs::create_directories(folder);
    const std::string first = MakeJpeg(in + "/IMG_0001.JPG", 40, 30);
    const std::string second = MakeJpeg(in + "/beach.v2.jpg", 30, 40, "-quality 90 -progressive");
    const std::string files = " --size 20x10 --start 7 " + ShellQuote(first) + " " + ShellQuote(second);

    RunResult r = RunBatch(scratch, "--out " + ShellQuote(out) + " --name '{{{stem}}}-{n:4}'" + files);
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, out + "/{IMG_0001}-0007.jpg\n" + out + "/{beach.v2}-0008.jpg\n");
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"{IMG_0001}-0007.jpg", "{beach.v2}-0008.jpg"}));

    r = RunBatch(scratch, "--out " + ShellQuote(plain) + " --prefix p" + files);
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(ReadBytes(out + "/{IMG_0001}-0007.jpg"), ReadBytes(plain + "/p7.jpg"));
    EXPECT_EQ(ReadBytes(out + "/{beach.v2}-0008.jpg"), ReadBytes(plain + "/p8.jpg"));
}

// Two IMG_0001.jpg from different folders with --name '{stem}': the first is written, the second
// fails before it is read with a line naming the first one's source, nothing is replaced, and the
// run goes on; the same with one photo at a time.
TEST(KavrinoBatchName, TwoPhotosWithOneOutput) {
    TempDir scratch;
    const std::string a = scratch.Path("a"), b = scratch.Path("b"), out = scratch.Path("out");
    for (const std::string& folder : {a, b, out, scratch.Path("alone")})
        fs::create_directories(folder);
    const std::string first = Cjpeg(scratch, "a/IMG_0001.jpg", TestPicture(48, 32, 1), "-quality 90");
    const std::string second = Cjpeg(scratch, "b/IMG_0001.jpg", TestPicture(48, 32, 2), "-quality 90");
    const std::string other = Cjpeg(scratch, "b/other.jpg", TestPicture(32, 48, 3), "-quality 90");
    const std::vector<uint8_t> secondBytes = ReadBytes(second);
    // What the first photo gives on its own.
    ASSERT_EQ(
        RunBatch(scratch, "--out " + ShellQuote(scratch.Path("alone")) + " --size 24x16 " + ShellQuote(first)).exit, 0);
    const std::string output = out + "/IMG_0001.jpg";
    const std::string expectedErr = output + ": cannot write: it is the output of " + first +
                                    ", an earlier FILE of this run, and is not replaced\n";
    for (const char* jobs : {"", " --jobs 1"}) {
        SCOPED_TRACE(jobs);
        const RunResult r =
            RunBatch(scratch, "--out " + ShellQuote(out) + " --name '{stem}' --size 24x16" + jobs + " " +
                                  ShellQuote(first) + " " + ShellQuote(second) + " " + ShellQuote(other));
        EXPECT_EQ(r.exit, 1);
        EXPECT_EQ(r.out, output + "\n" + out + "/other.jpg\n");
        EXPECT_EQ(r.err, expectedErr);
        EXPECT_EQ(Listing(out), (std::vector<std::string>{"IMG_0001.jpg", "other.jpg"}));
        EXPECT_EQ(ReadBytes(output), ReadBytes(scratch.Path("alone/1.jpg")));
        EXPECT_EQ(ReadBytes(second), secondBytes);
    }
}

// A name that no file may have fails its photo alone, before it is read, as a save of that name
// with the reason; the others are written.
TEST(KavrinoBatchName, NamesThatNoFileMayHave) {
    TempDir scratch;
    const std::string in = scratch.Path("in"), out = scratch.Path("out");
    fs::create_directories(in);
    fs::create_directories(out);
    const std::string dots = MakeJpeg(in + "/..jpg", 20, 20);
    const std::string broken = MakeJpeg(in + "/a\nb.jpg", 20, 20);
    const std::string good = MakeJpeg(in + "/good.jpg", 20, 20);
    const std::string longName = in + "/" + std::string(251, 's') + ".JPG";  // 255 bytes, the most a name may have
    fs::copy_file(good, longName);

    RunResult r = RunBatch(scratch, "--out " + ShellQuote(out) + " --name '{stem}' --size 8x8 " + ShellQuote(dots) +
                                        " " + ShellQuote(broken) + " " + ShellQuote(good));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, out + "/good.jpg\n");
    std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0], dots + ": the name --name makes for it is . or .. before .jpg");
    // The line break is shown escaped, as the shell would read the name back.
    EXPECT_EQ(lines[1], "'" + in +
                            "/a'$'\\n''b.jpg': the name --name makes for it holds a line break (each written "
                            "path is printed as one line)");

    r = RunBatch(scratch, "--out " + ShellQuote(out) + " --name 'x{stem}' --size 8x8 --start 5 " +
                              ShellQuote(longName) + " " + ShellQuote(good));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, out + "/xgood.jpg\n");
    EXPECT_EQ(r.err, longName + ": the name --name makes for it has 256 bytes, more than the limit of 255\n");
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"good.jpg", "xgood.jpg"}));
}

// Mistakes in a template and options that exclude each other: status 2, one message, nothing
// written.
TEST(KavrinoBatchName, UsageErrorsWriteNothing) {
    TempDir scratch;
    const std::string out = scratch.Path("out");
    fs::create_directories(out);
    const std::string photo = ShellQuote(MakeJpeg(scratch.Path("p.jpg"), 40, 30));
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {"--name 'a/{n}'", "--name must not hold a /"},
        {"--name '{n'", "--name has a { at byte 1 that is never closed"},
        {"--name 'x}'", "--name has a } at byte 2 that closes no field"},
        {"--name '{size}'", "--name has an unknown field {size}"},
        {"--name '{n:12}'", "--name field {n:12} needs K from 1 to 10"},
        {"--name ''", "--name needs a template"},
        {"--name \"$(printf 'a\\nb')\"", "--name must be text without a line break"},
        {"--prefix p --name '{n}'", "--prefix and --name cannot be given together"},
        {"--fit 600x600 --size 800x600", "--size and --fit cannot be given together"},
        {"--fit 600", "--fit must be WIDTHxHEIGHT"},
        {"--no-enlarge", "--no-enlarge needs --fit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult r = RunBatch(scratch, "--out " + ShellQuote(out) + " " + c.args + " " + photo);
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("kavrino-batch: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(Lines(r.err).size(), 2u) << r.err;  // the message, then the pointer to --help
        EXPECT_TRUE(Listing(out).empty());
    }
}

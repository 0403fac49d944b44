// A long list shared out in pieces over GNU parallel, each piece with the start number it has in the
// whole list, writes the same files, name for name and byte for byte, as one run over the list.
// The recipe is the README's and the manual page's (kavrino-batch section, EXAMPLES), with the
// local machine ":" as the only login and pieces of 3 instead of 1000.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "cli_support.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;

TEST(Shards, PiecesOverGnuParallelEqualOneRun) {
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    ASSERT_EQ(RunShell(scratch, "command -v parallel").exit, 0)
        << "GNU parallel is missing (scripts/deps.sh installs it)";
    const fs::path in = dir / "in";
    fs::create_directories(in / "more");
    fs::create_directories(dir / "whole");
    fs::create_directories(dir / "pieces");
    // Ten photos, each different, two with names that only a NUL-ended list carries, and one file
    // that is no JPEG, so that a failure inside a piece uses up its number there too.
    for (int k = 0; k < 10; ++k) {
        const std::string name = k == 3   ? "with\nnewline.jpg"
                                 : k == 6 ? "blank and 'quote'.JPG"
                                          : "p" + std::to_string(k) + ".jpg";
        MakeJpeg((k % 2 ? in : in / "more") / name, 40 + 7 * k, 30 + 5 * k,
                 k % 3 ? "-quality 90" : "-quality 80 -progressive");
    }
    WriteText(in / "broken.jpg", "not a jpeg");

    const std::string exeDir = fs::path(KAVRINO_BATCH_EXE).parent_path().string();
    const RunResult whole = RunShell(scratch, "cd " + ShellQuote(scratch.Dir()) + " && PATH=" + ShellQuote(exeDir) +
                                                  ":$PATH && find in -iname '*.jpg' -print0 | sort -z > list && "
                                                  "kavrino-batch --out whole --prefix trip -0 --files-from - < list");
    EXPECT_EQ(whole.exit, 1);
    const RunResult pieces = RunShell(
        scratch, "cd " + ShellQuote(scratch.Dir()) + " && PATH=" + ShellQuote(exeDir) +
                     ":$PATH && parallel --pipe -N3 --recend '\\0' --keep-order --sshlogin : < list "
                     "'kavrino-batch --out pieces --prefix trip --start $(( ({#} - 1) * 3 + 1 )) -0 --files-from -'");
    EXPECT_EQ(pieces.exit, 1) << pieces.err;  // parallel's status: the number of pieces that failed

    const std::vector<std::string> names = Listing(dir / "whole");
    EXPECT_EQ(names.size(), 10u);
    EXPECT_EQ(Listing(dir / "pieces"), names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string bytes = ReadText(dir / "whole" / name);
        EXPECT_GT(bytes.size(), 100u);
        EXPECT_TRUE(ReadText(dir / "pieces" / name) == bytes) << "the bytes differ";
    }
    // --keep-order gives the written paths in list order, as one run prints them.
    std::string expected = whole.out;
    for (std::size_t at = 0; (at = expected.find("whole/", at)) != std::string::npos; at += 7)
        expected.replace(at, 6, "pieces/");
    EXPECT_EQ(pieces.out, expected);
    EXPECT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), 10);
}

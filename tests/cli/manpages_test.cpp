// The manual pages render with man -l without a warning, and they, the completion and --help name
// the same options; the completion offers what each place wants; cmake --install puts the pages
// and the completion where man and bash look for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batchargs.h"
#include "cli_support.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

const std::string kManDir = std::string(KAVRINO_BUILD_DIR) + "/man/";
const std::string kCompletion = std::string(KAVRINO_SOURCE_DIR) + "/cli/kavrino-batch.bash";

RunResult RenderPage(const TempDir& dir, const std::string& page, const std::string& locale = "C.UTF-8") {
    return RunShell(dir, "LC_ALL=" + locale + " MANWIDTH=80 MANPAGER=cat man --warnings -l " + ShellQuote(page));
}

// The options that open a line: "  -0, --null   the paths..." gives -0 and --null.
std::set<std::string> OptionsOpeningLines(const std::vector<std::string>& lines, std::size_t indent) {
    std::set<std::string> options;
    for (const std::string& line : lines) {
        if (line.size() <= indent || line.compare(0, indent, std::string(indent, ' ')) != 0 || line[indent] != '-')
            continue;
        std::istringstream words(line.substr(indent));
        for (std::string word; words >> word && word[0] == '-';) {
            if (word.back() == ',') word.pop_back();
            options.insert(word);
        }
    }
    return options;
}

// What the completion offers after the words (the last one is the word being completed) in the
// folder "files" of dir, sorted.
std::vector<std::string> Complete(const TempDir& dir, const std::vector<std::string>& words) {
    fs::create_directories(dir.Path("files"));
    WriteText(dir.Path("driver.sh"),
              "source \"$1\"; shift\n"
              "COMP_WORDS=(kavrino-batch \"$@\"); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
              "_kavrino_batch; printf '%s\\n' \"${COMPREPLY[@]}\" | grep -v '^$' || true\n");
    // The home folder is the test's folder, for words that start with ~ or $HOME.
    std::string command = "cd " + ShellQuote(dir.Path("files")) + " && HOME=" + ShellQuote(dir.Dir()) + " bash " +
                          ShellQuote(dir.Path("driver.sh")) + " " + ShellQuote(kCompletion);
    for (const std::string& w : words)
        command += " " + ShellQuote(w);
    const RunResult r = RunShell(dir, command);
    EXPECT_EQ(r.exit, 0) << r.err;
    std::vector<std::string> offered = Lines(r.out);
    std::sort(offered.begin(), offered.end());
    return offered;
}

}  // namespace

TEST(ManPages, RenderWithoutWarnings) {
    TempDir dir;
    const struct {
        const char* page;
        std::vector<std::string> shows;
    } cases[] = {
        {"kavrino-batch.1",
         {"kavrino-batch - resize JPEG photos",
          "--files-from LIST",
          "-0, --null",
          "--no-progress",
          "150 written (2 damaged), 1 failed in 6.1 s",
          "--auto-orient",
          "--keep-icc",
          "--strict",
          "parallel --pipe -N1000 --recend '\\0'",
          "EXIT STATUS",
          "--name TEMPLATE",
          "{n:K}",
          "--fit WxH",
          "--no-enlarge",
          "600x338",
          "--name '{stem}-small'",
          "--max-bytes SIZE",
          "--no-clobber",
          "2 skipped (exist)",
          "128+N",
          "xargs",
          "--size 1024x768 --quality 85",
          "mkdir -p ~/small",
          "2026-12-17"}},
        {"kavrino.1",
         {"kavrino - resize a batch", "作成", "自動で発番する", "800*600ピクセルで保存しました", "--version"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const RunResult r = RenderPage(dir, kManDir + c.page);
        EXPECT_EQ(r.exit, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("Kavrino " KAVRINO_VERSION), std::string::npos) << r.out;
        for (const std::string& text : c.shows)
            EXPECT_NE(r.out.find(text), std::string::npos) << text;
        // Where the terminal has no UTF-8 the Japanese texts are left out, without a warning.
        const RunResult ascii = RenderPage(dir, kManDir + c.page, "C");
        EXPECT_EQ(ascii.exit, 0);
        EXPECT_EQ(ascii.err, "");
        EXPECT_NE(ascii.out.find("Kavrino " KAVRINO_VERSION), std::string::npos);
    }
}

// --help, the manual page and the completion list one and the same set of options.
TEST(ManPages, HelpPageAndCompletionNameTheSameOptions) {
    const std::set<std::string> help = OptionsOpeningLines(Lines(BatchUsage()), 2);
    EXPECT_EQ(help, (std::set<std::string>{"--out",      "--prefix",     "--name",     "--start",       "--size",
                                           "--fit",      "--no-enlarge", "--quality",  "--max-bytes",   "--no-clobber",
                                           "--jobs",     "--files-from", "-0",         "--null",        "--auto-orient",
                                           "--keep-icc", "--strict",     "--progress", "--no-progress", "--version",
                                           "-h",         "--help",       "--"}));

    TempDir dir;
    const std::vector<std::string> page = Lines(RenderPage(dir, kManDir + "kavrino-batch.1").out);
    const auto options = std::find(page.begin(), page.end(), "OPTIONS");
    const auto output = std::find(page.begin(), page.end(), "OUTPUT");
    ASSERT_LT(options, output);
    EXPECT_EQ(OptionsOpeningLines({options, output}, 7), help);

    const std::vector<std::string> offered = Complete(dir, {"-"});
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), help);
}

TEST(ManPages, CompletionOffersWhatEachPlaceWants) {
    TempDir dir;
    const fs::path files = dir.Path("files");
    for (const char* folder : {"my dir", "sub"})
        fs::create_directories(files / folder);
    for (const char* file : {"a.jpg", "B.JPG", "c.png", "d.JPEG", "list.txt", "-x.jpg", "my dir/in.jpg"})
        WriteText(files / file, "");
    using V = std::vector<std::string>;
    const struct {
        V words;
        V offered;
    } cases[] = {
        {{"--q"}, {"--quality"}},
        {{"--out", ""}, {"my dir", "sub"}},
        {{"--out", "=", ""}, {"my dir", "sub"}},
        {{"--out", "=", "m"}, {"my dir"}},
        {{"--files-from", ""}, {"-", "-x.jpg", "B.JPG", "a.jpg", "c.png", "d.JPEG", "list.txt", "my dir", "sub"}},
        {{"--out", "sub", ""}, {"-x.jpg", "B.JPG", "a.jpg", "d.JPEG", "my dir", "sub"}},
        {{"--out", "~/files/m"}, {dir.Path("files/my dir")}},
        {{"--out", "$HOME/files/s"}, {dir.Path("files/sub")}},
        {{"--out", "${HOME}/fi"}, {dir.Path("files")}},
        {{"--out", "sub", "~/files/d"}, {dir.Path("files/d.JPEG")}},
        {{"--max-bytes", "2"}, {"200K", "2M"}},
        {{"--out", "sub", "my dir/"}, {"my dir/in.jpg"}},
        {{"--", "-"}, {"-x.jpg"}},
        {{"--quality", ""}, {"70", "80", "85", "90"}},
        {{"--size", "1"}, {"1024x768", "1280x720", "1920x1080"}},
        {{"--fit", "1"}, {"1024x768", "1280x720", "1920x1080"}},
        {{"--no"}, {"--no-clobber", "--no-enlarge", "--no-progress"}},
        {{"--fit", "800x600", "--na"}, {"--name"}},
        {{"--prefix", ""}, {}},
        {{"--name", ""}, {}},
        {{"--start", ""}, {}},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& w : c.words)
            joined += "[" + w + "] ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(Complete(dir, c.words), c.offered);
    }
}

// cmake --install puts both pages where man finds them and the completion where bash loads it.
TEST(ManPages, InstalledWhereManAndBashLook) {
    TempDir dir;
    const fs::path prefix = dir.Path("prefix");
    RunResult r = RunShell(dir, ShellQuote(KAVRINO_CMAKE) + " --install " + ShellQuote(KAVRINO_BUILD_DIR) +
                                    " --prefix " + ShellQuote(prefix.string()));
    ASSERT_EQ(r.exit, 0) << r.err;
    for (const char* page : {"kavrino.1", "kavrino-batch.1"}) {
        SCOPED_TRACE(page);
        EXPECT_EQ(ReadText(prefix / "share/man/man1" / page), ReadText(kManDir + page));
        const std::string name = std::string(page).substr(0, std::string(page).size() - 2);
        r = RunShell(dir, "MANPATH=" + ShellQuote((prefix / "share/man").string()) + " man -w " + name);
        EXPECT_EQ(r.out, (prefix / "share/man/man1" / page).string() + "\n") << r.err;
    }
    EXPECT_EQ(ReadText(prefix / "share/bash-completion/completions/kavrino-batch"), ReadText(kCompletion));
    // bash-completion loads a command's file by the command's name; sourced, it registers the function.
    r = RunShell(
        dir, "bash -c " + ShellQuote("source " +
                                     ShellQuote((prefix / "share/bash-completion/completions/kavrino-batch").string()) +
                                     " && complete -p kavrino-batch"));
    EXPECT_EQ(r.out, "complete -F _kavrino_batch kavrino-batch\n");
}

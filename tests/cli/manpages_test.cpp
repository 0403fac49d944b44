// The manual pages, English and Japanese, render with man -l without a warning, and they, the
// completion and --help name the same options; the completion offers what each place wants; cmake
// --install puts the pages where man looks for an English and a Japanese user, and the completion
// where bash looks for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/batchargs.h"
#include "cli_support.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// The pages are taken from the build folder and the completion from the source folder. The closing
// slash lets the tests append a page name such as ja/kavrino.1 directly.
const std::string kManDir = std::string(KAVRINO_BUILD_DIR) + "/man/";
const std::string kCompletion = std::string(KAVRINO_SOURCE_DIR) + "/cli/kavrino-batch.bash";

RunResult RenderPage(const TempDir& dir, const std::string& page, const std::string& locale = "C.UTF-8") {
    // A width of 80 fixes where lines break, so the fragments the tests look for are not split
    // differently from one terminal to another. cat in place of a pager lets the page run straight
    // into the caught output, and --warnings sends the formatter's complaints to standard error,
    // which the tests want empty.
    return RunShell(dir, "LC_ALL=" + locale + " MANWIDTH=80 MANPAGER=cat man --warnings -l " + ShellQuote(page));
}

// The UTF-8 locales a reader of the pages may have here: C.UTF-8 always, and ja_JP.UTF-8 where
// it was generated (locale -a spells it ja_JP.utf8).
std::vector<std::string> Utf8Locales(const TempDir& dir) {
    // C.UTF-8 stays first and the Japanese locale, if found, goes last: the install test looks at
    // back() to learn whether it is there.
    std::vector<std::string> locales = {"C.UTF-8"};
    const std::vector<std::string> installed = Lines(RunShell(dir, "locale -a").out);
    if (std::find(installed.begin(), installed.end(), "ja_JP.utf8") != installed.end())
        locales.push_back("ja_JP.UTF-8");
    return locales;
}

// The options that open a line: "  -0, --null   the paths..." gives -0 and --null.
std::set<std::string> OptionsOpeningLines(const std::vector<std::string>& lines, std::size_t indent) {
    std::set<std::string> options;
    for (const std::string& line : lines) {
        // The size test comes first because line[indent] is read after it. With an indent of 2, "
        // -0, --null" passes, while a line indented by 6 has a blank at index 2 and is skipped, so
        // dashes in continuation lines do not count.
        if (line.size() <= indent || line.compare(0, indent, std::string(indent, ' ')) != 0 || line[indent] != '-')
            continue;
        std::istringstream words(line.substr(indent));
        // Stops at the first word without a dash, so an option's argument and its description add
        // nothing, even if they name other options further on.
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
    // Does nothing when the folder exists, so a test can fill it before calling. The driver script
    // lies beside it, not in it, and so is never among the offered files.
    fs::create_directories(dir.Path("files"));
    // Plays bash's part: it sets the words and the index of the last one, calls the function and
    // prints its replies one per line. For --out and an empty word COMP_WORDS has three entries
    // and COMP_CWORD is 2. With no replies printf still prints an empty line; grep drops it, and
    // "|| true" hides the status 1 that grep then returns.
    WriteText(dir.Path("driver.sh"),
              "source \"$1\"; shift\n"
              "COMP_WORDS=(kavrino-batch \"$@\"); COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
              "_kavrino_batch; printf '%s\\n' \"${COMPREPLY[@]}\" | grep -v '^$' || true\n");
    // The home folder is the test's folder, for words that start with ~ or $HOME.
    std::string command = "cd " + ShellQuote(dir.Path("files")) + " && HOME=" + ShellQuote(dir.Dir()) + " bash " +
                          ShellQuote(dir.Path("driver.sh")) + " " + ShellQuote(kCompletion);
    // Quoted, so that ~, $HOME and blanks reach the completion as typed and the shell here does
    // not expand them.
    for (const std::string& w : words)
        command += " " + ShellQuote(w);
    const RunResult r = RunShell(dir, command);
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(r.exit, 0) << r.err;
    std::vector<std::string> offered = Lines(r.out);
    // Plain byte order: "-" comes before capitals and capitals before small letters. The expected
    // lists in the tests must be written in that order.
    std::sort(offered.begin(), offered.end());
    return offered;
}

}  // namespace

TEST(ManPages, RenderWithoutWarnings) {
    TempDir dir;
    const struct {
        const char* page;
        // Fragments that must appear somewhere in the rendered page, in whatever order. Each has
        // to fit on one rendered line, since a line break inside it would hide it from find.
        std::vector<std::string> shows;
    } cases[] = {
        {"kavrino-batch.1",
         {"kavrino-batch - resize photos to one exact size",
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
          "in/a.jpg: cannot read: No such file or directory",
          "out/1.jpg: cannot write: Permission denied",
          "in/b.jpg: cannot read: Not a JPEG file: starts with 0x47 0x49",
          "(libjpeg error 53); this file is a GIF image, a format",
          "in/c.png: cannot read: IHDR: CRC error",
          "(libpng, reading a PNG image)",
          "in/anim.webp: only its first picture is converted (the file",
          "(c⋅a + 255⋅(255 − a) + 127) / 255",
          "--fit 1200x1200 --out web",
          "IMG_0001.HEIC shot.png pic.webp photo.avif",
          "in/cut.jpg: damaged: Premature end of JPEG file",
          "(libjpeg warning 123); everything below row 1234 or so",
          "'in/a'$'\\n''b.jpg': cannot read: ...",
          "ENVIRONMENT",
          "LC_ALL, LC_MESSAGES, LANG, LANGUAGE",
          "LANGUAGE=ja kavrino-batch --out ~/small *.jpg",
          "LC_ALL=C kavrino-batch --out ~/small *.jpg",
          "2026-12-18"}},
        {"kavrino.1",
         {"kavrino - resize a batch", "作成", "自動で発番する", "800*600ピクセルで保存しました", "--version"}},
        {"ja/kavrino-batch.1",
         {"kavrino-batch - 写真を指定どおりの大きさに",
          "書式",
          "--files-from LIST",
          "-0, --null",
          "--no-progress",
          "--auto-orient",
          "--keep-icc",
          "--strict",
          "--name TEMPLATE",
          "{n:K}",
          "--fit WxH",
          "--no-enlarge",
          "--max-bytes SIZE",
          "--no-clobber",
          "128+N",
          "終了ステータス",
          "in/a.jpgの読み込みに失敗しました。ファイルを開けません",
          "in/b.jpgの読み込みに失敗しました。",
          "JPEG エラー #53 (Not a JPEG file: starts with 0x47 0x49)。",
          "このファイルは GIF 画像で、kavrino-batch の読めない形式です。",
          "in/c.pngの読み込みに失敗しました。IHDR: CRC error",
          "(libpng による PNG 画像の読み込み)。",
          "in/anim.webp には複数の画像 (アニメーションや連続画像) があり、",
          "--fit 1200x1200 --out web",
          "in/cut.jpgは破損しています。JPEG 警告 #123 (Premature end of JPEG file)。",
          "上から 1234 行目あたりより下が欠けていて、灰色になります。",
          "150 枚書き出し (2 枚破損)、2 枚スキップ (既存)、1 枚失敗、6.1 秒",
          "'in/a'$'\\n''b.jpg'の読み込みに失敗しました。",
          "環境変数",
          "LC_ALL, LC_MESSAGES, LANG, LANGUAGE",
          "LANGUAGE=ja kavrino-batch --out ~/small *.jpg",
          "LC_ALL=C kavrino-batch --out ~/small *.jpg",
          "parallel --pipe -N1000 --recend '\\0'",
          "mkdir -p ~/small",
          "関連項目",
          "2026-12-18"}},
        {"ja/kavrino.1",
         {"kavrino - JPEG 写真を", "作成", "自動で発番する", "800*600ピクセルで保存しました", "--version",
          "~/.config/kavrino/kavrino.ini", "DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM", "終了ステータス"}},
    };
    const std::vector<std::string> locales = Utf8Locales(dir);
    for (const auto& c : cases) {
        for (const std::string& locale : locales) {
            SCOPED_TRACE(std::string(c.page) + " under " + locale);
            const RunResult r = RenderPage(dir, kManDir + c.page, locale);
            EXPECT_EQ(r.exit, 0);
            // The formatter's warnings need not change man's exit status, so the empty standard
            // error is what proves there were none.
            EXPECT_EQ(r.err, "");
            // KAVRINO_VERSION is a string literal that the compiler joins to the name, so a page
            // built with another version fails here.
            EXPECT_NE(r.out.find("Kavrino " KAVRINO_VERSION), std::string::npos) << r.out;
            for (const std::string& text : c.shows)
                EXPECT_NE(r.out.find(text), std::string::npos) << text;
        }
        // Where the terminal has no UTF-8 the Japanese texts are left out, without a warning.
        SCOPED_TRACE(std::string(c.page) + " under C");
        // Only the version is looked for here: the fragments above include Japanese and signs such
        // as ⋅ that the C locale cannot show.
        const RunResult ascii = RenderPage(dir, kManDir + c.page, "C");
        EXPECT_EQ(ascii.exit, 0);
        EXPECT_EQ(ascii.err, "");
        EXPECT_NE(ascii.out.find("Kavrino " KAVRINO_VERSION), std::string::npos);
    }
}

// --help, both manual pages of kavrino-batch and the completion list one and the same set of options.
TEST(ManPages, HelpPageAndCompletionNameTheSameOptions) {
    const std::set<std::string> help = OptionsOpeningLines(Lines(BatchUsage()), 2);
    // Spelled out so that an option lost from all the places at once is noticed too. A new option
    // has to be added here as well as to the help, both pages and the completion.
    EXPECT_EQ(help, (std::set<std::string>{"--out",      "--prefix",     "--name",     "--start",       "--size",
                                           "--fit",      "--no-enlarge", "--quality",  "--max-bytes",   "--no-clobber",
                                           "--jobs",     "--files-from", "-0",         "--null",        "--auto-orient",
                                           "--keep-icc", "--strict",     "--progress", "--no-progress", "--version",
                                           "-h",         "--help",       "--"}));

    TempDir dir;
    const struct {
        const char* page;
        const char* options;  // the heading of the options, and of the section after them
        const char* next;
    } pages[] = {
        {"kavrino-batch.1", "OPTIONS", "OUTPUT"},
        {"ja/kavrino-batch.1", "オプション", "出力"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        // Rendered under the default C.UTF-8, which also shows the Japanese headings searched for
        // below.
        const std::vector<std::string> page = Lines(RenderPage(dir, kManDir + p.page).out);
        // Compares whole lines, so only the heading itself matches, standing alone at the left
        // edge, and not the same word within a sentence.
        const auto options = std::find(page.begin(), page.end(), p.options);
        const auto output = std::find(page.begin(), page.end(), p.next);
        // A missing options heading gives end(), which is less than nothing, so the test stops
        // before an invalid range is copied below.
        ASSERT_LT(options, output);
        // The braces copy the lines between the two headings into a vector. Options open their
        // lines at column 7 on the rendered page, against 2 in the help.
        EXPECT_EQ(OptionsOpeningLines({options, output}, 7), help);
    }

    // A lone dash is the start of each option, so the completion has to offer them all.
    const std::vector<std::string> offered = Complete(dir, {"-"});
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), help);
}

TEST(ManPages, CompletionOffersWhatEachPlaceWants) {
    TempDir dir;
    const fs::path files = dir.Path("files");
    for (const char* folder : {"my dir", "sub"})
        fs::create_directories(files / folder);
    // h.gif and list.txt are there to be left out where photos are wanted and offered after
    // --files-from. The capitals in B.JPG and d.JPEG check that the case of an ending does not
    // matter, and -x.jpg is a file that looks like an option.
    for (const char* file : {"a.jpg", "B.JPG", "c.png", "d.JPEG", "e.HEIC", "f.webp", "g.avif", "h.gif", "list.txt",
                             "-x.jpg", "my dir/in.jpg"})
        WriteText(files / file, "");
    using V = std::vector<std::string>;
    // Bash splits words at "=", so --out=m reaches the completion as the three words --out, = and
    // m. After "--" a dash no longer starts an option, so "-" offers the file -x.jpg. An empty
    // list means that nothing may be offered, not even file names.
    const struct {
        V words;
        V offered;
    } cases[] = {
        {{"--q"}, {"--quality"}},
        {{"--out", ""}, {"my dir", "sub"}},
        {{"--out", "=", ""}, {"my dir", "sub"}},
        {{"--out", "=", "m"}, {"my dir"}},
        {{"--files-from", ""},
         {"-", "-x.jpg", "B.JPG", "a.jpg", "c.png", "d.JPEG", "e.HEIC", "f.webp", "g.avif", "h.gif", "list.txt",
          "my dir", "sub"}},
        {{"--out", "sub", ""},
         {"-x.jpg", "B.JPG", "a.jpg", "c.png", "d.JPEG", "e.HEIC", "f.webp", "g.avif", "my dir", "sub"}},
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
        // The brackets make an empty last word visible in a failure's trace.
        for (const auto& w : c.words)
            joined += "[" + w + "] ";
        SCOPED_TRACE(joined);
        EXPECT_EQ(Complete(dir, c.words), c.offered);
    }
}

// cmake --install puts the pages where man finds them, for an English and a Japanese user, and the
// completion where bash loads it.
TEST(ManPages, InstalledWhereManAndBashLook) {
    TempDir dir;
    const fs::path prefix = dir.Path("prefix");
    // The prefix lies in the test's own folder, so the installation leaves the system's folders
    // alone.
    RunResult r = RunShell(dir, ShellQuote(KAVRINO_CMAKE) + " --install " + ShellQuote(KAVRINO_BUILD_DIR) +
                                    " --prefix " + ShellQuote(prefix.string()));
    // ASSERT, because what follows reads the installed files.
    ASSERT_EQ(r.exit, 0) << r.err;
    // How a user asks man for a page, and the folder under share/man whose page man must give them.
    std::vector<std::pair<std::string, std::string>> readers = {
        {"LC_ALL=C LANGUAGE= man -w", ""},
        {"LC_ALL=C.UTF-8 LANGUAGE=ja man -w", "ja/"},
        {"LC_ALL=C man -L ja -w", "ja/"},
    };
    // Asked only where the locale was generated; the readers above need no more than C or C.UTF-8.
    if (Utf8Locales(dir).back() == "ja_JP.UTF-8") readers.push_back({"LC_ALL=ja_JP.UTF-8 LANGUAGE= man -w", "ja/"});
    for (const char* page : {"kavrino.1", "kavrino-batch.1"}) {
        for (const char* lang : {"", "ja/"}) {
            SCOPED_TRACE(std::string(lang) + page);
            // The language folder comes before the section: share/man/man1 for English,
            // share/man/ja/man1 for Japanese. The installed page must equal the built one byte for
            // byte.
            EXPECT_EQ(ReadText(prefix / "share/man" / (std::string(lang) + "man1") / page),
                      ReadText(kManDir + lang + page));
        }
        // Drops the two characters of ".1", so kavrino-batch.1 is asked for as kavrino-batch.
        const std::string name = std::string(page).substr(0, std::string(page).size() - 2);
        for (const auto& [command, lang] : readers) {
            SCOPED_TRACE(command + " " + name);
            // MANPATH limits the search to the new tree, so a copy installed on the system cannot
            // answer instead.
            r = RunShell(dir, "MANPATH=" + ShellQuote((prefix / "share/man").string()) + " " + command + " " + name);
            // With -w man prints the path of the page it would show, which tells the English page
            // from the Japanese one without rendering either.
            EXPECT_EQ(r.out, (prefix / "share/man" / (lang + "man1") / page).string() + "\n") << r.err;
        }
    }
    EXPECT_EQ(ReadText(prefix / "share/bash-completion/completions/kavrino-batch"), ReadText(kCompletion));
    // bash-completion loads a command's file by the command's name; sourced, it registers the function.
    r = RunShell(
        dir, "bash -c " + ShellQuote("source " +
                                     ShellQuote((prefix / "share/bash-completion/completions/kavrino-batch").string()) +
                                     " && complete -p kavrino-batch"));
    // complete -p prints the registration as a command, and fails with nothing on standard output
    // if the sourced file registered none for this name.
    EXPECT_EQ(r.out, "complete -F _kavrino_batch kavrino-batch\n");
}

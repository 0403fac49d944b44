// kavrino-batch in its user's language: Japanese under a Japanese locale, English under C, with
// the window's designed Japanese texts at the start of the report lines, and nothing that scripts
// read (standard output, exit statuses) changing with the language.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli_support.h"
#include "jpeg/claimedsize.h"
#include "jpeg/convertmessages.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

constexpr char kJapanese[] = "LC_ALL=ja_JP.UTF-8";
constexpr char kEnglish[] = "LC_ALL=C";

RunResult RunIn(const TempDir& dir, const char* language, const std::string& args) {
    return RunShell(dir, std::string("env ") + language + " " + ShellQuote(KAVRINO_BATCH_EXE) + " " + args);
}

class BatchLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        // scripts/deps.sh generates the locale where the machine lacks it.
        ASSERT_EQ(RunShell(dir_, "locale -a | grep -qix 'ja_JP\\.utf-\\?8'").exit, 0)
            << "the ja_JP.UTF-8 locale is missing: bash scripts/deps.sh generates it";
    }
    TempDir dir_;
};

}  // namespace

TEST_F(BatchLanguage, HelpInEachLanguage) {
    const RunResult ja = RunIn(dir_, kJapanese, "--help");
    const RunResult en = RunIn(dir_, kEnglish, "--help");
    EXPECT_EQ(ja.exit, 0);
    EXPECT_EQ(en.exit, 0);
    EXPECT_EQ(ja.out.rfind("使い方: kavrino-batch --out DIR [OPTION]... FILE...\n", 0), 0u) << ja.out;
    EXPECT_EQ(en.out.rfind("Usage: kavrino-batch --out DIR [OPTION]... FILE...\n", 0), 0u) << en.out;
    // The Japanese text fits the terminal as the English does, and names every option it names.
    for (const std::string& line : Lines(ja.out)) {
        std::size_t columns = 0;
        EXPECT_TRUE(TerminalColumns(line, columns)) << line;
        EXPECT_LE(columns, 80u) << line;
    }
    for (const char* option :
         {"--out",        "--prefix",      "--name",      "--start",         "--size",     "--fit",
          "--no-enlarge", "--quality",     "--max-bytes", "--no-clobber",    "--jobs",     "--files-from",
          "--null",       "--auto-orient", "--keep-icc",  "--strict",        "--progress", "--no-progress",
          "--version",    "--help",        "LANGUAGE=ja", "kavrino-batch(1)"}) {
        EXPECT_NE(ja.out.find(option), std::string::npos) << option;
        EXPECT_NE(en.out.find(option), std::string::npos) << option;
    }
}

TEST_F(BatchLanguage, UsageErrorsInEachLanguage) {
    const struct {
        std::string args;
        std::string ja, en;
    } cases[] = {
        {"--out o --quality 0 a.jpg", "--quality には 1～100 を指定してください: \"0\"",
         "--quality must be from 1 to 100, not \"0\""},
        {"a.jpg", "--out でフォルダを指定してください", "--out DIR is required"},
        {"--out " + dir_.Path("none") + " a.jpg",
         "--out \"" + dir_.Path("none") + "\": そのようなファイルやディレクトリはありません (mkdir -p で作れます)",
         "--out \"" + dir_.Path("none") + "\": No such file or directory (mkdir -p makes it)"},
        {"--out o --name '{x}' a.jpg",
         "--name に不明なフィールド {x} があります (使えるのは {n}、{n:K}、{stem} で、{{ と }} は波かっこです)",
         "--name has an unknown field {x} (the fields are {n}, {n:K} and {stem}; {{ and }} are braces)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult ja = RunIn(dir_, kJapanese, c.args);
        const RunResult en = RunIn(dir_, kEnglish, c.args);
        EXPECT_EQ(ja.exit, 2);
        EXPECT_EQ(en.exit, 2);
        EXPECT_EQ(ja.out, "");
        EXPECT_EQ(ja.err, "kavrino-batch: " + c.ja + "\n(詳しくは kavrino-batch --help を参照)\n");
        EXPECT_EQ(en.err, "kavrino-batch: " + c.en + "\n(see kavrino-batch --help)\n");
    }
    // The list's errors end with the same pointer.
    WriteText(dir_.Path("list"), std::string("a.jpg\r\n"));
    const RunResult list =
        RunIn(dir_, kJapanese, "--out " + ShellQuote(dir_.Dir()) + " --files-from " + ShellQuote(dir_.Path("list")));
    EXPECT_EQ(list.exit, 2);
    EXPECT_EQ(list.err, "kavrino-batch: ファイル一覧 \"" + dir_.Path("list") +
                            "\" の行末が CR LF です (1 行目)。パスは LF だけで区切ってください (tr -d '\\r' < LIST "
                            "でそのような一覧になります)\n(詳しくは kavrino-batch --help を参照)\n");
}

// A run with a photo, a GIF under a .jpg name and a missing file: the same paths on standard output
// and the same status in both languages; in Japanese each failure line begins with the window's
// designed text, and the system's words are Japanese too.
TEST_F(BatchLanguage, FailuresAndSummaryInEachLanguage) {
    const std::string out = dir_.Path("out");
    RunShell(dir_, "mkdir " + ShellQuote(out));
    const std::string good = MakeJpeg(dir_.Path("good.jpg"), 40, 30);
    const std::string gif = dir_.Path("gif.jpg");
    WriteBytes(gif, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
    const std::string missing = dir_.Path("missing.jpg");
    const std::string args = "--progress --size 20x15 --out " + ShellQuote(out) + " " + ShellQuote(good) + " " +
                             ShellQuote(gif) + " " + ShellQuote(missing);

    const RunResult ja = RunIn(dir_, kJapanese, args);
    const RunResult en = RunIn(dir_, kEnglish, args);
    EXPECT_EQ(ja.exit, 1);
    EXPECT_EQ(en.exit, 1);
    EXPECT_EQ(ja.out, out + "/1.jpg\n");
    EXPECT_EQ(en.out, ja.out);

    // Without a terminal the progress line is drawn with "\r" and replaced by the summary.
    const auto lastLine = [](const std::string& err) {
        const std::vector<std::string> lines = Lines(err);
        const std::string last = lines.empty() ? "" : lines.back();
        return last.substr(last.rfind('\r') + 1);
    };
    const std::string gifJa = gif + kLoadFailedSuffix +
                              "JPEG エラー #53 (Not a JPEG file: starts with 0x47 0x49)。このファイルは GIF "
                              "画像で、kavrino-batch の読めない形式です。";
    const std::string gifEn =
        gif +
        ": cannot read: Not a JPEG file: starts with 0x47 0x49 (libjpeg error 53); this file is a GIF image, "
        "a format kavrino-batch does not read";
    EXPECT_NE(ja.err.find(gifJa + "\n"), std::string::npos) << ja.err;
    EXPECT_NE(en.err.find(gifEn + "\n"), std::string::npos) << en.err;
    const std::string missingJa = missing + kLoadFailedSuffix + "ファイルを開けません (";
    EXPECT_NE(ja.err.find(missingJa), std::string::npos) << ja.err;
    EXPECT_EQ(ja.err.find("No such file"), std::string::npos) << "the system's words follow the locale: " << ja.err;
    EXPECT_NE(en.err.find(missing + ": cannot read: No such file or directory\n"), std::string::npos) << en.err;

    const std::string summaryJa = lastLine(ja.err), summaryEn = lastLine(en.err);
    EXPECT_EQ(summaryJa.rfind("1 枚書き出し、2 枚失敗、", 0), 0u) << summaryJa;
    EXPECT_EQ(summaryJa.substr(summaryJa.size() - 4), " 秒") << summaryJa;
    EXPECT_EQ(summaryEn.rfind("1 written, 2 failed in ", 0), 0u) << summaryEn;
}

// LANGUAGE chooses among the catalogues as for any gettext program, but not in the C locale.
TEST_F(BatchLanguage, LanguageVariableChooses) {
    const struct {
        const char* environment;
        bool japanese;
    } cases[] = {
        {"LC_ALL=C.UTF-8 LANGUAGE=ja", true},
        {"LANG=ja_JP.UTF-8 LANGUAGE=en", false},
        {"LANG=C LC_MESSAGES=ja_JP.UTF-8", true},
        {"LANG=ja_JP.UTF-8 LC_ALL=C LANGUAGE=ja", false},
        {"LC_ALL=xx_XX.UTF-8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const RunResult r = RunShell(
            dir_, std::string("env -u LC_ALL ") + c.environment + " " + ShellQuote(KAVRINO_BATCH_EXE) + " --quality 0");
        EXPECT_EQ(r.exit, 2);
        EXPECT_EQ(r.err.find("--quality には") != std::string::npos, c.japanese) << r.err;
    }
}

// Where the window has words for a failure, kavrino-batch's Japanese line uses the same: a header
// that claims more than the file's bytes can hold.
TEST_F(BatchLanguage, JapaneseSaysWhatTheWindowSays) {
    const std::string source = dir_.Path("claims.jpg");
    const std::vector<uint8_t> bytes =
        WithFrameSize(MakePhoto(dir_.Path("small.jpg"), 16, 16, 1, 0, "-quality 90 -progressive"), 16000, 16000);
    WriteBytes(source, bytes);
    const RunResult r = RunIn(dir_, kJapanese, "--out " + ShellQuote(dir_.Dir()) + " " + ShellQuote(source));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, source + kLoadFailedSuffix + claimedsize::RefusalText(16000, 16000, bytes.size()) + "。\n");
}

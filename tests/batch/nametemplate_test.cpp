// kavrino-batch's --name templates: every field filled in, every error of a template, the names
// that no output may have, the stem of a source, and --prefix as the template "P{n}".
#include "batch/nametemplate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "batch/batchtexts.h"

namespace {

NameTemplate Parsed(const std::string& text) {
    NameTemplateParse parsed = ParseNameTemplate(text);
    if (!parsed.result) ADD_FAILURE() << text << ": " << parsed.error;
    return parsed.result ? *parsed.result : NameTemplate();
}

}  // namespace

// Each field and each escape, alone and together, with numbers at the ends of their range.
TEST(NameTemplate, FillsInEveryField) {
    const struct {
        std::string text;
        std::int64_t number;
        std::string source;
        std::string name;
    } cases[] = {
        {"{n}", 7, "a.jpg", "7.jpg"},
        {"{n}", -12, "a.jpg", "-12.jpg"},
        {"{n}", 2147483647, "a.jpg", "2147483647.jpg"},
        {"{n:1}", 7, "a.jpg", "7.jpg"},
        {"{n:4}", 7, "a.jpg", "0007.jpg"},
        {"{n:4}", 1234, "a.jpg", "1234.jpg"},
        {"{n:4}", 123456, "a.jpg", "123456.jpg"},  // a longer number is never cut
        {"{n:4}", -7, "a.jpg", "-0007.jpg"},       // the sign goes before the zeros
        {"{n:4}", 0, "a.jpg", "0000.jpg"},
        {"{n:10}", 42, "a.jpg", "0000000042.jpg"},
        {"{n:10}", -2147483648LL, "a.jpg", "-2147483648.jpg"},
        {"{stem}", 1, "in/IMG_0001.JPG", "IMG_0001.jpg"},
        {"{stem}-small", 1, "/photos/2024/trip.v2.jpeg", "trip.v2-small.jpg"},
        {"{stem}", 1, "写真\xff.jpg", "写真\xff.jpg"},  // bytes pass as they are
        {"trip-{n:3}-{stem}", 5, "dir/x.jpg", "trip-005-x.jpg"},
        {"{{n}}", 5, "a.jpg", "{n}.jpg"},
        {"{{{n}}}", 5, "a.jpg", "{5}.jpg"},
        {"a}}b{{c", 5, "a.jpg", "a}b{c.jpg"},
        {"{n}{n:2}{stem}{stem}", 3, "s.jpg", "303ss.jpg"},
        {"fixed", 3, "s.jpg", "fixed.jpg"},  // every photo the same name: the batch fails the later ones
        {"n:4", 3, "s.jpg", "n:4.jpg"},
        {"\t\x1B[2J", 3, "s.jpg", "\t\x1B[2J.jpg"},  // control bytes other than line breaks pass, as in --prefix
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " " + std::to_string(c.number) + " " + c.source);
        const TemplateName name = Parsed(c.text).NameFor(c.number, c.source);
        EXPECT_EQ(name.name, c.name);
        EXPECT_EQ(name.problem, NameProblem::None);
    }
}

// Every mistake in a template is a usage error that says what it is; the parse takes any bytes.
TEST(NameTemplate, EveryUsageError) {
    const std::string longText(252, 'x');
    const struct {
        std::string text;
        std::string says;
    } cases[] = {
        {"", "--name needs a template"},
        {"a/b{n}", "must not hold a /"},
        {"/", "must not hold a /"},
        {"{stem}/", "must not hold a /"},
        {"a\n{n}", "without a line break"},
        {"{n}\r", "without a line break"},
        {"{x}", "unknown field {x}"},
        {"{}", "unknown field {}"},
        {"{N}", "unknown field {N}"},
        {"{ n}", "unknown field { n}"},
        {"{Stem}", "unknown field {Stem}"},
        {"{stem:3}", "unknown field {stem:3}"},
        {"{a{b}", "unknown field {a{b}"},
        {"{n:}", "{n:} needs K from 1 to 10"},
        {"{n:0}", "{n:0} needs K from 1 to 10"},
        {"{n:11}", "{n:11} needs K from 1 to 10"},
        {"{n:04}", "{n:04} needs K from 1 to 10"},
        {"{n:+4}", "{n:+4} needs K from 1 to 10"},
        {"{n:-1}", "{n:-1} needs K from 1 to 10"},
        {"{n:4x}", "{n:4x} needs K from 1 to 10"},
        {"{n:100}", "{n:100} needs K from 1 to 10"},
        {"{n", "{ at byte 1 that is never closed"},
        {"ab{stem", "{ at byte 3 that is never closed"},
        {"{n}{", "{ at byte 4 that is never closed"},
        {"{{{", "{ at byte 3 that is never closed"},
        {"}", "} at byte 1 that closes no field"},
        {"a}b{n}", "} at byte 2 that closes no field"},
        {"}}}", "} at byte 3 that closes no field"},
        {longText + "{n}", "252 bytes of fixed text"},
        {".", "cannot be just ."},
        {"..", "cannot be just .."},
        {std::string("a\0{n}", 5), ""},  // a NUL is a byte like others here: the arguments never hold one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const NameTemplateParse parsed = ParseNameTemplate(c.text);
        if (c.says.empty()) {
            EXPECT_TRUE(parsed.result) << parsed.error;
            continue;
        }
        EXPECT_FALSE(parsed.result);
        EXPECT_EQ(parsed.error.rfind("--name ", 0), 0u) << parsed.error;
        EXPECT_NE(parsed.error.find(c.says), std::string::npos) << parsed.error;
    }
    // Fixed text of exactly 251 bytes leaves room for ".jpg" when the fields are empty.
    EXPECT_TRUE(ParseNameTemplate(std::string(251, 'x') + "{stem}").result);
    EXPECT_TRUE(ParseNameTemplate("..{n}").result);
}

// A name that no output may have fails its photo, with the reason for its message; the template
// was fine, so only the photo's own name (its stem) can make it so.
TEST(NameTemplate, NamesThatNoOutputMayHave) {
    const std::string stem251(251, 's');
    const struct {
        std::string text;
        std::string source;
        NameProblem problem;
        std::string name;
    } cases[] = {
        {"{stem}", "in/", NameProblem::Empty, ".jpg"},
        {"{stem}", "", NameProblem::Empty, ".jpg"},
        {"{stem}", "in/.", NameProblem::Dots, "..jpg"},
        {"{stem}", "..", NameProblem::Dots, "...jpg"},
        {"{stem}", "in/..jpg", NameProblem::Dots, "..jpg"},  // the stem of "..jpg" is "."
        {".{stem}", "in/..jpg", NameProblem::Dots, "...jpg"},
        {"{stem}", "in/.jpg", NameProblem::None, ".jpg.jpg"},  // a hidden file's name is its own stem
        {"{stem}", "in/a\nb.jpg", NameProblem::LineBreak, "a\nb.jpg"},
        {"x{stem}", "in/\r.jpg", NameProblem::LineBreak, "x\r.jpg"},
        {"{stem}", "in/" + stem251 + ".JPG", NameProblem::None, stem251 + ".jpg"},  // 255 bytes exactly
        {"{stem}", "in/" + stem251 + "s.JPG", NameProblem::TooLong, stem251 + "s.jpg"},
        {"{n:10}{stem}", "in/" + stem251 + ".JPG", NameProblem::TooLong, "0000000001" + stem251 + ".jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " " + c.source);
        const TemplateName name = Parsed(c.text).NameFor(1, c.source);
        EXPECT_EQ(name.problem, c.problem);
        EXPECT_EQ(name.name, c.name);
        const std::string refusal = batchtexts::OutputNameRefusal(c.source, name);
        if (c.problem == NameProblem::None) {
            EXPECT_EQ(refusal, "");
        } else {
            EXPECT_EQ(refusal.rfind("元画像 \"" + c.source + "\" から作るファイル名は", 0), 0u) << refusal;
        }
    }
    const TemplateName tooLong = Parsed("{stem}").NameFor(1, stem251 + "ss.jpg");
    EXPECT_EQ(batchtexts::OutputNameRefusal("x", tooLong),
              "元画像 \"x\" から作るファイル名は257 バイトになり、上限の 255 バイトを超えます。");
}

TEST(NameTemplate, SourceStem) {
    const struct {
        const char* path;
        const char* stem;
    } cases[] = {
        {"IMG_0001.JPG", "IMG_0001"},
        {"in/IMG_0001.JPG", "IMG_0001"},
        {"/a.b/c", "c"},  // a dot in a folder is no extension
        {"a.tar.jpg", "a.tar"},
        {"noextension", "noextension"},
        {"trailing.", "trailing"},
        {".jpg", ".jpg"},
        {"dir/.profile", ".profile"},
        {"..jpg", "."},
        {".a.jpg", ".a"},
        {".", "."},
        {"..", ".."},
        {"dir/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SourceStem(c.path), c.stem) << c.path;
}

// --prefix P names exactly as --name with P's braces doubled and {n} behind; a "/" in a prefix
// still names a folder, and only the name's last part is checked.
TEST(NameTemplate, PrefixIsTheNumberBehindFixedText) {
    const struct {
        std::string prefix;
        std::string text;
    } cases[] = {
        {"", "{n}"}, {"trip", "trip{n}"}, {"a{b}c", "a{{b}}c{n}"}, {"{n}", "{{n}}{n}"}, {"写真", "写真{n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        for (const std::int64_t n : {std::int64_t{-3}, std::int64_t{0}, std::int64_t{1}, std::int64_t{2147483647}}) {
            EXPECT_EQ(NameTemplate(c.prefix).NameFor(n, "x.jpg").name, Parsed(c.text).NameFor(n, "x.jpg").name);
        }
    }
    EXPECT_EQ(NameTemplate().NameFor(9, "x.jpg").name, "9.jpg");
    const TemplateName inFolder = NameTemplate("sub/p").NameFor(9, "x.jpg");
    EXPECT_EQ(inFolder.name, "sub/p9.jpg");
    EXPECT_EQ(inFolder.problem, NameProblem::None);
    const std::string folder(300, 'f');
    EXPECT_EQ(NameTemplate(folder + "/p").NameFor(9, "x.jpg").problem, NameProblem::None);
    // 251 bytes and ".jpg" are the most a name may have.
    EXPECT_EQ(NameTemplate(std::string(250, 'p')).NameFor(9, "x.jpg").problem, NameProblem::None);
    EXPECT_EQ(NameTemplate(std::string(250, 'p')).NameFor(10, "x.jpg").problem, NameProblem::TooLong);
    EXPECT_EQ(NameTemplate(std::string(251, 'p')).NameFor(9, "x.jpg").problem, NameProblem::TooLong);
}

// kavrino-batch's --name templates: every field filled in, every error of a template, the names
// that no output may have, the stem of a source, and --prefix as the template "P{n}".
#include "batch/nametemplate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

NameTemplate Parsed(const std::string& text) {
    NameTemplateParse parsed = ParseNameTemplate(text);
    if (!parsed.result) ADD_FAILURE() << text << ": refused, " << static_cast<int>(parsed.error);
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

// Every mistake in a template is refused with what it is and where; the parse takes any bytes.
// (tests/cli/batchargs_test.cpp checks the words kavrino-batch gives each.)
TEST(NameTemplate, EveryUsageError) {
    const std::string longText(252, 'x');
    const struct {
        std::string text;
        NameTemplateError error;
        std::size_t at;  // the byte, or the count of bytes, the error names
        std::string piece;
    } cases[] = {
        {"", NameTemplateError::Empty, 0, ""},
        {"a/b{n}", NameTemplateError::Slash, 0, ""},
        {"/", NameTemplateError::Slash, 0, ""},
        {"{stem}/", NameTemplateError::Slash, 0, ""},
        {"a\n{n}", NameTemplateError::LineBreak, 0, ""},
        {"{n}\r", NameTemplateError::LineBreak, 0, ""},
        {"{x}", NameTemplateError::UnknownField, 0, "{x}"},
        {"{}", NameTemplateError::UnknownField, 0, "{}"},
        {"{N}", NameTemplateError::UnknownField, 0, "{N}"},
        {"{ n}", NameTemplateError::UnknownField, 0, "{ n}"},
        {"{Stem}", NameTemplateError::UnknownField, 0, "{Stem}"},
        {"{stem:3}", NameTemplateError::UnknownField, 0, "{stem:3}"},
        {"{a{b}", NameTemplateError::UnknownField, 0, "{a{b}"},
        {"{n:}", NameTemplateError::BadDigits, 0, "{n:}"},
        {"{n:0}", NameTemplateError::BadDigits, 0, "{n:0}"},
        {"{n:11}", NameTemplateError::BadDigits, 0, "{n:11}"},
        {"{n:04}", NameTemplateError::BadDigits, 0, "{n:04}"},
        {"{n:+4}", NameTemplateError::BadDigits, 0, "{n:+4}"},
        {"{n:-1}", NameTemplateError::BadDigits, 0, "{n:-1}"},
        {"{n:4x}", NameTemplateError::BadDigits, 0, "{n:4x}"},
        {"{n:100}", NameTemplateError::BadDigits, 0, "{n:100}"},
        {"{n", NameTemplateError::Unclosed, 1, ""},
        {"ab{stem", NameTemplateError::Unclosed, 3, ""},
        {"{n}{", NameTemplateError::Unclosed, 4, ""},
        {"{{{", NameTemplateError::Unclosed, 3, ""},
        {"}", NameTemplateError::StrayClose, 1, ""},
        {"a}b{n}", NameTemplateError::StrayClose, 2, ""},
        {"}}}", NameTemplateError::StrayClose, 3, ""},
        {longText + "{n}", NameTemplateError::FixedTooLong, 252, ""},
        {".", NameTemplateError::Dots, 0, "."},
        {"..", NameTemplateError::Dots, 0, ".."},
        {std::string("a\0{n}", 5), NameTemplateError::None, 0, ""},  // a NUL is a byte like others here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const NameTemplateParse parsed = ParseNameTemplate(c.text);
        EXPECT_EQ(parsed.error, c.error);
        EXPECT_EQ(parsed.result.has_value(), c.error == NameTemplateError::None);
        EXPECT_EQ(parsed.at, c.at);
        EXPECT_EQ(parsed.piece, c.piece);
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
    }
    // (tests/cli/reportwords_test.cpp checks the line kavrino-batch writes for each problem.)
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

// kavrino-batch's report lines in English (the tests' C locale; tests/cli/batchlanguage_test.cpp
// runs the program in Japanese): one shape for every line, the file named once, the system's and
// libjpeg's words, the libjpeg number beside its words; and the formatting the translations use.
#include "cli/reportwords.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "cli/localized.h"

namespace {

FailureFacts Facts(FailureFacts::Cause cause) { return FailureFacts{.cause = cause}; }

}  // namespace

TEST(ReportWords, FormatPutsArgumentsWhereTheTextSays) {
    using localized::Format;
    EXPECT_EQ(Format("%s and %s", {"a", "b"}), "a and b");
    EXPECT_EQ(Format("%2$s before %1$s", {"a", "b"}), "b before a");
    EXPECT_EQ(Format("100%% of %s", {"x"}), "100% of x");
    // An argument is inserted as it is: a % in a file name is no conversion.
    EXPECT_EQ(Format("%s: %s", {"50%s.jpg", "gone"}), "50%s.jpg: gone");
    // Nothing this program writes, or an argument that is not there, stays as written.
    EXPECT_EQ(Format("%d %s %s", {"a"}), "%d a %s");
    EXPECT_EQ(Format("%3$s", {"a"}), "%3$s");
    EXPECT_EQ(Format("ends in %", {}), "ends in %");
}

TEST(ReportWords, EveryFailureInOneShape) {
    using Cause = FailureFacts::Cause;
    using reportwords::Head;
    FailureFacts gif{.cause = Cause::Libjpeg,
                     .code = JERR_NO_SOI,
                     .words = "Not a JPEG file: starts with 0x47 0x49",
                     .kind = FileKind::Gif};
    FailureFacts arithmetic{
        .cause = Cause::Libjpeg, .code = JERR_ARITH_NOTIMPL, .words = "Sorry, arithmetic coding is not implemented"};
    const struct {
        Head head;
        FailureFacts facts;
        std::string line;
    } cases[] = {
        {Head::CannotRead, FailureFacts{.cause = Cause::CannotOpen, .systemError = ENOENT},
         "in/a.jpg: cannot read: No such file or directory"},
        {Head::CannotRead, Facts(Cause::CannotOpen), "in/a.jpg: cannot read: Not a regular file"},
        {Head::CannotWrite, FailureFacts{.cause = Cause::CannotCreate, .systemError = EACCES},
         "in/a.jpg: cannot write: Permission denied"},
        {Head::CannotRead, Facts(Cause::ReadError), "in/a.jpg: cannot read: the file could not be read to its end"},
        {Head::CannotWrite, FailureFacts{.cause = Cause::WriteError, .systemError = ENOSPC},
         "in/a.jpg: cannot write: write error: No space left on device"},
        {Head::CannotRead, gif,
         "in/a.jpg: cannot read: Not a JPEG file: starts with 0x47 0x49 (libjpeg error 53); this file is a GIF "
         "image, a format kavrino-batch does not read"},
        // Another format's library: its words, and which library read which format.
        {Head::CannotRead,
         FailureFacts{.cause = Cause::PictureLibrary, .words = "IHDR: CRC error", .kind = FileKind::Png},
         "in/a.jpg: cannot read: IHDR: CRC error (libpng, reading a PNG image)"},
        {Head::CannotRead,
         FailureFacts{.cause = Cause::PictureLibrary, .words = "Unsupported feature", .kind = FileKind::Avif},
         "in/a.jpg: cannot read: Unsupported feature (libheif, reading an AVIF image)"},
        // A JPEG with a picture: libjpeg's words alone.
        {Head::CannotRead, arithmetic,
         "in/a.jpg: cannot read: Sorry, arithmetic coding is not implemented (libjpeg error " +
             std::to_string(JERR_ARITH_NOTIMPL) + ")"},
        {Head::CannotRead, FailureFacts{.cause = Cause::UnsupportedComponents, .numbers = {2}},
         "in/a.jpg: cannot read: libjpeg cannot turn 2 colour components into RGB"},
        {Head::CannotRead, FailureFacts{.cause = Cause::ClaimTooLarge, .numbers = {30000, 20000, 512}},
         "in/a.jpg: cannot read: its header claims a picture of 30000 x 20000 pixels, but the file has only 512 "
         "bytes, too few for a picture that large (damaged, or a false size)"},
        {Head::CannotRead, FailureFacts{.cause = Cause::TooManyScans, .numbers = {500}},
         "in/a.jpg: cannot read: it has too many scans (at most 500 are read)"},
        {Head::CannotConvert, Facts(Cause::OutOfMemory), "in/a.jpg: cannot convert: out of memory"},
        {Head::CannotWrite, FailureFacts{.cause = Cause::OutputIsSource, .words = "in/b\nc.jpg"},
         "in/a.jpg: cannot write: it is the same file as 'in/b'$'\\n''c.jpg', a FILE of this run, and is not "
         "replaced"},
        {Head::CannotWrite, FailureFacts{.cause = Cause::OutputOfEarlier, .words = "x/a.jpg"},
         "in/a.jpg: cannot write: it is the output of x/a.jpg, an earlier FILE of this run, and is not replaced"},
        // Only the failure's own text says what happened.
        {Head::CannotConvert, Facts(Cause::Other), "in/a.jpg: cannot convert: the designed text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(reportwords::Line(c.head, "in/a.jpg", reportwords::FailureReason(c.facts, "the designed text")),
                  c.line);
    }
    // The path is shown as the shell would read it back when it holds a control byte.
    EXPECT_EQ(reportwords::Line(Head::CannotRead, "a\x1b.jpg", "why"), "'a'$'\\033''.jpg': cannot read: why");
}

// Where the lost part of a damaged source is, and what became of it: written grey, or, under
// --strict, nothing written.
TEST(ReportWords, DamageSaysWhereAndWhatWasWritten) {
    const std::string eof = "Premature end of JPEG file (libjpeg warning " + std::to_string(JWRN_JPEG_EOF) + "); ";
    const std::string corrupt = "Corrupt JPEG data (libjpeg warning " + std::to_string(JWRN_HIT_MARKER) + "); ";
    const struct {
        JpegDamage damage;
        bool written;
        std::string reason;
    } cases[] = {
        {{JWRN_JPEG_EOF, "Premature end of JPEG file", 1, 95},
         true,
         eof + "everything below row 96 or so is missing and written grey"},
        {{JWRN_JPEG_EOF, "Premature end of JPEG file", 1, 95},
         false,
         eof + "everything below row 96 or so is missing; nothing was written (--strict)"},
        {{JWRN_HIT_MARKER, "Corrupt JPEG data", 1, 0},
         true,
         corrupt + "the data below row 1 or so cannot be read, and that part is written grey"},
        {{JWRN_HIT_MARKER, "Corrupt JPEG data", 1, 0},
         false,
         corrupt + "the data below row 1 or so cannot be read; nothing was written (--strict)"},
        {{JWRN_JPEG_EOF, "Premature end of JPEG file", 4, 0},
         true,
         eof + "scan 4 cannot be read from its middle on, so details and colours are lost across the picture; "
               "written from what could be read"},
        {{JWRN_JPEG_EOF, "Premature end of JPEG file", 4, 0},
         false,
         eof + "scan 4 cannot be read from its middle on, so details and colours would be lost across the picture; "
               "nothing was written (--strict)"},
        // Another format's library: its words, which library, and the rows lost from the first grey one.
        {{0, "Not enough image data", 1, 20, FileKind::Png},
         true,
         "Not enough image data (libpng, reading a PNG image); everything below row 21 or so is missing and "
         "written grey"},
        {{0, "the data ends early", 1, 0, FileKind::WebP},
         false,
         "the data ends early (libwebp, reading a WebP image); everything below row 1 or so is missing; nothing "
         "was written (--strict)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(reportwords::DamageReason(c.damage, c.written), c.reason);
    }
}

// A name that no output may have, as kavrino-batch says it about the photo that would get it.
TEST(ReportWords, OutputNamesThatNoFileMayHave) {
    const struct {
        TemplateName name;
        std::string line;
    } cases[] = {
        {{"o/a.jpg", NameProblem::None}, ""},
        {{"o/.jpg", NameProblem::Empty}, "in/x: the name --name makes for it is empty before .jpg"},
        {{"o/..jpg", NameProblem::Dots}, "in/x: the name --name makes for it is . or .. before .jpg"},
        {{"o/a\nb.jpg", NameProblem::LineBreak},
         "in/x: the name --name makes for it holds a line break (each written path is printed as one line)"},
        // The bytes of the name's last part, the one the file system limits.
        {{"o/" + std::string(253, 's') + ".jpg", NameProblem::TooLong},
         "in/x: the name --name makes for it has 257 bytes, more than the limit of 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(reportwords::OutputNameRefusal("in/x", c.name), c.line);
    }
}

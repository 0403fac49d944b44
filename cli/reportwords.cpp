/*
 * Turns the recorded outcome of one photo into translated sentences and returns them as strings;
 * nothing is printed and no state is kept between calls. FailureReason and DamageReason give only
 * the reason, without naming the photo itself, and Line puts such a reason behind a quoted path.
 * The functions after them build whole lines that already carry their paths. File names pass
 * through TerminalName::Quoted before they are inserted, while library messages go in as they are.
 */
#include "cli/reportwords.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "cli/localized.h"
#include "cli/terminalname.h"

namespace reportwords {

using localized::Format;

namespace {

// What a source that libjpeg refused is, when it is no JPEG with a picture; empty otherwise.
std::string KindWords(FileKind kind) {
    // The format's name is an argument, so one catalogue entry serves all the formats below.
    const auto image = [](const char* format) {
        return Format(_("this file is a %s image, a format kavrino-batch does not read"), {format});
    };
    switch (kind) {
        case FileKind::Empty:
            return _("this file is empty (0 bytes)");
        case FileKind::Png:
            return image("PNG");
        case FileKind::Gif:
            return image("GIF");
        case FileKind::WebP:
            return image("WebP");
        case FileKind::Tiff:
            return image("TIFF");
        case FileKind::Heif:
            return image("HEIF");
        case FileKind::Avif:
            return image("AVIF");
        case FileKind::Bmp:
            return image("BMP");
        case FileKind::JpegWithoutPicture:
            return _("this file is a JPEG without a picture (its end marker comes before any scan)");
        case FileKind::JpegCutBeforePicture:
            return _("this file is a JPEG that ends before its picture data begins");
        case FileKind::Unknown:
            return _("this file is neither a JPEG nor another image format that can be told");
        // Leads to the empty result, which FailureReason takes as having nothing to add to
        // libjpeg's own message.
        case FileKind::JpegWithPicture:
            break;
    }
    return {};
}

// The library that reads a format other than JPEG (picture/), and the format with its article.
std::string LibraryReading(FileKind kind) {
    switch (kind) {
        case FileKind::Png:
            return _("libpng, reading a PNG image");
        case FileKind::WebP:
            return _("libwebp, reading a WebP image");
        case FileKind::Heif:
            return _("libheif, reading a HEIF image");
        case FileKind::Avif:
            return _("libheif, reading an AVIF image");
        // Takes every kind not listed above, GIF, TIFF and BMP included; a bare library name needs
        // no translation.
        default:
            return "libjpeg";
    }
}

// The system's words for an errno value (0: a file that is there but is no regular file).
std::string SystemWords(int error) { return error == 0 ? _("Not a regular file") : std::strerror(error); }

}  // namespace

// Only path is quoted here: a file name inside reason must have been quoted by whoever built it,
// as FailureReason does. Format does not scan inserted text again, so a "%s" within reason stays
// as it is.
std::string Line(Head head, const std::string& path, const std::string& reason) {
    const char* format = "";
    switch (head) {
        case Head::CannotRead:
            format = _("%1$s: cannot read: %2$s");
            break;
        case Head::CannotWrite:
            format = _("%1$s: cannot write: %2$s");
            break;
        case Head::CannotConvert:
            format = _("%1$s: cannot convert: %2$s");
            break;
        case Head::Damaged:
            format = _("%1$s: damaged: %2$s");
            break;
    }
    return Format(format, {TerminalName::Quoted(path), reason});
}

// The meaning of facts.words and facts.numbers depends on the cause: words is a library's message
// in some cases and a path in others. A new cause must read them as they were filled in. A cause
// without words of its own falls through to designedText.
std::string FailureReason(const FailureFacts& facts, const std::string& designedText) {
    using Cause = FailureFacts::Cause;
    switch (facts.cause) {
        case Cause::CannotOpen:
            // The contexts "open" and "create" give the same English "%s" two catalogue keys, so a
            // language can word the two failures differently. Without a translation the system's
            // words stand alone.
            return Format(C_("open", "%s"), {SystemWords(facts.systemError)});
        case Cause::CannotCreate:
            return Format(C_("create", "%s"), {SystemWords(facts.systemError)});
        case Cause::ReadError:
            return _("the file could not be read to its end");
        case Cause::WriteError:
            return Format(_("write error: %s"), {SystemWords(facts.systemError)});
        // The kind follows the library's message only when it explains the refusal: for a PNG, the
        // message and its error number, then "; this file is a PNG image, a format kavrino-batch
        // does not read".
        case Cause::Libjpeg: {
            const std::string said = Format(_("%1$s (libjpeg error %2$s)"), {facts.words, std::to_string(facts.code)});
            const std::string kind = KindWords(facts.kind);
            return kind.empty() ? said : Format(_("%1$s; %2$s"), {said, kind});
        }
        case Cause::PictureLibrary:
            return Format(_("%1$s (%2$s)"), {facts.words, LibraryReading(facts.kind)});
        case Cause::UnsupportedComponents:
            return Format(_("libjpeg cannot turn %s colour components into RGB"), {std::to_string(facts.numbers[0])});
        case Cause::ClaimTooLarge:
            // Here numbers holds the two picture dimensions and then the file's size in bytes, in
            // the order of the sentence.
            return Format(
                _("its header claims a picture of %1$s x %2$s pixels, but the file has only %3$s bytes, "
                  "too few for a picture that large (damaged, or a false size)"),
                {std::to_string(facts.numbers[0]), std::to_string(facts.numbers[1]), std::to_string(facts.numbers[2])});
        case Cause::TooManyScans:
            return Format(_("it has too many scans (at most %s are read)"), {std::to_string(facts.numbers[0])});
        case Cause::OutOfMemory:
            return _("out of memory");
        case Cause::OutputIsSource:
            // From here to NameTaken, words is a path, so it is quoted, unlike the library
            // messages above.
            return Format(_("it is the same file as %s, a FILE of this run, and is not replaced"),
                          {TerminalName::Quoted(facts.words)});
        case Cause::OutputOfEarlier:
            return Format(_("it is the output of %s, an earlier FILE of this run, and is not replaced"),
                          {TerminalName::Quoted(facts.words)});
        case Cause::NameTaken:
            return Format(_("it appeared after the run began (on a file system that ignores letter case, another "
                            "output of this run may be it), and is not replaced by the output of %s"),
                          {TerminalName::Quoted(facts.words)});
        case Cause::Other:
            break;
    }
    return designedText;
}

// Joins what the library said to where the picture suffers. With written false the sentence says
// that --strict kept the output from being written, so the caller must pass what really happened.
std::string DamageReason(const JpegDamage& damage, bool written) {
    // Another format's reader loses only the rows after its data ends (picture/picturesource.h).
    const bool jpeg = damage.kind == FileKind::JpegWithPicture;
    const std::string said =
        jpeg ? Format(_("%1$s (libjpeg warning %2$s)"), {damage.libraryMessage, std::to_string(damage.code)})
             : Format(_("%1$s (%2$s)"), {damage.libraryMessage, LibraryReading(damage.kind)});
    // Each branch below must set both where and number: where becomes a string_view in Format,
    // which must not be made from a null pointer, and number fills its single %s.
    const char* where = nullptr;
    std::string number;
    // Damage in a later scan affects details and colours across the whole picture, so the scan is
    // named instead of a row.
    if (damage.scan > 1) {
        number = std::to_string(damage.scan);
        where = written ? _("scan %s cannot be read from its middle on, so details and colours are lost across "
                            "the picture; written from what could be read")
                        : _("scan %s cannot be read from its middle on, so details and colours would be lost "
                            "across the picture; nothing was written (--strict)");
    } else {
        // Rows are counted from 0 in the facts and from 1 in the message: firstRow 119 is shown as
        // row 120.
        number = std::to_string(damage.firstRow + 1);
        // JWRN_JPEG_EOF is libjpeg's warning for a file that ends too early, so the rows are
        // missing; with another code the data is there but cannot be read. The code is compared
        // only for a JPEG, since it is a libjpeg number.
        if (!jpeg || damage.code == JWRN_JPEG_EOF)
            where = written ? _("everything below row %s or so is missing and written grey")
                            : _("everything below row %s or so is missing; nothing was written (--strict)");
        else
            where = written ? _("the data below row %s or so cannot be read, and that part is written grey")
                            : _("the data below row %s or so cannot be read; nothing was written (--strict)");
    }
    return Format(_("%1$s; %2$s"), {said, Format(where, {number})});
}

// An empty result means that the name can be used, so callers test for emptiness. The message
// names the source, not the refused name.
std::string OutputNameRefusal(const std::string& source, const TemplateName& name) {
    const std::string shown = TerminalName::Quoted(source);
    switch (name.problem) {
        case NameProblem::None:
            return {};
        case NameProblem::LineBreak:
            return Format(_("%s: the name --name makes for it holds a line break (each written path is printed "
                            "as one line)"),
                          {shown});
        case NameProblem::Empty:
            return Format(_("%s: the name --name makes for it is empty before .jpg"), {shown});
        case NameProblem::Dots:
            return Format(_("%s: the name --name makes for it is . or .. before .jpg"), {shown});
        case NameProblem::TooLong: {
            // Only the part after the last slash is counted, as the limit is for one file name and
            // not a path: "2024/abc" has 8 bytes, its slash is at 4, and 8 - 4 - 1 leaves 3. These
            // are bytes, so a Japanese character in UTF-8 usually counts as three.
            const std::size_t slash = name.name.rfind('/');
            const std::size_t bytes = slash == std::string::npos ? name.name.size() : name.name.size() - slash - 1;
            return Format(_("%1$s: the name --name makes for it has %2$s bytes, more than the limit of %3$s"),
                          {shown, std::to_string(bytes), std::to_string(kMaxFileNameBytes)});
        }
    }
    return {};
}

std::string SkippedLine(const std::string& source, const std::string& dest) {
    return Format(_("%1$s: skipped: %2$s exists (--no-clobber)"),
                  {TerminalName::Quoted(source), TerminalName::Quoted(dest)});
}

// Meant as a note, not a warning: ProgressLine::Written counts a file as damaged only for a
// warning.
std::string FirstPictureNote(const std::string& source) {
    return Format(
        _("%s: only its first picture is converted (the file holds several: an animation or an image sequence)"),
        {TerminalName::Quoted(source)});
}

// Names the output, since it tells how that file was written. Both sizes are plain byte counts, so
// a limit of 200 KiB reads 204800.
std::string QualityNote(const std::string& dest, int quality, uint64_t bytes, uint64_t maxBytes) {
    return Format(
        _("%1$s: written at quality %2$s (%3$s bytes; --max-bytes %4$s)"),
        {TerminalName::Quoted(dest), std::to_string(quality), std::to_string(bytes), std::to_string(maxBytes)});
}

// The sentence gives the limit before the size, the reverse of the parameters. Both are uint64_t,
// so the compiler would not notice if they were swapped.
std::string OverLimitLine(const std::string& source, uint64_t bytes, uint64_t maxBytes) {
    return Format(_("%1$s: does not fit in --max-bytes %2$s: its output is %3$s bytes even at quality 1; "
                    "nothing was written"),
                  {TerminalName::Quoted(source), std::to_string(maxBytes), std::to_string(bytes)});
}

}  // namespace reportwords

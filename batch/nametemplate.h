#pragma once
// kavrino-batch's output names: a template of fixed text and fields (--name), parsed once when the
// arguments are read and filled in for each photo. --prefix P is the template "P{n}".
//
// Fields: {n} the photo's number, {n:K} the number with zeros in front up to K digits (K from 1
// to 10; a minus sign goes before the zeros, and a longer number is never cut), {stem} the
// source's file name without its folder and its last extension (see SourceStem). {{ and }} are
// braces themselves. ".jpg" follows the whole name.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The longest name of one file that Linux file systems take, in bytes (NAME_MAX).
inline constexpr std::size_t kMaxFileNameBytes = 255;

// Why a name filled in for one photo is no name for its output. The template itself holds no "/"
// and no line break (ParseNameTemplate refuses them), so these come from the fields: a source
// name with a line break, a stem that is empty or only dots, a long stem.
enum class NameProblem {
    None,
    LineBreak,  // a line break: each written path is printed as one line
    Empty,      // nothing before ".jpg": a hidden file named by its extension alone
    Dots,       // "." or ".." before ".jpg": the fields came out as a folder's name
    TooLong,    // more than kMaxFileNameBytes with ".jpg"
};

struct TemplateName {
    std::string name;  // ".jpg" included; with --prefix, any folder that the prefix names too
    NameProblem problem = NameProblem::None;
};

struct NameTemplateParse;

class NameTemplate {
public:
    // The names without --prefix or --name: the number alone.
    NameTemplate() : NameTemplate(std::string_view()) {}
    // The names of --prefix P: P exactly as given (kavrino-batch refuses a "/" in P, which would
    // name a folder; the checks below still look past one),
    // then the number.
    explicit NameTemplate(std::string_view prefix);

    // The output name of the photo numbered `number` whose source is sourcePath, and what makes
    // it unusable. The checks look at the name's last part, after any "/" of a prefix.
    TemplateName NameFor(std::int64_t number, std::string_view sourcePath) const;

private:
    friend NameTemplateParse ParseNameTemplate(std::string_view bytes);

    enum class Kind { Text, Number, Stem };
    struct Part {
        Kind kind = Kind::Text;
        std::string text;  // Kind::Text
        int digits = 0;    // Kind::Number: the K of {n:K}, 0 for {n}
    };

    explicit NameTemplate(std::vector<Part> parts) : parts_(std::move(parts)) {}

    std::vector<Part> parts_;
};

// Why a template was refused; kavrino-batch words it (cli/batchargs.cpp).
enum class NameTemplateError {
    None,
    Empty,
    LineBreak,
    Slash,
    StrayClose,    // a "}" at byte `at` that closes no field
    Unclosed,      // a "{" at byte `at` that is never closed
    BadDigits,     // `piece` is a field {n:K} whose K is not 1 to 10
    UnknownField,  // `piece` is a field other than {n}, {n:K} and {stem}
    FixedTooLong,  // `at` bytes of fixed text
    Dots,          // `piece` is the whole template, "." or ".."
};

struct NameTemplateParse {
    std::optional<NameTemplate> result;
    NameTemplateError error = NameTemplateError::None;  // when there is no result
    std::size_t at = 0;                                 // a byte counted from 1, or a count of bytes, as error says
    std::string piece;                                  // the field or text concerned, as error says
};

// Parses a --name template, given as bytes. A "/", a line break, a field other than those above,
// a "{" never closed, a lone "}", an empty template, and fixed text that alone makes every name
// too long or "." or ".." are errors. Bytes that are no UTF-8 and other control bytes pass, as
// they do in --prefix. The whole parse is this one function, so that it can be fed any bytes.
NameTemplateParse ParseNameTemplate(std::string_view bytes);

// The file name of path without its folder and its last extension: "in/IMG_0001.JPG" gives
// "IMG_0001", "a.tar.jpg" gives "a.tar", a name without a dot is its own stem. A name whose only
// dot is its first byte (".jpg", ".profile") is a hidden file's name with no extension, so it is
// its own stem too, and "." and ".." stay as they are; a path that ends in "/" has an empty stem.
std::string_view SourceStem(std::string_view path);

/*
 * Turns a template into a list of parts once, then joins those parts into an output name for each
 * photo. ParseNameTemplate refuses whatever is wrong for every photo, while NameFor reports what
 * only the filled-in fields can reveal, such as an overlong stem. Both count lengths in bytes with
 * the extension included. Parts hold their own text, so a template outlives the argument it was
 * parsed from.
 */
#include "batch/nametemplate.h"

#include <climits>

static_assert(kMaxFileNameBytes == NAME_MAX, "the names' limit is the system's");

namespace {

constexpr std::string_view kExtension = ".jpg";
constexpr int kMaxDigits = 10;  // 2147483647, the highest number a run reaches, has ten

bool HasLineBreak(std::string_view text) { return text.find_first_of("\n\r") != std::string_view::npos; }

// Leaves result empty, which is what marks a failed parse; piece is copied, so the error outlives
// the template's bytes.
NameTemplateParse Refuse(NameTemplateError error, std::size_t at = 0, std::string_view piece = {}) {
    NameTemplateParse r;
    r.error = error;
    r.at = at;
    r.piece = piece;
    return r;
}

// The K of {n:K}: "1" to "10" exactly, so that neither "04" nor "+4" is taken for something else.
int DigitsOf(std::string_view k) {
    // Two characters at most keep the sum below 100, so it cannot overflow. "10" gives 10, while
    // "11" and "0" give 0, which is free to mean refusal because K starts at 1.
    if (k.empty() || k.size() > 2 || k[0] < '1' || k[0] > '9') return 0;
    int digits = 0;
    for (const char c : k) {
        if (c < '0' || c > '9') return 0;
        digits = digits * 10 + (c - '0');
    }
    return digits <= kMaxDigits ? digits : 0;
}

void AppendNumber(std::string& name, std::int64_t number, int digits) {
    std::string decimal = std::to_string(number);
    const std::size_t sign = number < 0 ? 1 : 0;
    const std::size_t have = decimal.size() - sign;
    // Zeros go in after the sign: -7 with three digits becomes "-007", and 12345 stays whole.
    // Digits of 0 never pads.
    if (have < static_cast<std::size_t>(digits)) decimal.insert(sign, static_cast<std::size_t>(digits) - have, '0');
    name += decimal;
}

}  // namespace

NameTemplate::NameTemplate(std::string_view prefix) {
    // The prefix becomes literal text without parsing, so braces in it stay as they are.
    if (!prefix.empty()) parts_.push_back({Kind::Text, std::string(prefix), 0});
    parts_.push_back({Kind::Number, {}, 0});
}

TemplateName NameTemplate::NameFor(std::int64_t number, std::string_view sourcePath) const {
    TemplateName out;
    for (const Part& part : parts_) {
        switch (part.kind) {
            case Kind::Text:
                out.name += part.text;
                break;
            case Kind::Number:
                AppendNumber(out.name, number, part.digits);
                break;
            case Kind::Stem:
                out.name += SourceStem(sourcePath);
                break;
        }
    }
    const std::size_t slash = out.name.rfind('/');
    const std::string_view last =
        slash == std::string::npos ? std::string_view(out.name) : std::string_view(out.name).substr(slash + 1);
    // The line break check covers the whole name, folder included; the others look at the last
    // part only. The first problem found is the one reported.
    if (HasLineBreak(out.name))
        out.problem = NameProblem::LineBreak;
    else if (last.empty())
        out.problem = NameProblem::Empty;
    else if (last == "." || last == "..")
        out.problem = NameProblem::Dots;
    else if (last.size() + kExtension.size() > kMaxFileNameBytes)
        out.problem = NameProblem::TooLong;
    // Added even when there is a problem, so callers must check problem before using the name.
    out.name += kExtension;
    return out;
}

NameTemplateParse ParseNameTemplate(std::string_view bytes) {
    if (bytes.empty()) return Refuse(NameTemplateError::Empty);
    // Written paths are printed one per line, and a template names files in --out only.
    if (HasLineBreak(bytes)) return Refuse(NameTemplateError::LineBreak);
    if (bytes.find('/') != std::string_view::npos) return Refuse(NameTemplateError::Slash);

    using Part = NameTemplate::Part;
    using Kind = NameTemplate::Kind;
    std::vector<Part> parts;
    std::size_t fixedBytes = 0;
    bool fields = false;
    // Joins neighbouring fixed pieces into one part, which the check for "." and ".." at the end
    // relies on.
    const auto text = [&](std::string_view piece) {
        if (parts.empty() || parts.back().kind != Kind::Text) parts.push_back({Kind::Text, {}, 0});
        parts.back().text += piece;
        fixedBytes += piece.size();
    };
    for (std::size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        // Pairs are taken from the left: "{{n}}" is the plain text "{n}", and "}}}" is one brace
        // followed by a stray one at byte 3.
        const bool doubled = i + 1 < bytes.size() && bytes[i + 1] == c;
        if (c == '}') {
            if (!doubled) return Refuse(NameTemplateError::StrayClose, i + 1);
            text("}");
            i += 2;
        } else if (c != '{') {
            text(bytes.substr(i, 1));
            ++i;
        } else if (doubled) {
            text("{");
            i += 2;
        } else {
            // The first "}" ends the field, so "{a{b}" is refused as the unknown field "{a{b}".
            const std::size_t close = bytes.find('}', i + 1);
            if (close == std::string_view::npos) return Refuse(NameTemplateError::Unclosed, i + 1);
            const std::string_view field = bytes.substr(i + 1, close - i - 1);
            if (field == "n") {
                parts.push_back({Kind::Number, {}, 0});
            } else if (field == "stem") {
                parts.push_back({Kind::Stem, {}, 0});
            } else if (field.starts_with("n:")) {
                const int digits = DigitsOf(field.substr(2));
                if (digits == 0) return Refuse(NameTemplateError::BadDigits, 0, bytes.substr(i, close - i + 1));
                parts.push_back({Kind::Number, {}, digits});
            } else {
                return Refuse(NameTemplateError::UnknownField, 0, bytes.substr(i, close - i + 1));
            }
            fields = true;
            i = close + 1;
        }
    }
    // Fixed text that makes every photo's name unusable is a mistake in the template, not in a photo.
    if (fixedBytes + kExtension.size() > kMaxFileNameBytes) return Refuse(NameTemplateError::FixedTooLong, fixedBytes);
    // Without fields there is exactly one text part here, since the input is not empty and each
    // turn of the loop adds text or returns.
    if (!fields && (parts.back().text == "." || parts.back().text == ".."))
        return Refuse(NameTemplateError::Dots, 0, parts.back().text);
    NameTemplateParse r;
    r.result = NameTemplate(std::move(parts));
    return r;
}

// The result is a view into path and is valid only as long as path's bytes are.
std::string_view SourceStem(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Without this, ".." would lose its last dot below and become ".".
    if (name == "." || name == "..") return name;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

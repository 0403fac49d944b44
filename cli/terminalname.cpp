#include "cli/terminalname.h"

namespace {

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the printable UTF-8 character at text[at], or 0 when the byte there must be
// escaped: a C0 control or DEL, or a byte that does not begin a valid character. C1 controls
// (U+0080 to U+009F, C2 80 to C2 9F) count as invalid here, so each of their two bytes is escaped.
std::size_t PrintableLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x20 || lead == 0x7F) return 0;
    if (lead < 0x80) return 1;
    // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        if (lead == 0xC2) low = 0xA0;  // C2 80 to C2 9F are the C1 controls
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (!Continuation(byte(k))) return 0;
    }
    return length;
}

// One byte inside $'...'.
void AppendEscape(std::string& out, unsigned char c) {
    static constexpr char kLetters[] = "abtnvfr";  // bytes 7 to 13
    out += '\\';
    if (c >= 7 && c <= 13) {
        out += kLetters[c - 7];
        return;
    }
    out += static_cast<char>('0' + (c >> 6));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
}

}  // namespace

bool TerminalName::NeedsQuoting(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = PrintableLength(text, at);
        if (length == 0) return true;
        at += length;
    }
    return false;
}

std::string TerminalName::Quoted(std::string_view name) {
    if (!NeedsQuoting(name)) return std::string(name);
    std::string out = "'";
    bool escaping = false;  // inside $'...', whose closing quote opens nothing yet
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = PrintableLength(name, at);
        if (length == 0) {
            if (!escaping) out += "'$'";
            escaping = true;
            AppendEscape(out, static_cast<unsigned char>(name[at++]));
        } else if (name[at] == '\'') {
            out += "'\\''";  // closes whatever is open and opens a plain quote again
            escaping = false;
            ++at;
        } else {
            if (escaping) out += "''";
            escaping = false;
            out.append(name, at, length);
            at += length;
        }
    }
    out += '\'';
    return out;
}

std::string TerminalName::InMessage(std::string_view name) {
    if (NeedsQuoting(name)) return Quoted(name);
    return "\"" + std::string(name) + "\"";
}

std::string TerminalName::Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool escaping = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = PrintableLength(text, at);
        if (length == 0) {
            if (!escaping) out += "$'";
            escaping = true;
            AppendEscape(out, static_cast<unsigned char>(text[at++]));
        } else {
            if (escaping) out += '\'';
            escaping = false;
            out.append(text, at, length);
            at += length;
        }
    }
    if (escaping) out += '\'';
    return out;
}

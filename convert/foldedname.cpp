#include "convert/foldedname.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace {

// The locale that lowers every Unicode letter, whatever locale the program runs in; made once
// and never freed, as it is asked for the whole run. With none, ASCII letters alone are lowered.
locale_t Lowering() {
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// The length of the UTF-8 sequence starting at name[at] and its character, or 0 when the bytes
// there are no well-formed sequence.
std::size_t Decode(std::string_view name, std::size_t at, char32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(name[at + k]); };
    const uint8_t lead = byte(0);
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 0;
    if (length == 0 || at + length > name.size()) return 0;
    c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(k) & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

void Encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string FoldedName(std::string_view name) {
    const locale_t locale = Lowering();
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        char32_t c = 0;
        const std::size_t length = Decode(name, at, c);
        if (length == 0) {
            folded += name[at++];
            continue;
        }
        if (c < 0x80)
            c = (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
        else if (locale != static_cast<locale_t>(nullptr))
            c = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale));
        Encode(c, folded);
        at += length;
    }
    return folded;
}

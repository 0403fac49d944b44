#pragma once

// kavrino-batch's own words in its user's language, through GNU gettext (glibc's libintl) in the
// text domain "kavrino-batch": Japanese under a Japanese locale, English otherwise, chosen by
// LC_ALL, LC_MESSAGES, LANG and LANGUAGE as for any gettext program. The catalogues are
// cli/po/*.po, compiled by cli/po/catalogues.cmake. Only words change with the language:
// numbers are written by the program in one way, and paths are bytes.

#include <initializer_list>
#include <string>
#include <string_view>

#include <libintl.h>

// A text to translate; one only marked for xgettext where it is translated later; and one that
// means something else in another place (C_("open", "%s")), as gettext's msgctxt keeps them apart.
#define _(text) ::gettext(text)
#define N_(text) (text)
#define C_(context, text) ::localized::InContext(context "\004" text, text)

namespace localized {

inline constexpr char kTextDomain[] = "kavrino-batch";

// Takes the language from the environment and finds the catalogues: share/locale beside the
// folder of the program (bin/ when installed, the build folder's cli/ when built), so that a
// build runs in its own language before it is installed. Numbers stay in the C locale.
void SetUp();

// The translation of text in context, whose catalogue key is context "\004" text; text itself
// when there is none.
const char* InContext(const char* key, const char* text);

// format with each %s, or %N$s (the N-th argument, from 1), replaced by an argument and %% by %:
// the translated forms put the arguments in their own order. Arguments are inserted as they are.
std::string Format(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace localized

#include "cli/localized.h"

#include <clocale>
#include <vector>

#include <unistd.h>

namespace localized {

namespace {

// The folder that holds the program, from the kernel's link to it; empty when it cannot say.
std::string ProgramFolder() {
    std::vector<char> path(4096);
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    const std::string program(path.data(), static_cast<std::size_t>(n));
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

}  // namespace

void SetUp() {
    std::setlocale(LC_ALL, "");
    // A locale's decimal comma or digit grouping would change what scripts read and parse.
    std::setlocale(LC_NUMERIC, "C");
    const std::string folder = ProgramFolder();
    const std::string catalogues = folder.empty() ? std::string(KAVRINO_LOCALE_DIR) : folder + "/../share/locale";
    ::bindtextdomain(kTextDomain, catalogues.c_str());
    // The words are UTF-8 in every locale, as the file names and the window's texts are.
    ::bind_textdomain_codeset(kTextDomain, "UTF-8");
    ::textdomain(kTextDomain);
}

const char* InContext(const char* key, const char* text) {
    const char* translated = ::gettext(key);
    return translated == key ? text : translated;
}

std::string Format(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    std::size_t next = 0;  // the argument a plain %s takes
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // %s takes the next argument, %N$s the N-th.
        std::size_t j = i + 1;
        std::size_t number = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9')
            number = number * 10 + static_cast<std::size_t>(format[j++] - '0');
        const bool positional = number > 0 && j < format.size() && format[j] == '$';
        if (positional)
            ++j;
        else
            j = i + 1;
        const std::size_t index = positional ? number - 1 : next;
        if (j < format.size() && format[j] == 's' && index < args.size()) {
            out += *(args.begin() + index);
            if (!positional) ++next;
            i = j;
        } else {
            out += format[i];  // not a conversion this program writes: kept as it is
        }
    }
    return out;
}

}  // namespace localized

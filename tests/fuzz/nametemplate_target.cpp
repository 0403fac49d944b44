// kavrino-batch's output-name template (--name): the input up to its first NUL byte is the
// template, the rest a source path. A template with "/" or a line break is always refused, and
// a template taken fills in names that end in ".jpg", hold no "/" of their own, and are flagged
// exactly when they are empty, dots, hold a line break or pass the file system's limit.
#include <string>
#include <string_view>

#include "batch/nametemplate.h"
#include "fuzztarget.h"

namespace {

enum Outcome { Refused, Named, Unusable };

// The problem a filled-in name must be flagged with, by the rules NameFor states.
NameProblem Expected(std::string_view name) {
    const std::string_view before = name.substr(0, name.size() - 4);  // without ".jpg"
    if (before.find('\n') != std::string_view::npos || before.find('\r') != std::string_view::npos)
        return NameProblem::LineBreak;
    if (before.empty()) return NameProblem::Empty;
    if (before == "." || before == "..") return NameProblem::Dots;
    if (name.size() > kMaxFileNameBytes) return NameProblem::TooLong;
    return NameProblem::None;
}

int Run(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view text = input.substr(0, nul);
    const std::string_view source = nul == std::string_view::npos ? "in/IMG_0001.JPG" : input.substr(nul + 1);

    const NameTemplateParse parse = ParseNameTemplate(text);
    const bool forbidden = text.find_first_of("/\n\r") != std::string_view::npos;
    if (!parse.result) {
        if (parse.error == NameTemplateError::None) FuzzFault("a template refused without a reason");
        return Refused;
    }
    if (forbidden) FuzzFault("a template with a slash or a line break was taken");

    bool unusable = false;
    for (const std::int64_t number : {std::int64_t{0}, std::int64_t{7}, std::int64_t{-12}, std::int64_t{2147483647}}) {
        const TemplateName name = parse.result->NameFor(number, source);
        if (name.name.size() < 4 || name.name.compare(name.name.size() - 4, 4, ".jpg") != 0)
            FuzzFault("a name that does not end in .jpg");
        if (name.name.find('/') != std::string::npos) FuzzFault("a name with a slash from a template without one");
        if (name.problem != Expected(name.name)) FuzzFault("a name flagged otherwise than its bytes say");
        unusable = unusable || name.problem != NameProblem::None;
    }
    return unusable ? Unusable : Named;
}

}  // namespace

const FuzzTarget kFuzzTarget{"nametemplate", Run, {"refused", "named", "unusable"}};

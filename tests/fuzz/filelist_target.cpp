// The file list of kavrino-batch (--files-from), read from a file holding the input, as lines and
// with -0, against a plain model of the rules: paths split at each end byte, the last one without
// its end still a path; an empty path, a NUL byte in a list of lines, or a line that ends in a
// carriage return before its line feed (CR LF ends) refuses the list with the number of the path
// at fault, and a list read with -0 that holds no NUL byte but a line feed is refused as a list
// of lines. Paths given before stay first.
#include <string>
#include <vector>

#include "cli/filelist.h"
#include "fuzztarget.h"
#include "memoryfile.h"

namespace {

enum Outcome { Paths, EmptyLine, EmptyLineAndPath, NulByte, NulByteAndEmptyPath, CrLfLines };

enum class Refusal { None, EmptyPath, NulByte, CrLf, LinesWithNull };

struct Model {
    std::vector<std::string> paths;
    Refusal refusal = Refusal::None;
    std::size_t number = 0;  // of the path at fault, from 1
};

Model Expected(const std::string& list, bool nullSeparated) {
    Model m;
    if (nullSeparated && list.find('\0') == std::string::npos && list.find('\n') != std::string::npos)
        return {{}, Refusal::LinesWithNull, 0};
    const char end = nullSeparated ? '\0' : '\n';
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t stop = list.find(end, start);
        const bool last = stop == std::string::npos;
        if (last) stop = list.size();
        const std::string path = list.substr(start, stop - start);
        const std::size_t number = m.paths.size() + 1;
        if (!nullSeparated && path.find('\0') != std::string::npos) return {m.paths, Refusal::NulByte, number};
        if (path.empty()) return {m.paths, Refusal::EmptyPath, number};
        if (!nullSeparated && !last && path.back() == '\r') return {m.paths, Refusal::CrLf, number};
        m.paths.push_back(path);
        start = stop + 1;
    }
    return m;
}

// Reads the list in one mode and checks it against the model; returns the model's refusal.
Refusal Check(const MemoryFile& file, const std::string& list, bool nullSeparated) {
    const Model expected = Expected(list, nullSeparated);
    std::vector<std::string> paths = {"given.jpg"};
    const std::string error = ReadFileList(file.Path(), nullSeparated, paths);
    const std::string mode = nullSeparated ? "with -0" : "as lines";
    if (expected.refusal == Refusal::None) {
        if (!error.empty()) FuzzFault("a list refused " + mode + ": " + error);
        std::vector<std::string> all = {"given.jpg"};
        all.insert(all.end(), expected.paths.begin(), expected.paths.end());
        if (paths != all) FuzzFault("a list read " + mode + " gives other paths");
        return Refusal::None;
    }
    if (error.empty()) FuzzFault("a list read " + mode + " that must be refused");
    if (paths.empty() || paths.front() != "given.jpg") FuzzFault("a refused list lost the paths given before");
    // The message names the path at fault by its number, as "(line 3)" or "(path 3)".
    const std::string at = std::string(nullSeparated ? "(path " : "(line ") + std::to_string(expected.number) + ")";
    if (expected.refusal != Refusal::LinesWithNull && error.find(at) == std::string::npos)
        FuzzFault("a refusal " + mode + " names another path: " + error);
    const char* const cause = expected.refusal == Refusal::EmptyPath ? "has an empty path"
                              : expected.refusal == Refusal::NulByte ? "has a NUL byte"
                              : expected.refusal == Refusal::CrLf    ? "has CR LF line ends"
                                                                     : "has no NUL byte but line breaks";
    if (error.find(cause) == std::string::npos) FuzzFault("a refusal " + mode + " gives another cause: " + error);
    return expected.refusal;
}

int Run(const uint8_t* data, std::size_t size) {
    const std::string list(reinterpret_cast<const char*>(data), size);
    const MemoryFile file(data, size);
    const Refusal lines = Check(file, list, false), nul = Check(file, list, true);
    // A list refused with -0 only for being made of lines says nothing of its paths.
    const bool nulPaths = nul == Refusal::None || nul == Refusal::LinesWithNull;
    if (lines == Refusal::None && !nulPaths) FuzzFault("a list of lines with no NUL byte is refused with -0");
    if (lines == Refusal::EmptyPath) return nulPaths ? EmptyLine : EmptyLineAndPath;
    if (lines == Refusal::NulByte) return nulPaths ? NulByte : NulByteAndEmptyPath;
    if (lines == Refusal::CrLf) return CrLfLines;
    return Paths;
}

}  // namespace

const FuzzTarget kFuzzTarget{
    "filelist", Run, {"paths", "emptyline", "emptylineandpath", "nulbyte", "nulbyteandemptypath", "crlf"}};

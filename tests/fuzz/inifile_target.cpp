// The settings file's reader and writer (TIniFile). The input is a value, a NUL byte, and the
// file's bytes; a file that itself starts with a NUL byte (two NULs after the value) is put behind
// a link. The program's own entries and every entry the file seems to hold are read; then the value
// is written to one of the program's entries, which is refused, leaving the file as it was, when
// the value holds a line break or the path is a link; otherwise it reads back whole (cut to the
// read limit), every other entry reads as before, and nothing but the file is left in its folder.
#include <QFile>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "fuzztarget.h"
#include "platform/inifile.h"
#include "tests/support/testfiles.h"

namespace {

enum Outcome { Written, Cut, LineBreak, Link };

struct Entry {
    std::string section, key;
};

// The entries the program reads and writes (app/form1.cpp, batch/serialcounter.cpp).
const std::vector<Entry>& ProgramEntries() {
    static const std::vector<Entry> entries = {{"IntData", "NawNo"}, {"Name", "UpFolder"}, {"Name", "UpFile"}};
    return entries;
}

// No value can hold a line break, so no read can give this but the fallback.
const std::string kMissing = "\n";

std::string Folded(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool SameEntry(const Entry& a, const Entry& b) {
    return Folded(a.section) == Folded(b.section) && Folded(a.key) == Folded(b.key);
}

std::string Trimmed(const std::string& s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The program's entries and, roughly, the "key=" lines under "[section]" lines of the file: only
// names to read, so a rough reading does; the reads say what the file really holds.
std::vector<Entry> EntriesToRead(const std::string& file) {
    std::vector<Entry> entries = ProgramEntries();
    std::string section;
    std::size_t start = 0;
    while (start < file.size() && entries.size() < 24) {
        std::size_t end = file.find('\n', start);
        if (end == std::string::npos) end = file.size();
        const std::string line = Trimmed(file.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.front() == '[' && line.find(']') != std::string::npos) {
            section = Trimmed(line.substr(1, line.find(']') - 1));
        } else if (line.find('=') != std::string::npos) {
            entries.push_back({section, Trimmed(line.substr(0, line.find('=')))});
        }
    }
    return entries;
}

std::vector<std::string> ReadAll(const TIniFile& ini, const std::vector<Entry>& entries) {
    std::vector<std::string> values;
    for (const Entry& e : entries) {
        values.push_back(ini.ReadString(e.section, e.key, kMissing));
        if (values.back().size() > kIniReadLimit) FuzzFault("a read longer than the read limit");
        if (values.back() != kMissing && values.back().find('\n') != std::string::npos)
            FuzzFault("a read holds a line break");
    }
    (void)ini.ReadInt32("IntData", "NawNo", 1);
    return values;
}

std::string LinkTarget(const std::string& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

int Run(const uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string value = input.substr(0, nul);
    std::string file = nul == std::string::npos ? std::string() : input.substr(nul + 1);
    const bool link = !file.empty() && file.front() == '\0';
    if (link) file.erase(0, 1);

    const std::string path = FuzzScratchFolder() + "/kavrino.ini", target = FuzzScratchFolder() + "/target.ini";
    ::unlink(path.c_str());
    ::unlink(target.c_str());
    if (link) {
        WriteText(target, file);
        if (::symlink("target.ini", path.c_str()) != 0) FuzzFault("cannot make the link");
    } else {
        WriteText(path, file);
    }
    const std::vector<std::string> folderBefore = Listing(FuzzScratchFolder());

    TIniFile ini(QFile::decodeName(QByteArray::fromStdString(path)));
    const std::vector<Entry> entries = EntriesToRead(file);
    const std::vector<std::string> before = ReadAll(ini, entries);
    if (link)
        for (const std::string& v : before)
            if (v != kMissing) FuzzFault("a read through a link found a value");

    const Entry& written = ProgramEntries()[value.size() % ProgramEntries().size()];
    const bool lineBreak = value.find_first_of("\r\n") != std::string::npos;
    try {
        ini.WriteString(written.section, written.key, value);
    } catch (const std::runtime_error& e) {
        const std::string expected = (lineBreak ? IniLineBreakError(ini.Path()) : IniWriteError(ini.Path())).what();
        if (!lineBreak && !link) FuzzFault(std::string("a write was refused: ") + e.what());
        if (e.what() != expected) FuzzFault(std::string("a refused write says ") + e.what());
        if (ReadText(link ? target : path) != file) FuzzFault("a refused write changed the file");
        if (link && LinkTarget(path) != "target.ini") FuzzFault("a refused write changed the link");
        if (Listing(FuzzScratchFolder()) != folderBefore) FuzzFault("a refused write left a file behind");
        return lineBreak ? LineBreak : Link;
    }
    if (lineBreak) FuzzFault("a value with a line break was written");
    if (link) FuzzFault("a write went through a link");
    if (Listing(FuzzScratchFolder()) != std::vector<std::string>{"kavrino.ini"})
        FuzzFault("a write left a file behind");

    const std::string back = ini.ReadString(written.section, written.key, kMissing);
    const bool cut = value.size() > kIniReadLimit;
    if (!cut && back != value) FuzzFault("a written value reads back as " + Printable(back));
    // Cut between UTF-8 characters: at most three bytes short of the limit.
    if (cut && (value.compare(0, back.size(), back) != 0 || back.size() + 3 < kIniReadLimit))
        FuzzFault("a long written value reads back as something else than its start");
    const std::vector<std::string> after = ReadAll(ini, entries);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!SameEntry(entries[i], written) && after[i] != before[i])
            FuzzFault("writing " + written.section + "/" + written.key + " changed " + Printable(entries[i].section) +
                      "/" + Printable(entries[i].key) + " from " + Printable(before[i]) + " to " + Printable(after[i]));
    return cut ? Cut : Written;
}

}  // namespace

const FuzzTarget kFuzzTarget{"inifile", Run, {"written", "cut", "linebreak", "link"}};

/*
 * Runs a child program, sends it a signal in the middle of its output and checks what the folder
 * holds afterwards. InterruptWhileWriting sets an inotify watch, starts the child, lets
 * WaitForSecondWrite choose the moment from the folder's events, and collects the child's end.
 * InterruptedRunPhotos supplies the material: its constructor makes the sources, OutputFolder
 * fills a folder with old bytes before the run, and WhatIsWrong examines that folder after it.
 */
#include "tests/support/interruptedrun.h"

#include <algorithm>
#include <csignal>
#include <optional>
#include <stdexcept>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/pendingfiles.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/testfiles.h"

namespace {

// Under WNOHANG, waitid returns 0 even when nothing has ended; si_pid left at 0 is what tells that
// the child still runs.
bool StillRunning(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT: the end stays to be collected by WaitForChild.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Reads the folder's events until the moment to interrupt; false when the program ended first.
bool WaitForSecondWrite(int watch, pid_t pid, const std::string& secondOutput) {
    const std::string temporary = PendingFiles::kTemporaryPrefix;
    int created = 0;
    // Events are read in place through a cast, hence the alignment; one read may bring several,
    // each followed by `len` bytes of padded name.
    alignas(inotify_event) char buffer[4096];
    while (true) {
        pollfd ready{watch, POLLIN, 0};
        // The wait is checked against the program's end twice a second; it measures nothing.
        if (::poll(&ready, 1, 500) <= 0) {
            if (!StillRunning(pid)) return false;
            continue;
        }
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0) return false;
        for (ssize_t pos = 0; pos < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + pos);
            const std::string name = event->len ? event->name : "";
            if ((event->mask & IN_CREATE) && name.rfind(temporary, 0) == 0 && ++created >= 2) return true;
            if ((event->mask & IN_MOVED_TO) && name == secondOutput) return true;
            pos += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace

ChildEnd InterruptWhileWriting(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                               const std::string& folder, const std::string& secondOutput, int signal,
                               const std::string& outFile, const std::string& errFile) {
    // The watch has to exist before the program starts, or its first files could be created
    // unseen.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
        throw std::runtime_error("cannot watch " + folder);
    const pid_t pid = StartProgram(argv, {}, outFile, errFile, environment);
    // The child's end is collected only below, so pid still names it here even if it has just
    // ended.
    if (WaitForSecondWrite(watch, pid, secondOutput)) ::kill(pid, signal);
    ::close(watch);
    return WaitForChild(pid);
}

InterruptedRunPhotos::InterruptedRunPhotos(const std::string& folder) : dir(folder) {
    const std::string in = dir + "/in";
    if (::mkdir(in.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + in);
    const std::string a = MakeJpeg(in + "/a.jpg", 1600, 1200, "-quality 95");
    const std::string b = MakeJpeg(in + "/b.jpg", 1200, 1600, "-quality 95 -progressive");
    sources = {a, b, a, b, a, b};
    for (int k = 1; k <= 6; ++k)
        outputs.push_back(std::to_string(k) + ".jpg");
}

std::string InterruptedRunPhotos::OutputFolder(int signal) const {
    const std::string folder = dir + "/out" + std::to_string(signal);
    // mkdir fails on an existing folder, so each signal number can be used once per dir; 15 gives
    // out15.
    if (::mkdir(folder.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + folder);
    for (const std::string& name : outputs)
        WriteText(folder + "/" + name, old);
    return folder;
}

std::string InterruptedRunPhotos::WhatIsWrong(const std::string& folder) const {
    std::vector<std::string> expected = outputs;
    std::sort(expected.begin(), expected.end());
    std::string wrong;
    // The comparison goes by position against sorted names, so it relies on Listing returning them
    // sorted.
    const std::vector<std::string> found = Listing(folder);
    if (found != expected) {
        wrong += "the folder holds:";
        for (const std::string& name : found)
            wrong += " " + name;
        wrong += "\n";
    }
    for (const std::string& name : outputs) {
        const std::string path = folder + "/" + name;
        // A missing output already shows in the listing above, and the old bytes are a valid
        // state, so only changed files are decoded.
        if (!FileExists(path) || ReadText(path) == old) continue;
        const std::optional<DecodedSize> size = DecodedSizeOf(path);
        if (!size || size->width != kWidth || size->height != kHeight) wrong += name + " is neither old nor whole\n";
    }
    if (ReadText(folder + "/" + outputs.front()) == old) wrong += outputs.front() + " was not done before the signal\n";
    return wrong;
}

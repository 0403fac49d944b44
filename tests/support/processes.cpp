#include "tests/support/processes.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string ShellQuote(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

int RunCommand(const std::string& commandLine) { return std::system(commandLine.c_str()); }

std::string ChildEnd::Describe(const char* (*codeName)(int)) const {
    if (exited)
        return "exit " + std::to_string(code) + (codeName ? std::string(" (") + codeName(code) + ")" : std::string());
    return std::string("killed by signal ") + std::to_string(signal) + (signal == SIGALRM ? " (hang)" : " (crash)");
}

namespace {

// The process's writable private memory now (VmData in /proc/self/status), in bytes; 0 when
// it cannot be read.
rlim_t CurrentDataBytes() {
    unsigned long long kib = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmData: %llu kB", &kib) == 1) break;
        std::fclose(f);
    }
    return static_cast<rlim_t>(kib) * 1024u;
}

// In the child: limits, then the watchdog. Nothing here may allocate much.
void ApplyLimits(const ChildLimits& limits) {
    if (limits.extraAddressSpace > 0) {
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                             static_cast<rlim_t>(limits.extraAddressSpace);
        const rlimit as{limit, limit};
        ::setrlimit(RLIMIT_AS, &as);
    }
    if (limits.extraData > 0) {
        const rlim_t limit = CurrentDataBytes() + static_cast<rlim_t>(limits.extraData);
        const rlimit data{limit, limit};
        ::setrlimit(RLIMIT_DATA, &data);
    }
    if (limits.fileSize > 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
        const rlimit fs{static_cast<rlim_t>(limits.fileSize), static_cast<rlim_t>(limits.fileSize)};
        ::setrlimit(RLIMIT_FSIZE, &fs);
    }
    if (limits.processorSeconds > 0) {
        const rlimit cpu{static_cast<rlim_t>(limits.processorSeconds), static_cast<rlim_t>(limits.processorSeconds)};
        ::setrlimit(RLIMIT_CPU, &cpu);
    }
    ::alarm(300);
}

// This process's environment with `added` put in, each replacing a variable of its name.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& added) {
    std::vector<std::string> all;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('=') + 1);
        bool replaced = false;
        for (const std::string& a : added)
            replaced = replaced || a.compare(0, name.size(), name) == 0;
        if (!replaced) all.push_back(variable);
    }
    all.insert(all.end(), added.begin(), added.end());
    return all;
}

std::vector<char*> Pointers(const std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (const std::string& w : words)
        pointers.push_back(const_cast<char*>(w.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ChildEnd WaitForChild(pid_t pid) {
    int status = 0;
    // wait4 gives this child's own rusage, what getrusage(RUSAGE_CHILDREN) adds for it.
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {}
    ChildEnd end;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    end.processorSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    if (WIFEXITED(status)) {
        end.exited = true;
        end.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

ChildEnd RunInChild(const std::function<int()>& body, const ChildLimits& limits) {
    return WaitForChild(StartInChild(body, limits));
}

pid_t StartInChild(const std::function<int()>& body, const ChildLimits& limits) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ApplyLimits(limits);
        int code = 120;
        try {
            code = body();
        } catch (...) {}
        std::fflush(nullptr);
        ::_exit(code);
    }
    return pid;
}

ChildEnd RunProgram(const std::vector<std::string>& argv, const ChildLimits& limits, const std::string& outFile,
                    const std::string& errFile) {
    return WaitForChild(StartProgram(argv, limits, outFile, errFile));
}

int ExecProgram(const std::vector<std::string>& argv) {
    const std::vector<char*> args = Pointers(argv);
    ::execv(args[0], args.data());
    return 127;
}

pid_t StartProgram(const std::vector<std::string>& argv, const ChildLimits& limits, const std::string& outFile,
                   const std::string& errFile, const std::vector<std::string>& environment) {
    // Everything the child needs is made before the fork: between fork and exec a child of a
    // process with threads may call only what is safe in a signal handler.
    const std::vector<char*> args = Pointers(argv);
    const std::vector<std::string> variables = EnvironmentWith(environment);
    const std::vector<char*> envp = Pointers(variables);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // The limit applies to the program's own size from its start; statm is of this
        // process, about as large as the program that replaces it.
        ApplyLimits(limits);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

bool BecomeOtherUser() {
    // The groups first: without root's ids they can no longer be changed.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(kOtherGroup, kOtherGroup, kOtherGroup) == 0 &&
           ::setresuid(kOtherUser, kOtherUser, kOtherUser) == 0;
}

bool TakeOwnMounts() {
    // Private all the way down, so that nothing mounted here reaches the system's namespace.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool MountSmallFileSystem(const std::string& folder, uint64_t bytes, unsigned inodes) {
    const std::string options = "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(inodes);
    return ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

bool HideProc() { return ::mount("tmpfs", "/proc", "tmpfs", MS_NOSUID | MS_NODEV, "size=4k") == 0; }

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

std::thread NoThreadToBeHad(std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

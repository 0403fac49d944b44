#pragma once
// Running programs and pieces of work in child processes: a shell command line with its
// arguments quoted, a program by its argument vector, or a function in a forked child, the
// last two under resource limits that only the child feels; and, as root, what a forked child
// can change for itself alone: its user, and mounts of its own.

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

// `text` as one single-quoted shell word, whatever bytes it holds.
std::string ShellQuote(const std::string& text);

// Runs a shell command line; returns its wait status as std::system gives it.
int RunCommand(const std::string& commandLine);

struct ChildLimits {
    uint64_t extraAddressSpace = 0;  // RLIMIT_AS above the current size; 0 leaves it unlimited
    uint64_t fileSize = 0;           // RLIMIT_FSIZE with SIGXFSZ ignored; 0 leaves it unlimited
    // RLIMIT_DATA above the current data size (writable private memory: the heap, and thread
    // stacks, but not the address space that allocators only reserve); 0 leaves it unlimited.
    uint64_t extraData = 0;
    // RLIMIT_CPU in seconds: a child that spends more processor time is killed by SIGXCPU, so a
    // test of work that must stay small ends soon when it does not; 0 leaves it unlimited.
    uint64_t processorSeconds = 0;
};

// How a child ended: exited with code, or killed by signal (a crash, or the watchdog's
// SIGALRM after several minutes, which only a hang reaches).
struct ChildEnd {
    bool exited = false;
    int code = -1;
    int signal = 0;
    // The processor time (user and system) that the child and the children it waited for spent,
    // as getrusage counts it for a process's children.
    double processorSeconds = 0;
    // "exit 3", with the code's name when `codeName` is given, or "killed by signal 11 (crash)".
    std::string Describe(const char* (*codeName)(int) = nullptr) const;
};

// Runs body in a forked child under the limits; its return value is the exit code. An
// exception that leaves body exits with 120.
ChildEnd RunInChild(const std::function<int()>& body, const ChildLimits& limits = {});
// Starts body as RunInChild does and returns at once with the child's process id, for a test
// that acts on the child while it runs; WaitForChild then gives its end.
pid_t StartInChild(const std::function<int()>& body, const ChildLimits& limits = {});

// Inside a RunInChild body that has set up its descriptors, folder or signals as a test needs:
// replaces the child by the program; returns 127 only when it cannot be run.
int ExecProgram(const std::vector<std::string>& argv);

// Runs a program in a forked child under the limits, with stdout and stderr to files.
ChildEnd RunProgram(const std::vector<std::string>& argv, const ChildLimits& limits, const std::string& outFile,
                    const std::string& errFile);

// Starts a program as RunProgram does and returns at once with its process id, for a test that
// acts on the program while it runs; `environment` ("NAME=value") is added to this process's
// own, replacing a variable of the same name. WaitForChild then gives its end.
pid_t StartProgram(const std::vector<std::string>& argv, const ChildLimits& limits, const std::string& outFile,
                   const std::string& errFile, const std::vector<std::string>& environment = {});
// Waits for the child `pid` to end.
ChildEnd WaitForChild(pid_t pid);

// What a forked child may change for itself alone, when the tests run as root (as in CI); each
// returns false when it is not permitted, and the child then does no more than report it.
// Someone other than root and the test's files' owner: the user and group nobody.
inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;
// The exit code by which a child's body says that it was not permitted such a change, for the
// test to skip what needs it.
inline constexpr int kChildNotPermitted = 77;
// Takes kOtherUser's user and group ids, and no supplementary groups, for good.
bool BecomeOtherUser();
// Gives the child mounts of its own (a private mount namespace): what it mounts then, or hides,
// only it and its children see, and it all goes with them.
bool TakeOwnMounts();
// After TakeOwnMounts: a file system in memory of at most `bytes` and `inodes` (the folder
// itself counts as one) over `folder`.
bool MountSmallFileSystem(const std::string& folder, uint64_t bytes, unsigned inodes);
// After TakeOwnMounts: an empty /proc, as in a bare chroot. A program built with
// AddressSanitizer then warns on standard error, and its leak check at the end fails.
bool HideProc();

// Address-space limits cannot be tested under AddressSanitizer: it reserves terabytes of
// shadow memory up front and aborts instead of throwing when an allocation fails.
bool UnderAddressSanitizer();

// A thread starter (as a conversion takes one) that finds no thread to be had, as under a
// process limit: it throws std::system_error and starts nothing.
std::thread NoThreadToBeHad(std::function<void()> body);

// EarlierOutputGate: which earlier output a photo waits for (planned from the file system), and
// the photos it lets go when that output is written.
#include "convert/earlieroutputgate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/jpegoracle.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

PhotoJob Job(const std::string& source, const std::string& dest) { return {source, dest, 120, 90, 80}; }

}  // namespace

// Which earlier output each source waits for.
TEST(EarlierOutputGate, PlanReadsFindsTheSameFileUnderEveryName) {
    TempDir d;
    fs::create_directories(d.Path("out"));
    fs::create_directory_symlink("out", d.Path("alias"));
    const std::string a = Cjpeg(d, "a.jpg", TestPicture(33, 21, 3), "-quality 90");
    Cjpeg(d, "out/old.jpg", TestPicture(33, 21, 3), "-quality 90");
    fs::create_symlink("out/old.jpg", d.Path("link.jpg"));
    fs::create_hard_link(d.Path("out/old.jpg"), d.Path("hard.jpg"));
    const auto out = [&](const std::string& name) { return d.Path("out/" + name); };
    const std::vector<PhotoJob> jobs = {
        Job(a, out("old.jpg")),                             // 0
        Job(a, out("p1.jpg")),                              // 1
        Job(d.Path("alias/../out/p1.jpg"), out("p2.jpg")),  // 2: p1.jpg does not exist yet: waits for 1
        Job(d.Path("alias/old.jpg"), out("p3.jpg")),        // 3: the same folder through a link
        Job(d.Path("link.jpg"), out("p4.jpg")),             // 4: a link to an output
        Job(d.Path("hard.jpg"), out("p5.jpg")),             // 5: another name of an output
        Job(a, out("p6.jpg")),                              // 6: no output of the run
        Job(d.Path("missing.jpg"), out("p7.jpg")),          // 7: missing: after every earlier photo
        Job(out("p8.jpg"), out("p8.jpg")),                  // 8: its own output is no earlier one
        Job(d.Path("out/./old.jpg"), out("old.jpg")),       // 9: the last earlier output of that name
        Job(out("old.jpg"), out("p10.jpg")),                // 10: ...which is now photo 9's
    };
    Cjpeg(d, "out/p8.jpg", TestPicture(16, 16, 1), "-quality 90");
    const std::vector<std::ptrdiff_t> expected = {-1, -1, 1, 0, 0, 0, -1, 6, -1, 0, 9};
    EXPECT_EQ(EarlierOutputGate::PlanReads(jobs), expected);
}

namespace {

// A file system without files that counts the questions asked of it: sources /in/sN.jpg are
// hard links to seven files, outputs /out/N.jpg do not exist yet.
class CountingFiles : public FileIdentity {
public:
    std::optional<std::string> CanonicalFolder(const std::string& folder) const override {
        ++folders[folder];
        return folder;
    }
    std::optional<Id> IdOf(const std::string& path) const override {
        ++ids;
        if (!path.starts_with("/in/")) return std::nullopt;
        return Id{1, static_cast<ino_t>(std::stoul(path.substr(5)) % 7)};
    }
    mutable std::map<std::string, int> folders;
    mutable std::size_t ids = 0;
};

}  // namespace

// Planning asks each folder once and each path once, however long the list: at 10 000 and at
// 40 000 photos the same two folders are resolved, and an output named later as a source is
// still found.
TEST(EarlierOutputGate, PlanningAsksEachFolderOnceAndEachPathOnce) {
    for (const std::size_t n : {10000u, 40000u}) {
        SCOPED_TRACE(n);
        std::vector<PhotoJob> jobs;
        for (std::size_t k = 0; k < n; ++k)
            jobs.push_back(Job("/in/s" + std::to_string(k) + ".jpg", "/out/" + std::to_string(k) + ".jpg"));
        jobs.back().source = "/out/5.jpg";  // not there at the start: waits for every earlier photo
        CountingFiles files;
        const std::vector<std::ptrdiff_t> plan = EarlierOutputGate::PlanReads(jobs, files);
        EXPECT_EQ(files.folders, (std::map<std::string, int>{{"/in", 1}, {"/out", 1}}));
        EXPECT_EQ(files.ids, 2 * n);
        ASSERT_EQ(plan.size(), n);
        EXPECT_EQ(plan.back(), static_cast<std::ptrdiff_t>(n) - 2);
        EXPECT_EQ(std::count(plan.begin(), plan.end(), -1), static_cast<std::ptrdiff_t>(n) - 1);
    }
}

// Photos parked at the gate are let go when the output they wait for is written, first in
// list order first.
TEST(EarlierOutputGate, WrittenOutputsLetTheirWaitersGo) {
    EarlierOutputGate gate({-1, 0, 0, -1, 1, 3});
    EXPECT_FALSE(gate.MustWait(0, 0));
    EXPECT_TRUE(gate.MustWait(1, 0));
    EXPECT_FALSE(gate.MustWait(1, 1));
    EXPECT_TRUE(gate.MustWait(5, 3));
    EXPECT_FALSE(gate.MustWait(5, 4));
    gate.Park(2);
    gate.Park(1);
    gate.Park(4);
    EXPECT_TRUE(gate.Holds());
    EXPECT_FALSE(gate.HasReleased());
    gate.Written(0);
    ASSERT_TRUE(gate.HasReleased());
    EXPECT_EQ(gate.TakeReleased(), 1u);
    EXPECT_EQ(gate.TakeReleased(), 2u);
    EXPECT_FALSE(gate.HasReleased());
    EXPECT_TRUE(gate.Holds()) << "photo 4 still waits for photo 1";
    gate.Written(1);
    EXPECT_EQ(gate.TakeReleased(), 4u);
    EXPECT_FALSE(gate.Holds());
}

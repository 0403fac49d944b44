// BatchPlan: which photos of a batch fail before anything is read or written, planned from the
// file system.
#include "convert/batchplan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/foldedname.h"
#include "jpeg/convertmessages.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

PhotoJob Job(const std::string& source, const std::string& dest) { return {source, dest, 120, 90, 80}; }

std::string Clash(const std::string& dest, const std::string& source) {
    return std::string(kFilePrefix) + dest + kOutputIsSourceMiddle + source + kOutputIsSourceSuffix;
}

}  // namespace

// An output that is another photo's source, under any of its names, before or after it in the
// list, fails with a text naming both; a photo's own source as its output does not.
TEST(BatchPlan, AnOutputThatIsAnotherPhotosSourceFails) {
    TempDir d;
    fs::create_directories(d.Path("in"));
    fs::create_directory_symlink("in", d.Path("alias"));
    const auto in = [&](const std::string& name) { return d.Path("in/" + name); };
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "own.jpg", "twice.jpg"})
        Cjpeg(d, std::string("in/") + name, TestPicture(16, 12, 3), "-quality 90");
    fs::create_symlink("in/c.jpg", d.Path("link.jpg"));
    fs::create_hard_link(in("d.jpg"), d.Path("hard.jpg"));
    const std::vector<PhotoJob> jobs = {
        Job(in("a.jpg"), in("b.jpg")),                // 0: photo 1's source, listed after it
        Job(in("b.jpg"), d.Path("out1.jpg")),         // 1
        Job(in("e.jpg"), d.Path("alias/a.jpg")),      // 2: photo 0's source, through a linked folder
        Job(d.Path("link.jpg"), d.Path("out3.jpg")),  // 3: reads in/c.jpg through a link
        Job(in("d.jpg"), in("./c.jpg")),              // 4: photo 3's source, by device and inode
        Job(in("own.jpg"), in("own.jpg")),            // 5: its own name: converted in place
        Job(in("twice.jpg"), d.Path("out6.jpg")),     // 6
        Job(in("twice.jpg"), in("twice.jpg")),        // 7: its own name, but photo 6 reads it too
        Job(d.Path("hard.jpg"), d.Path("out8.jpg")),  // 8
        Job(in("b.jpg"), d.Path("out9.jpg")),         // 9: b.jpg again, a source twice is no output
    };
    const BatchPlan plan(jobs);
    const std::map<std::size_t, std::ptrdiff_t> replaced = {{0, 1}, {2, 0}, {4, 3}, {7, 6}};
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        SCOPED_TRACE(k);
        const auto it = replaced.find(k);
        if (it == replaced.end()) {
            EXPECT_EQ(plan.ReplacedSourceOf(k), -1);
            EXPECT_FALSE(plan.FailureOf(k));
            continue;
        }
        EXPECT_EQ(plan.ReplacedSourceOf(k), it->second);
        ASSERT_TRUE(plan.FailureOf(k));
        EXPECT_EQ(plan.FailureOf(k)->status, ConvertStatus::DestinationUnwritable);
        EXPECT_EQ(plan.FailureOf(k)->detail, Clash(jobs[k].dest, jobs[static_cast<std::size_t>(it->second)].source));
    }
}

// A source that is not there as the run starts fails as unreadable, with the text a read gives;
// its name is no source that an output may not replace, since nothing will read it.
TEST(BatchPlan, AMissingSourceFailsAsUnreadable) {
    TempDir d;
    const std::string a = Cjpeg(d, "a.jpg", TestPicture(16, 12, 3), "-quality 90");
    fs::create_symlink("img1.jpg", d.Path("later.jpg"));  // dangling until img1.jpg is written
    const std::vector<PhotoJob> jobs = {Job(a, d.Path("img1.jpg")), Job(d.Path("later.jpg"), d.Path("img2.jpg")),
                                        Job(d.Path("missing.jpg"), d.Path("img3.jpg")), Job(a, d.Path("missing.jpg"))};
    const BatchPlan plan(jobs);
    EXPECT_FALSE(plan.FailureOf(0));
    EXPECT_FALSE(plan.FailureOf(3));
    for (const std::size_t k : {1u, 2u}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(plan.FailureOf(k));
        EXPECT_EQ(plan.FailureOf(k)->status, ConvertStatus::SourceUnreadable);
        EXPECT_EQ(plan.FailureOf(k)->detail, SystemText(jobs[k].source, kCannotOpenSuffix, ENOENT));
        EXPECT_EQ(plan.ReplacedSourceOf(k), -1);
    }
}

// Photos whose outputs have one name (the same folder, by device and inode, and name): the first that is
// converted writes it, and each later one fails with a text naming the first one's source. A photo
// that fails before it is read (a missing source, an output that is another photo's source, a
// name no file may have) claims no output, so a later photo writes it.
TEST(BatchPlan, AnOutputIsWrittenOnlyOnce) {
    TempDir d;
    for (const char* folder : {"a", "b", "c", "out"})
        fs::create_directories(d.Path(folder));
    fs::create_directory_symlink("out", d.Path("alias"));
    for (const char* name : {"a/IMG.jpg", "b/IMG.jpg", "c/IMG.JPG", "d.jpg", "e.jpg", "own.jpg", "g.jpg"})
        Cjpeg(d, name, TestPicture(16, 12, 3), "-quality 90");
    PhotoJob refused = Job(d.Path("e.jpg"), d.Path("out/R.jpg"));
    refused.outputRefusal = "no name for it";
    const std::vector<PhotoJob> jobs = {
        Job(d.Path("a/IMG.jpg"), d.Path("out/IMG.jpg")),    // 0: written
        Job(d.Path("b/IMG.jpg"), d.Path("out/IMG.jpg")),    // 1: photo 0's output
        Job(d.Path("c/IMG.JPG"), d.Path("alias/IMG.jpg")),  // 2: photo 0's output, through a linked folder
        Job(d.Path("missing.jpg"), d.Path("out/M.jpg")),    // 3: missing, claims nothing
        Job(d.Path("d.jpg"), d.Path("out/M.jpg")),          // 4: written
        Job(d.Path("a/IMG.jpg"), d.Path("out/./M.jpg")),    // 5: photo 4's output
        refused,                                            // 6: fails with its refusal, claims nothing
        Job(d.Path("d.jpg"), d.Path("out/R.jpg")),          // 7: written
        Job(d.Path("e.jpg"), d.Path("b/IMG.jpg")),          // 8: photo 1's source, claims nothing
        Job(d.Path("g.jpg"), d.Path("b/IMG.jpg")),          // 9: photo 1's source too
        Job(d.Path("own.jpg"), d.Path("own.jpg")),          // 10: into its own name: written
        Job(d.Path("g.jpg"), d.Path("own.jpg")),            // 11: photo 10's source
        Job(d.Path("d.jpg"), d.Path("no-folder/x.jpg")),    // 12: fails when written
        Job(d.Path("e.jpg"), d.Path("no-folder/x.jpg")),    // 13: so it claims nothing either
        Job(d.Path("e.jpg"), d.Path("out/img.jpg")),        // 14: another name by its letter case
    };
    const BatchPlan plan(jobs);
    const struct {
        std::size_t k;
        std::ptrdiff_t earlier, replaced;
        std::string detail;
    } failing[] = {
        {1, 0, -1, ""},
        {2, 0, -1, ""},
        {3, -1, -1, SystemText(jobs[3].source, kCannotOpenSuffix, ENOENT)},
        {5, 4, -1, ""},
        {6, -1, -1, "no name for it"},
        {8, -1, 1, Clash(jobs[8].dest, jobs[1].source)},
        {9, -1, 1, Clash(jobs[9].dest, jobs[1].source)},
        {11, -1, 10, Clash(jobs[11].dest, jobs[10].source)},
    };
    std::vector<bool> fails(jobs.size(), false);
    for (const auto& f : failing) {
        SCOPED_TRACE(f.k);
        fails[f.k] = true;
        ASSERT_TRUE(plan.FailureOf(f.k));
        EXPECT_EQ(plan.EarlierOutputOf(f.k), f.earlier);
        EXPECT_EQ(plan.ReplacedSourceOf(f.k), f.replaced);
        const std::string detail = f.earlier < 0
                                       ? f.detail
                                       : std::string(kFilePrefix) + jobs[f.k].dest + kOutputIsSourceMiddle +
                                             jobs[static_cast<std::size_t>(f.earlier)].source + kOutputOfEarlierSuffix;
        EXPECT_EQ(plan.FailureOf(f.k)->detail, detail);
        EXPECT_EQ(plan.FailureOf(f.k)->status,
                  f.k == 3 ? ConvertStatus::SourceUnreadable : ConvertStatus::DestinationUnwritable);
    }
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        if (fails[k]) continue;
        SCOPED_TRACE(k);
        EXPECT_FALSE(plan.FailureOf(k));
        EXPECT_EQ(plan.EarlierOutputOf(k), -1);
    }
}

namespace {

// A file system without photos that counts the questions asked of it: sources /in/sN.jpg are
// hard links to seven files, outputs /out/N.jpg do not exist yet. The two folders are real
// (an output folder is opened), in a folder of the test's own.
class CountingFiles : public FileIdentity {
public:
    CountingFiles() {
        fs::create_directories(root_.Path("in"));
        fs::create_directories(root_.Path("out"));
    }
    std::optional<Id> IdOf(const std::string& path) const override {
        if (path.ends_with('/')) {
            ++sourceFolders[path];
            return FileIdentity::IdOf(root_.Path(path.substr(1)));
        }
        ++ids;
        if (!path.starts_with("/in/")) {
            errno = ENOENT;
            return std::nullopt;
        }
        return SourceId(path.substr(4));
    }
    std::shared_ptr<const OpenFolder> OpenForOutput(const std::string& path) const override {
        ++outputFolders[path];
        return OpenFolder::Open(root_.Path(path.substr(1)));
    }
    bool ExistsAt(const OpenFolder& folder, const std::string&) const override {
        ++ids;
        return InSources(folder);
    }
    std::optional<Id> IdAt(const OpenFolder& folder, const std::string& name) const override {
        ++ids;
        if (!InSources(folder)) return std::nullopt;
        return SourceId(name);
    }
    mutable std::map<std::string, int> sourceFolders;
    mutable std::map<std::string, int> outputFolders;
    mutable std::size_t ids = 0;

private:
    static Id SourceId(const std::string& name) {
        return Id{1, static_cast<ino_t>(std::stoul(name.substr(1)) % 7 + 100)};
    }
    bool InSources(const OpenFolder& folder) const { return folder.Path() == root_.Path("in/"); }

    TempDir root_;
};

}  // namespace

// Planning asks each folder once and each path once, however long the list: at 10 000 and at
// 40 000 photos the same folders are looked up and opened, and an output named as a source far
// from it in the list is still found.
TEST(BatchPlan, PlanningAsksEachFolderOnceAndEachPathOnce) {
    for (const std::size_t n : {10000u, 40000u}) {
        SCOPED_TRACE(n);
        std::vector<PhotoJob> jobs;
        for (std::size_t k = 0; k < n; ++k)
            jobs.push_back(Job("/in/s" + std::to_string(k) + ".jpg", "/out/" + std::to_string(k) + ".jpg"));
        jobs.front().dest = "/in/s" + std::to_string(n - 1) + ".jpg";  // the last photo's source
        CountingFiles files;
        const BatchPlan plan(jobs, files);
        EXPECT_EQ(files.sourceFolders, (std::map<std::string, int>{{"/in/", 1}}));
        EXPECT_EQ(files.outputFolders, (std::map<std::string, int>{{"/in/", 1}, {"/out/", 1}}));
        EXPECT_EQ(files.ids, 2 * n);
        EXPECT_EQ(plan.ReplacedSourceOf(0), static_cast<std::ptrdiff_t>(n) - 1);
        for (std::size_t k = 1; k < n; ++k)
            ASSERT_FALSE(plan.FailureOf(k)) << k;
    }
}

// One output for every photo of a long list: the same questions as before, and each photo after
// the first fails naming the first.
TEST(BatchPlan, OneOutputForAWholeListIsFoundInOnePass) {
    constexpr std::size_t n = 40000;
    std::vector<PhotoJob> jobs;
    for (std::size_t k = 0; k < n; ++k)
        jobs.push_back(Job("/in/s" + std::to_string(k) + ".jpg", "/out/same.jpg"));
    CountingFiles files;
    const BatchPlan plan(jobs, files);
    EXPECT_EQ(files.sourceFolders, (std::map<std::string, int>{{"/in/", 1}}));
    EXPECT_EQ(files.outputFolders, (std::map<std::string, int>{{"/out/", 1}}));
    EXPECT_EQ(files.ids, 2 * n);
    EXPECT_FALSE(plan.FailureOf(0));
    for (std::size_t k = 1; k < n; ++k) {
        ASSERT_EQ(plan.EarlierOutputOf(k), 0) << k;
        ASSERT_TRUE(plan.FailureOf(k)) << k;
    }
}

namespace {

// Real files, looked up as a file system that ignores letter case looks them up: a name is
// found under any spelling, each spelling with an inode of its own (as libfuse gives them), and
// the folder lists each file under the one spelling it was made with.
class FoldingFiles : public FileIdentity {
public:
    bool ExistsAt(const OpenFolder& folder, const std::string& name) const override {
        return !Spelling(folder, name).empty();
    }
    std::optional<Id> IdAt(const OpenFolder& folder, const std::string& name) const override {
        if (Spelling(folder, name).empty()) return std::nullopt;
        return Id{folder.Device(), static_cast<ino_t>(std::hash<std::string>()(name))};
    }

private:
    std::string Spelling(const OpenFolder& folder, const std::string& name) const {
        for (const std::string& listed : Listing(folder.Path()))
            if (FoldedName(listed) == FoldedName(name)) return listed;
        return {};
    }
};

}  // namespace

// On a file system that folds letter case, an output that is another photo's source under
// another spelling fails as that photo's source, before anything is written; a name taken by a
// file that is no photo of the run is replaced as any taken name is, and a free name is taken
// only with a step that replaces nothing.
TEST(BatchPlan, AnOutputSpeltOtherwiseThanASourceOnAFoldingFileSystemFails) {
    TempDir d;
    for (const char* name : {"X.jpg", "IMG1.JPG", "Solo.jpg", "Other.jpg"})
        Cjpeg(d, name, TestPicture(16, 12, 3), "-quality 90");
    const std::vector<PhotoJob> jobs = {
        Job(d.Path("X.jpg"), d.Path("img2.jpg")),     // 0: free: taken only if still free
        Job(d.Path("X.jpg"), d.Path("img1.jpg")),     // 1: photo 2's source, spelt otherwise
        Job(d.Path("IMG1.JPG"), d.Path("img3.jpg")),  // 2
        Job(d.Path("Solo.jpg"), d.Path("solo.JPG")),  // 3: its own source, spelt otherwise: fine
        Job(d.Path("X.jpg"), d.Path("OTHER.JPG")),    // 4: a file of no photo: replaced
    };
    const BatchPlan plan(jobs, FoldingFiles());
    ASSERT_TRUE(plan.FailureOf(1));
    EXPECT_EQ(plan.ReplacedSourceOf(1), 2);
    EXPECT_EQ(plan.FailureOf(1)->detail, Clash(jobs[1].dest, jobs[2].source));
    EXPECT_EQ(plan.FailureOf(1)->facts.cause, FailureFacts::Cause::OutputIsSource);
    const struct {
        std::size_t k;
        ExistingOutput existing;
    } converted[] = {{0, ExistingOutput::Refuse},
                     {2, ExistingOutput::Refuse},
                     {3, ExistingOutput::Replace},
                     {4, ExistingOutput::Replace}};
    for (const auto& c : converted) {
        SCOPED_TRACE(c.k);
        EXPECT_FALSE(plan.FailureOf(c.k));
        EXPECT_EQ(plan.PlaceOf(c.k).existing, c.existing);
        EXPECT_EQ(plan.PlaceOf(c.k).name, fs::path(jobs[c.k].dest).filename().string());
    }
}

// Where the folder lists the name exactly, the file system keeps letter case apart: a.jpg and
// A.JPG are two files, and an output a.jpg replaces its own file, not the photo A.JPG.
TEST(BatchPlan, NamesListedExactlyAreNotFolded) {
    TempDir d;
    for (const char* name : {"a.jpg", "A.JPG"})
        Cjpeg(d, name, TestPicture(16, 12, 3), "-quality 90");
    const std::vector<PhotoJob> jobs = {Job(d.Path("A.JPG"), d.Path("b.jpg")), Job(d.Path("A.JPG"), d.Path("a.jpg"))};
    const BatchPlan plan(jobs);
    EXPECT_FALSE(plan.FailureOf(0));
    EXPECT_FALSE(plan.FailureOf(1));
    EXPECT_EQ(plan.PlaceOf(1).existing, ExistingOutput::Replace);
}

// PhotoBatch: several photos converted at once give the files and the outcomes, in the
// order, of ConvertJpegFile called for one photo after another.
#include "convert/photobatch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "convert/convertfile.h"
#include "jpeg/jpegimage.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// Every file of a folder tree with its bytes; links as the text they point to.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_symlink()) {
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            const std::vector<uint8_t> bytes = ReadBytes(entry.path().string());
            files[name] = std::string(bytes.begin(), bytes.end());
        }
    }
    return files;
}

// One line per photo, in the order reported.
std::string Line(std::size_t index, const ConvertResult& result, const std::exception_ptr& failure) {
    std::string line = std::to_string(index) + ": ";
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            return line + "failure " + e.what();
        }
    }
    switch (result.status) {
        case ConvertStatus::Written:
            return line + "written";
        case ConvertStatus::SourceUnreadable:
            return line + "unreadable " + result.detail;
        case ConvertStatus::DestinationUnwritable:
            return line + "unwritable " + result.detail;
    }
    return line;
}

// A batch as a test builds it in a fresh folder: the files it starts from and its photos.
using BatchSetup = std::function<std::vector<PhotoJob>(const TempDir&)>;

struct Result {
    std::vector<std::string> log;
    std::map<std::string, std::string> files;
};

// Messages name paths; each run has its own folder.
void Relative(std::vector<std::string>& log, const TempDir& dir) {
    for (std::string& line : log) {
        for (std::size_t at; (at = line.find(dir.Dir())) != std::string::npos;)
            line.replace(at, dir.Dir().size(), "DIR");
    }
}

// The reference: ConvertJpegFile for one photo after another.
Result OneAfterAnother(const BatchSetup& setup) {
    TempDir dir;
    const std::vector<PhotoJob> jobs = setup(dir);
    Result r;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        const PhotoJob& j = jobs[k];
        try {
            r.log.push_back(Line(k, ConvertJpegFile(j.source, j.dest, j.width, j.height, j.quality), nullptr));
        } catch (...) {
            r.log.push_back(Line(k, {}, std::current_exception()));
        }
    }
    r.files = Snapshot(dir.Dir());
    Relative(r.log, dir);
    return r;
}

Result InBatch(const BatchSetup& setup, PhotoBatch::Limits limits) {
    TempDir dir;
    PhotoBatch batch(setup(dir), limits);
    Result r;
    batch.Run([&](const PhotoOutcome& p) { r.log.push_back(Line(p.index, p.result, p.failure)); });
    r.files = Snapshot(dir.Dir());
    Relative(r.log, dir);
    return r;
}

PhotoJob Job(const std::string& source, const std::string& dest, int32_t w = 120, int32_t h = 90, uint8_t q = 80) {
    return {source, dest, w, h, q};
}

// Photos of differing sizes, so that conversions in flight finish out of list order.
std::string Photo(const TempDir& dir, const std::string& name, int seed, const std::string& options = "-quality 90") {
    static const int sizes[][2] = {{400, 300}, {96, 64}, {200, 330}, {33, 21}};
    const auto& s = sizes[seed % 4];
    return Cjpeg(dir, name, TestPicture(s[0], s[1], seed), options);
}

}  // namespace

// The table of batches, each run one photo after another, one at a time, several at a time, and
// several at a time with a budget that lets only one photo hold memory.
TEST(PhotoBatch, SeveralAtOnceGiveTheFilesAndOutcomesOfOneAfterAnother) {
    const struct {
        const char* name;
        BatchSetup setup;
    } cases[] = {
        {"unreadable photo in the middle",
         [](const TempDir& d) {
             return std::vector<PhotoJob>{Job(Photo(d, "a.jpg", 0), d.Path("img1.jpg")),
                                          Job(d.Path("missing.jpg"), d.Path("img2.jpg")),
                                          Job(Photo(d, "c.jpg", 1), d.Path("img3.jpg")),
                                          Job(Photo(d, "e.jpg", 2, "-progressive"), d.Path("img4.jpg"))};
         }},
        {"decode error in the middle",
         [](const TempDir& d) {
             WriteBytes(d.Path("empty.jpg"), {});
             const std::string arith = Cjpeg(d, "arith.jpg", TestPicture(40, 30, 3), "-arithmetic");
             return std::vector<PhotoJob>{Job(Photo(d, "a.jpg", 0), d.Path("img1.jpg")),
                                          Job(d.Path("empty.jpg"), d.Path("img2.jpg")),
                                          Job(Photo(d, "c.jpg", 2), d.Path("img3.jpg")), Job(arith, d.Path("img4.jpg")),
                                          Job(Photo(d, "e.jpg", 1), d.Path("img5.jpg"))};
         }},
        {"unwritable output, and an encode that fails",
         [](const TempDir& d) {
             WriteBytes(d.Path("img3.jpg"), {1, 2, 3});
             const std::string a = Photo(d, "a.jpg", 0);
             return std::vector<PhotoJob>{Job(a, d.Path("img1.jpg")), Job(a, d.Path("no-folder/img2.jpg")),
                                          Job(a, d.Path("img3.jpg"), 65501, 1),
                                          Job(Photo(d, "b.jpg", 1), d.Path("img4.jpg"))};
         }},
        {"outputs that are later photos' sources",
         [](const TempDir& d) {
             // b.jpg and img1.jpg with prefix img from 1 into their own folder: the second photo
             // reads the first one's new output, and so on down a chain.
             const std::string b = Photo(d, "b.jpg", 0);
             Photo(d, "img1.jpg", 1);
             Photo(d, "img2.jpg", 2);
             return std::vector<PhotoJob>{Job(b, d.Path("img1.jpg"), 600, 400),
                                          Job(d.Path("img1.jpg"), d.Path("img2.jpg")),
                                          Job(d.Path("img2.jpg"), d.Path("img3.jpg"), 50, 60),
                                          Job(d.Path("./img3.jpg"), d.Path("img4.jpg"), 9, 7)};
         }},
        {"a source that appears only through an earlier output",
         [](const TempDir& d) {
             fs::create_symlink("img1.jpg", d.Path("later.jpg"));  // dangling until img1.jpg is written
             return std::vector<PhotoJob>{Job(Photo(d, "a.jpg", 2), d.Path("img1.jpg")),
                                          Job(Photo(d, "b.jpg", 0), d.Path("img2.jpg")),
                                          Job(d.Path("later.jpg"), d.Path("img3.jpg"))};
         }},
        {"the same photo listed twice, and a photo written over its own source",
         [](const TempDir& d) {
             const std::string a = Photo(d, "a.jpg", 0);
             Photo(d, "img3.jpg", 2);
             return std::vector<PhotoJob>{Job(a, d.Path("img1.jpg")), Job(a, d.Path("img2.jpg")),
                                          Job(d.Path("img3.jpg"), d.Path("img3.jpg"), 77, 55)};
         }},
        {"1-pixel targets",
         [](const TempDir& d) {
             const std::string a = Photo(d, "a.jpg", 0), g = Photo(d, "g.jpg", 2, "-grayscale");
             return std::vector<PhotoJob>{Job(a, d.Path("img1.jpg"), 1, 1), Job(g, d.Path("img2.jpg"), 1, 600),
                                          Job(a, d.Path("img3.jpg"), 600, 1, 1), Job(g, d.Path("img4.jpg"), 1, 1, 100)};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result expected = OneAfterAnother(c.setup);
        ASSERT_FALSE(expected.log.empty());
        for (const PhotoBatch::Limits limits :
             {PhotoBatch::Limits{1, 0}, PhotoBatch::Limits{4, 0}, PhotoBatch::Limits{3, 1}}) {
            SCOPED_TRACE("workers " + std::to_string(limits.workers) + ", budget " +
                         std::to_string(limits.memoryBudget));
            const Result got = InBatch(c.setup, limits);
            EXPECT_EQ(got.log, expected.log);
            EXPECT_EQ(got.files, expected.files);  // the same names and the same bytes, nothing else
        }
    }
}

// A photo that reads an earlier photo's output is held back until that output is written,
// however early a worker takes it.
TEST(PhotoBatch, ASourceThatIsAnEarlierOutputWaitsForItsWrite) {
    TempDir d;
    Photo(d, "img2.jpg", 1);  // the old file, which the third photo must not read
    PhotoBatch batch({Job(Photo(d, "a.jpg", 1), d.Path("img1.jpg")), Job(Photo(d, "b.jpg", 2), d.Path("img2.jpg")),
                      Job(d.Path("img2.jpg"), d.Path("img3.jpg"))},
                     {4, 0});
    std::vector<PhotoBatch::Stage> seen;
    batch.Run([&](const PhotoOutcome& p) {
        if (p.index != 0) return;
        // The second photo is not written before this returns; the third is taken meanwhile.
        while (batch.StageOf(2) == PhotoBatch::Stage::Queued)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seen.push_back(batch.StageOf(2));
        seen.push_back(batch.StageOf(1));
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], PhotoBatch::Stage::WaitingForEarlierOutput);
    EXPECT_NE(seen[1], PhotoBatch::Stage::Finished);
}

// The memory budget: a photo above it runs alone; a budget of two photos holds two at most.
TEST(PhotoBatch, TheMemoryBudgetLimitsPhotosInFlight) {
    TempDir d;
    std::vector<PhotoJob> jobs;
    const std::string a = Cjpeg(d, "a.jpg", TestPicture(400, 300, 5), "-quality 90 -progressive");
    for (int k = 1; k <= 6; ++k)
        jobs.push_back(Job(a, d.Path("img" + std::to_string(k) + ".jpg"), 200, 100));
    TJPEGImage loaded;
    ASSERT_EQ(LoadConversionSource(a, loaded).status, ConvertStatus::Written);
    const uint64_t one = ConversionMemoryEstimate(loaded, 200, 100);
    EXPECT_GT(one, 400u * 300u * 3u);  // a multi-scan source keeps its coefficients

    {
        PhotoBatch alone(jobs, {4, one - 1});
        alone.Run([](const PhotoOutcome& p) { EXPECT_EQ(p.result.status, ConvertStatus::Written); });
        EXPECT_EQ(alone.PeakInFlight(), 1);
    }
    {
        PhotoBatch two(jobs, {4, 2 * one + one / 2});
        two.Run([&](const PhotoOutcome& p) {
            if (p.index != 0) return;
            // Photos 1 and 2 hold the budget now; photo 3 cannot join them before photo 1 is written.
            while (two.StageOf(2) != PhotoBatch::Stage::Converted)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        EXPECT_EQ(two.PeakInFlight(), 2);
    }
}

// A report that throws ends the run: no later output is written and nothing is left behind.
TEST(PhotoBatch, AReportThatThrowsEndsTheRun) {
    TempDir d;
    const std::string a = Photo(d, "a.jpg", 0), b = Photo(d, "b.jpg", 1);
    std::vector<PhotoJob> jobs;
    for (int k = 1; k <= 8; ++k)
        jobs.push_back(Job(k % 2 ? a : b, d.Path("img" + std::to_string(k) + ".jpg")));
    const auto before = Snapshot(d.Dir());
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        PhotoBatch batch(jobs, {workers, 0});
        std::vector<std::size_t> reported;
        EXPECT_THROW(batch.Run([&](const PhotoOutcome& p) {
            reported.push_back(p.index);
            if (p.index == 2) throw std::runtime_error("stop");
        }),
                     std::runtime_error);
        EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1, 2}));
        auto after = Snapshot(d.Dir());
        for (const char* name : {"img1.jpg", "img2.jpg", "img3.jpg"}) {
            EXPECT_EQ(after.count(name), 1u) << name;
            after.erase(name);
        }
        EXPECT_EQ(after, before);
        for (const char* name : {"img1.jpg", "img2.jpg", "img3.jpg"})
            fs::remove(d.Path(name));
    }
}

// Which earlier output each source waits for.
TEST(PhotoBatch, PlanReadsFindsTheSameFileUnderEveryName) {
    TempDir d;
    fs::create_directories(d.Path("out"));
    fs::create_directory_symlink("out", d.Path("alias"));
    const std::string a = Photo(d, "a.jpg", 3);
    Photo(d, "out/old.jpg", 3);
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
    };
    Photo(d, "out/p8.jpg", 1);
    const std::vector<std::ptrdiff_t> expected = {-1, -1, 1, 0, 0, 0, -1, 6, -1};
    EXPECT_EQ(PhotoBatch::PlanReads(jobs), expected);
}

TEST(PhotoBatch, AvailableProcessorsFollowTheAffinity) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(PhotoBatch::AvailableProcessors(), CPU_COUNT(&set));
    EXPECT_GE(PhotoBatch::AvailableProcessors(), 1);
    EXPECT_GE(PhotoBatch::DefaultMemoryBudget(), 64u << 20);
    EXPECT_LE(PhotoBatch::DefaultMemoryBudget(), 512u << 20);
}

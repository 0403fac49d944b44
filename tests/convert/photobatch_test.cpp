// PhotoBatch: several photos converted at once give the files and the outcomes, in the
// order, of ConvertJpegFile called for one photo after another.
#include "convert/photobatch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "convert/convertfile.h"
#include "jpeg/convertmessages.h"
#include "jpeg/jpegimage.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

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
        case ConvertStatus::OutputExists:
            return line + "kept";
        case ConvertStatus::OverSizeLimit:
            return line + "over the size limit";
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
    r.files = FolderSnapshot(dir.Dir());
    Relative(r.log, dir);
    return r;
}

Result InBatch(const BatchSetup& setup, PhotoBatch::Limits limits) {
    TempDir dir;
    PhotoBatch batch(setup(dir), limits);
    Result r;
    batch.Run([&](const PhotoOutcome& p) { r.log.push_back(Line(p.index, p.result, p.failure)); });
    r.files = FolderSnapshot(dir.Dir());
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

// A real batch under a budget below one photo's estimate converts every photo, one at a time.
TEST(PhotoBatch, ABudgetBelowOnePhotoStillConvertsEveryPhoto) {
    TempDir d;
    std::vector<PhotoJob> jobs;
    const std::string a = Cjpeg(d, "a.jpg", TestPicture(400, 300, 5), "-quality 90 -progressive");
    for (int k = 1; k <= 6; ++k)
        jobs.push_back(Job(a, d.Path("img" + std::to_string(k) + ".jpg"), 200, 100));
    TJPEGImage loaded;
    ASSERT_EQ(LoadConversionSource(a, loaded).status, ConvertStatus::Written);
    const uint64_t one = ConversionMemoryEstimate(loaded, 200, 100);
    EXPECT_GT(one, 400u * 300u * 3u);  // a multi-scan source keeps its coefficients

    PhotoBatch alone(jobs, {4, one - 1});
    std::size_t written = 0;
    alone.Run([&](const PhotoOutcome& p) {
        EXPECT_EQ(p.result.status, ConvertStatus::Written);
        ++written;
    });
    EXPECT_EQ(written, jobs.size());
}

// Run again over its own outputs in their folder, in the shell's order of 1.jpg … 12.jpg (1,
// 10, 11, 12, 2, …): photo 1.jpg is converted into its own name, every other photo would
// replace another photo of the run and fails before anything is written, so twelve distinct
// pictures remain. Likewise three photos 3.jpg 1.jpg 2.jpg, each written over the next.
TEST(PhotoBatch, NoOutputReplacesAnotherPhotoOfTheRun) {
    const struct {
        const char* name;
        std::vector<int> order;  // the photos N.jpg in list order; photo k is written as (k+1).jpg
        std::vector<bool> written;
    } cases[] = {
        {"twelve earlier outputs",
         {1, 10, 11, 12, 2, 3, 4, 5, 6, 7, 8, 9},
         {true, false, false, false, false, false, false, false, false, false, false, false}},
        {"three photos in a ring", {3, 1, 2}, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int workers : {1, 4}) {
            SCOPED_TRACE(workers);
            TempDir d;
            std::vector<PhotoJob> jobs;
            std::map<std::string, std::vector<uint8_t>> before;
            for (std::size_t k = 0; k < c.order.size(); ++k) {
                const std::string name = std::to_string(c.order[k]) + ".jpg";
                Photo(d, name, c.order[k]);
                before[name] = ReadBytes(d.Path(name));
                jobs.push_back(Job(d.Path(name), d.Path(std::to_string(k + 1) + ".jpg"), 40, 30));
            }
            PhotoBatch batch(jobs, {workers, 0});
            std::vector<bool> written;
            batch.Run([&](const PhotoOutcome& p) {
                EXPECT_FALSE(p.failure);
                written.push_back(p.result.status == ConvertStatus::Written);
                if (p.result.status != ConvertStatus::Written) {
                    EXPECT_EQ(p.result.status, ConvertStatus::DestinationUnwritable);
                    EXPECT_NE(p.result.detail.find(kOutputIsSourceSuffix), std::string::npos) << p.result.detail;
                }
            });
            EXPECT_EQ(written, c.written);
            for (std::size_t k = 0; k < jobs.size(); ++k) {
                const std::string name = std::to_string(c.order[k]) + ".jpg";
                if (c.order[k] == static_cast<int>(k) + 1 && c.written[k])
                    EXPECT_NE(ReadBytes(d.Path(name)), before[name]) << name << " was converted in place";
                else
                    EXPECT_EQ(ReadBytes(d.Path(name)), before[name]) << name;
            }
            EXPECT_EQ(FolderSnapshot(d.Dir()).size(), jobs.size());  // nothing else was made
        }
    }
}

namespace {

// How long a scheduler test waits for what it expects before it fails instead of hanging.
constexpr auto kPatience = std::chrono::seconds(20);

// Photo work without decoding: each photo asks for the memory the test gives it, and its load or
// its conversion can be held until the test lets it go. It records what happened, so the test
// sees the scheduler's decisions instead of a stage polled from outside.
class FakeWork : public PhotoWork {
public:
    enum Step { kLoad, kConvert };

    FakeWork(const std::vector<PhotoJob>& jobs, std::vector<uint64_t> needs) : needs_(std::move(needs)) {
        for (std::size_t k = 0; k < jobs.size(); ++k)
            index_[jobs[k].dest] = k;
    }

    // Photo k waits at `step` until Open(step, k).
    void Hold(Step step, std::size_t k) {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_.insert({step, k});
    }
    void Open(Step step, std::size_t k) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            held_.erase({step, k});
        }
        changed_.notify_all();
    }

    // Waits until `done` holds; false (and a failed test) when it does not within kPatience.
    bool Await(const std::function<bool(const FakeWork&)>& done, const std::string& what) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_for(lock, kPatience, [&] { return done(*this); })) return true;
        ADD_FAILURE() << "still not so: " << what;
        return false;
    }

    // What happened, read under Await or after the run.
    std::set<std::size_t> loaded;     // Load called
    std::set<std::size_t> converted;  // Convert returned
    std::vector<std::size_t> written;
    int holding = 0;  // photos from the start of their conversion to their write
    int peakHolding = 0;

    ConvertResult Load(const PhotoJob& job, std::unique_ptr<Loaded>& loadedPhoto) override {
        const std::size_t k = index_.at(job.dest);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            loaded.insert(k);
            changed_.notify_all();
            Pass(lock, kLoad, k);
        }
        loadedPhoto = std::make_unique<Photo>(*this, k);
        return {ConvertStatus::Written, {}};
    }

    ConvertResult Write(std::vector<uint8_t> stream, const PhotoJob& job, const OutputPlace&) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t k = index_.at(job.dest);
        EXPECT_EQ(stream, std::vector<uint8_t>(1, static_cast<uint8_t>(k)));
        written.push_back(k);
        if (needs_[k] > 0) --holding;
        changed_.notify_all();
        return {ConvertStatus::Written, {}};
    }

private:
    class Photo : public Loaded {
    public:
        Photo(FakeWork& work, std::size_t k) : work_(work), k_(k) {}
        uint64_t MemoryNeed() const override { return work_.needs_[k_]; }
        ConvertResult Convert(std::vector<uint8_t>& stream, bool) override {
            std::unique_lock<std::mutex> lock(work_.mutex_);
            if (work_.needs_[k_] > 0) work_.peakHolding = std::max(work_.peakHolding, ++work_.holding);
            work_.changed_.notify_all();
            work_.Pass(lock, kConvert, k_);
            work_.converted.insert(k_);
            work_.changed_.notify_all();
            stream.assign(1, static_cast<uint8_t>(k_));
            return {ConvertStatus::Written, {}};
        }

    private:
        FakeWork& work_;
        std::size_t k_;
    };

    // Waits while the test holds photo k at step; a hold never opened fails the test.
    void Pass(std::unique_lock<std::mutex>& lock, Step step, std::size_t k) {
        if (!changed_.wait_for(lock, kPatience, [&] { return held_.count({step, k}) == 0; }))
            ADD_FAILURE() << "photo " << k << " was held and never let go";
    }

    std::vector<uint64_t> needs_;
    std::map<std::string, std::size_t> index_;
    std::set<std::pair<Step, std::size_t>> held_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Photos whose sources exist (a missing one would fail before it is loaded), each written to
// its own name.
std::vector<PhotoJob> FakeJobs(const TempDir& d, std::size_t n) {
    std::vector<PhotoJob> jobs;
    for (std::size_t k = 0; k < n; ++k) {
        const std::string source = d.Path("s" + std::to_string(k));
        WriteBytes(source, {1});
        jobs.push_back(Job(source, d.Path("out" + std::to_string(k))));
    }
    return jobs;
}

// Runs the batch on a thread of its own while the test drives the work; joined on destruction.
// A run still waiting after kPatience ends with an exception instead of hanging.
class RunInBackground {
public:
    explicit RunInBackground(PhotoBatch& batch)
        : thread_([&batch, this] {
              const auto deadline = std::chrono::steady_clock::now() + kPatience;
              try {
                  batch.Run([](const PhotoOutcome& p) { EXPECT_EQ(p.result.status, ConvertStatus::Written); },
                            [&] {
                                if (std::chrono::steady_clock::now() > deadline)
                                    throw std::runtime_error("the run did not end");
                            });
              } catch (const std::exception& e) {
                  ADD_FAILURE() << e.what();
              }
          }) {}
    ~RunInBackground() { thread_.join(); }

private:
    std::thread thread_;
};

}  // namespace

// The scheduler's decisions, watched through fake work: the test holds some photos at their
// load or their conversion, waits until the photos it expects have moved on meanwhile, checks
// what it may check at that moment, lets the held photos go, and sees the run end with every
// output written in list order.
TEST(PhotoBatch, SchedulingDecisionsWithFakeWork) {
    using Check = std::function<void(const FakeWork&)>;
    const struct {
        const char* name;
        std::size_t photos;
        uint64_t need;  // each photo's memory
        PhotoBatch::Limits limits;
        std::vector<std::pair<FakeWork::Step, std::size_t>> held;
        std::function<bool(const FakeWork&)> meanwhile;  // comes true while those are held
        Check during;
        Check after;
    } cases[] = {
        // A budget of two photos and a half lets two hold memory at once, and a third only once
        // the first is written.
        {"the memory budget limits the photos in flight",
         6,
         40,
         {4, 100},
         {{FakeWork::kConvert, 0}, {FakeWork::kConvert, 1}},
         [](const FakeWork& w) { return w.holding == 2 && w.loaded.count(2); },
         {},
         [](const FakeWork& w) { EXPECT_EQ(w.peakHolding, 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        const std::vector<PhotoJob> jobs = FakeJobs(d, c.photos);
        FakeWork work(jobs, std::vector<uint64_t>(c.photos, c.need));
        for (const auto& [step, k] : c.held)
            work.Hold(step, k);
        PhotoBatch batch(jobs, c.limits, work);
        {
            RunInBackground run(batch);
            if (work.Await(c.meanwhile, c.name) && c.during) c.during(work);
            for (const auto& [step, k] : c.held)
                work.Open(step, k);
        }
        std::vector<std::size_t> inOrder(c.photos);
        std::iota(inOrder.begin(), inOrder.end(), 0);
        EXPECT_EQ(work.written, inOrder);
        if (c.after) c.after(work);
    }
}

// A report that throws ends the run: no later output is written and nothing is left behind.
TEST(PhotoBatch, AReportThatThrowsEndsTheRun) {
    TempDir d;
    const std::string a = Photo(d, "a.jpg", 0), b = Photo(d, "b.jpg", 1);
    std::vector<PhotoJob> jobs;
    for (int k = 1; k <= 8; ++k)
        jobs.push_back(Job(k % 2 ? a : b, d.Path("img" + std::to_string(k) + ".jpg")));
    const auto before = FolderSnapshot(d.Dir());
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
        auto after = FolderSnapshot(d.Dir());
        for (const char* name : {"img1.jpg", "img2.jpg", "img3.jpg"}) {
            EXPECT_EQ(after.count(name), 1u) << name;
            after.erase(name);
        }
        EXPECT_EQ(after, before);
        for (const char* name : {"img1.jpg", "img2.jpg", "img3.jpg"})
            fs::remove(d.Path(name));
    }
}

TEST(PhotoBatch, AvailableProcessorsFollowTheAffinity) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(PhotoBatch::AvailableProcessors(), CPU_COUNT(&set));
    EXPECT_GE(PhotoBatch::AvailableProcessors(), 1);
    EXPECT_GE(PhotoBatch::DefaultMemoryBudget(), 64u << 20);
    EXPECT_LE(PhotoBatch::DefaultMemoryBudget(), 512u << 20);
}

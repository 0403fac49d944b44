#include "convert/photobatch.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "jpeg/jpegimage.h"

namespace {

// What tells two paths apart as files: the canonical folder followed by the name, and the
// device and inode when the path exists.
struct FileKey {
    std::string canonical;  // empty when the folder cannot be resolved
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

FileKey KeyOf(const std::string& path) {
    FileKey key;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
        key.canonical = resolved;
        std::free(resolved);
        if (key.canonical.back() != '/') key.canonical += '/';
        key.canonical += name;
    }
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        key.exists = true;
        key.device = info.st_dev;
        key.inode = info.st_ino;
    }
    return key;
}

bool SameFile(const FileKey& a, const FileKey& b) {
    if (!a.canonical.empty() && a.canonical == b.canonical) return true;
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

// Photos in flight per photo converted at once. One long photo (a large progressive one takes
// five or six times as long as a small one) must leave the other workers room to go on with
// the photos behind it until it is written; the memory budget still holds them all.
constexpr int kInFlightPerWorker = 8;

// How often Run gives its idle callback a turn while it waits for a photo.
constexpr auto kIdleSlice = std::chrono::milliseconds(40);

}  // namespace

PhotoBatch::PhotoBatch(std::vector<PhotoJob> jobs, Limits limits)
    : jobs_(std::move(jobs)),
      processors_(AvailableProcessors()),
      workers_(limits.workers > 0 ? limits.workers : processors_),
      budget_(limits.memoryBudget > 0 ? limits.memoryBudget : DefaultMemoryBudget()),
      slots_(jobs_.size()) {
    for (const PhotoJob& job : jobs_) {
        if (job.width < 1 || job.height < 1)
            throw std::invalid_argument("PhotoBatch: target width and height must be at least 1");
    }
    workers_ = std::max(1, static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(workers_), jobs_.size())));
}

PhotoBatch::~PhotoBatch() { StopWorkers(); }

void PhotoBatch::Run(const std::function<void(const PhotoOutcome&)>& report, const std::function<void()>& idle) {
    waitsFor_ = PlanReads(jobs_);
    for (int i = 0; i < workers_; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // the workers started so far do the work; with none, this thread does it
        }
    }

    try {
        for (std::size_t k = 0; k < jobs_.size(); ++k) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (threads_.empty()) {
                // One after another: every earlier photo is written and holds no memory.
                nextTake_ = k + 1;
                ConvertOne(k, lock);
            }
            const auto ready = [&] { return slots_[k].stage == Stage::Converted; };
            while (!ready()) {
                if (!idle) {
                    changed_.wait(lock, ready);
                } else if (!changed_.wait_for(lock, kIdleSlice, ready)) {
                    lock.unlock();
                    idle();
                    lock.lock();
                }
            }
            lock.unlock();
            Finish(k, report);
        }
    } catch (...) {
        StopWorkers();
        throw;
    }
    StopWorkers();
}

void PhotoBatch::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Photos are taken in list order, and the next one only once the last one taken has its
        // memory share: a large photo is never overtaken by the ones behind it.
        // A worker whose photo waits to be written takes the next one, so that a long photo does
        // not hold the others up; converted photos waiting to be written are limited as well.
        changed_.wait(lock, [&] {
            return stop_ || nextTake_ >= jobs_.size() ||
                   (!awaitingGrant_ && converting_ < workers_ && inFlight_ < kInFlightPerWorker * workers_);
        });
        if (stop_ || nextTake_ >= jobs_.size()) return;
        ConvertOne(nextTake_++, lock);
    }
}

// Called and returning with the lock held; the lock is released while the photo is read and
// converted.
void PhotoBatch::ConvertOne(std::size_t k, std::unique_lock<std::mutex>& lock) {
    Slot& slot = slots_[k];
    const PhotoJob& job = jobs_[k];
    awaitingGrant_ = true;
    ++inFlight_;
    ++converting_;
    const std::ptrdiff_t after = waitsFor_[k];
    if (after >= 0 && written_ <= static_cast<std::size_t>(after)) {
        slot.stage = Stage::WaitingForEarlierOutput;
        changed_.notify_all();
        changed_.wait(lock, [&] { return stop_ || written_ > static_cast<std::size_t>(after); });
    }
    slot.stage = Stage::Converting;
    changed_.notify_all();
    if (stop_) {
        awaitingGrant_ = false;
        --converting_;
        changed_.notify_all();
        return;
    }

    lock.unlock();
    ConvertResult result{ConvertStatus::Written, {}};
    std::exception_ptr failure;
    std::vector<uint8_t> stream;
    uint64_t need = 0;
    std::unique_ptr<TJPEGImage> image;
    try {
        image = std::make_unique<TJPEGImage>();
        result = LoadConversionSource(job.source, *image, job.options);
        if (result.status == ConvertStatus::Written) need = ConversionMemoryEstimate(*image, job.width, job.height);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();

    // The memory share: granted when it fits beside the shares held, or when no other photo
    // holds one (a photo above the budget runs alone).
    changed_.wait(lock, [&] { return stop_ || need == 0 || holding_ == 0 || charged_ + need <= budget_; });
    awaitingGrant_ = false;
    if (need > 0) {
        charged_ += need;
        ++holding_;
        peakHolding_ = std::max(peakHolding_, holding_);
    }
    slot.charge = need;
    changed_.notify_all();

    if (!stop_ && !failure && result.status == ConvertStatus::Written) {
        // Photos converted side by side keep the processors busy by themselves, and a photo's
        // own second thread would only add hand-overs of rows between threads. It is worth
        // having where a processor would otherwise idle: while fewer photos are converted than
        // there are processors (one photo at a time), and for the last photos of the list,
        // whose workers run out of photos one by one while the longest of them finishes.
        const bool lastPhotos = jobs_.size() - nextTake_ < static_cast<std::size_t>(workers_);
        const bool secondThread = converting_ < processors_ || (lastPhotos && processors_ > 1);
        lock.unlock();
        try {
            result = EncodeConversion(*image, job.width, job.height, job.quality, stream,
                                      secondThread ? ThreadStarter(StartThread) : ThreadStarter(), job.options);
        } catch (...) {
            failure = std::current_exception();
        }
        image.reset();
        lock.lock();
    }
    slot.result = std::move(result);
    slot.stream = std::move(stream);
    slot.failure = failure;
    slot.stage = Stage::Converted;
    --converting_;
    changed_.notify_all();
}

void PhotoBatch::Finish(std::size_t k, const std::function<void(const PhotoOutcome&)>& report) {
    PhotoOutcome outcome;
    outcome.index = k;
    std::vector<uint8_t> stream;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Slot& slot = slots_[k];
        outcome.result = std::move(slot.result);
        outcome.failure = slot.failure;
        stream = std::move(slot.stream);
    }
    if (!outcome.failure && outcome.result.status == ConvertStatus::Written)
        outcome.result = WriteConversion(std::move(stream), jobs_[k].dest, std::move(outcome.result.damage));
    stream = std::vector<uint8_t>();
    {
        // Written: photos that read this output may start, and the memory share is free.
        const std::lock_guard<std::mutex> lock(mutex_);
        Slot& slot = slots_[k];
        charged_ -= slot.charge;
        if (slot.charge > 0) --holding_;
        slot.charge = 0;
        --inFlight_;
        written_ = k + 1;
        slot.stage = Stage::Finished;
    }
    changed_.notify_all();
    report(outcome);
}

void PhotoBatch::StopWorkers() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) {
        if (t.joinable()) t.join();
    }
    threads_.clear();
}

PhotoBatch::Stage PhotoBatch::StageOf(std::size_t index) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return slots_.at(index).stage;
}

int PhotoBatch::PeakInFlight() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return peakHolding_;
}

int PhotoBatch::AvailableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    // More processors than a cpu_set_t describes: ask with larger sets.
    for (int cpus = 2 * CPU_SETSIZE; errno == EINVAL && cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* large = CPU_ALLOC(cpus);
        if (large == nullptr) break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, large);
        const bool ok = ::sched_getaffinity(0, size, large) == 0;
        const int count = ok ? CPU_COUNT_S(size, large) : 0;
        CPU_FREE(large);
        if (ok) return std::max(1, count);
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

uint64_t PhotoBatch::DefaultMemoryBudget() {
    constexpr uint64_t kMiB = 1024u * 1024u;
    uint64_t memory = UINT64_MAX;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) memory = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    // A process limited to less address space or data than the machine has counts that.
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit limit;
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
            memory = std::min<uint64_t>(memory, limit.rlim_cur);
    }
    return std::clamp<uint64_t>(memory / 4u, 64 * kMiB, 512 * kMiB);
}

std::vector<std::ptrdiff_t> PhotoBatch::PlanReads(const std::vector<PhotoJob>& jobs) {
    std::vector<FileKey> outputs;
    outputs.reserve(jobs.size());
    for (const PhotoJob& job : jobs)
        outputs.push_back(KeyOf(job.dest));
    std::vector<std::ptrdiff_t> plan(jobs.size(), -1);
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const FileKey source = KeyOf(jobs[j].source);
        if (!source.exists) {
            plan[j] = static_cast<std::ptrdiff_t>(j) - 1;
            continue;
        }
        for (std::size_t k = j; k-- > 0;) {
            if (SameFile(source, outputs[k])) {
                plan[j] = static_cast<std::ptrdiff_t>(k);
                break;
            }
        }
    }
    return plan;
}

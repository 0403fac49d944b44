#include "convert/photobatch.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "convert/picturephotowork.h"
#include "jpeg/memorysize.h"

namespace {

// Photos in flight per photo converted at once. One long photo (a large progressive one takes
// five or six times as long as a small one) must leave the other workers room to go on with
// the photos behind it until it is written; the memory budget still holds them all.
constexpr std::size_t kInFlightPerWorker = 8;

// How often Run gives its idle callback a turn while it waits for a photo.
constexpr auto kIdleSlice = std::chrono::milliseconds(40);

int WorkersFor(const PhotoBatch::Limits& limits, int processors, std::size_t photos) {
    const int asked = limits.workers > 0 ? limits.workers : processors;
    return std::max(1, static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(asked), photos)));
}

std::vector<PhotoJob> Checked(std::vector<PhotoJob> jobs) {
    for (const PhotoJob& job : jobs) {
        if (job.width < 1 || job.height < 1)
            throw std::invalid_argument("PhotoBatch: target width and height must be at least 1");
    }
    return jobs;
}

}  // namespace

PhotoBatch::PhotoBatch(std::vector<PhotoJob> jobs, Limits limits)
    : PhotoBatch(std::move(jobs), limits, std::make_unique<PicturePhotoWork>(), nullptr) {}

PhotoBatch::PhotoBatch(std::vector<PhotoJob> jobs, Limits limits, PhotoWork& work)
    : PhotoBatch(std::move(jobs), limits, nullptr, &work) {}

PhotoBatch::PhotoBatch(std::vector<PhotoJob> jobs, Limits limits, std::unique_ptr<PhotoWork> ownWork, PhotoWork* work)
    : jobs_(Checked(std::move(jobs))),
      ownWork_(std::move(ownWork)),
      work_(work != nullptr ? *work : *ownWork_),
      processors_(AvailableProcessors()),
      workers_(WorkersFor(limits, processors_, jobs_.size())),
      admission_(jobs_.size(), kInFlightPerWorker * static_cast<std::size_t>(workers_),
                 limits.memoryBudget > 0 ? limits.memoryBudget : DefaultMemoryBudget()),
      slots_(jobs_.size()) {}

PhotoBatch::~PhotoBatch() { StopWorkers(); }

void PhotoBatch::Run(const std::function<void(const PhotoOutcome&)>& report, const std::function<void()>& idle) {
    plan_.emplace(jobs_);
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
                // One after another: every earlier photo is written, so none waits or holds memory.
                ConvertOne(admission_.Take(), lock);
            }
            const auto ready = [&] { return slots_[k].converted; };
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

// A worker: takes the next ticket and converts that photo, until every photo is taken.
void PhotoBatch::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || admission_.CanTake() || admission_.AllTaken(); });
        if (stop_ || !admission_.CanTake()) return;
        ConvertOne(admission_.Take(), lock);
    }
}

// Called and returning with the lock held; the lock is released while the photo is read and
// converted.
void PhotoBatch::ConvertOne(std::size_t k, std::unique_lock<std::mutex>& lock) {
    Slot& slot = slots_[k];
    const PhotoJob& job = jobs_[k];
    ++converting_;
    lock.unlock();
    ConvertResult result{ConvertStatus::Written, {}};
    std::exception_ptr failure;
    std::unique_ptr<PhotoWork::Loaded> loaded;
    uint64_t need = 0;
    if (const std::optional<ConvertResult>& planned = plan_->FailureOf(k)) {
        result = *planned;  // fails without being read
    } else {
        try {
            result = work_.Load(job, loaded);
            if (loaded) need = loaded->MemoryNeed();
        } catch (...) {
            failure = std::current_exception();
            loaded.reset();
        }
    }
    lock.lock();

    admission_.Ask(k, need);
    changed_.wait(lock, [&] { return stop_ || admission_.MayHold(k); });
    admission_.Hold(k);
    changed_.notify_all();

    std::vector<uint8_t> stream;
    if (!stop_ && loaded) {
        // Photos converted side by side keep the processors busy by themselves, and a photo's
        // own second thread would only add hand-overs of rows between threads. It is worth
        // having where a processor would otherwise idle: while fewer photos are converted than
        // there are processors (one photo at a time), and for the last photos of the list,
        // whose workers run out of photos one by one while the longest of them finishes.
        const bool lastPhotos = admission_.Untaken() < static_cast<std::size_t>(workers_);
        const bool secondThread = converting_ < processors_ || (lastPhotos && processors_ > 1);
        lock.unlock();
        try {
            result = loaded->Convert(stream, secondThread);
        } catch (...) {
            failure = std::current_exception();
        }
        loaded.reset();
        lock.lock();
    }
    slot.result = std::move(result);
    slot.stream = std::move(stream);
    slot.failure = failure;
    slot.converted = true;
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
    if (!outcome.failure && outcome.result.status == ConvertStatus::Written) {
        // The damage and the chosen quality belong to the conversion; the write's result keeps
        // them, as WriteConversion keeps the damage.
        ConvertResult converted = std::move(outcome.result);
        outcome.result = work_.Write(std::move(stream), jobs_[k], plan_->PlaceOf(k));
        outcome.result.damage = std::move(converted.damage);
        outcome.result.quality = converted.quality;
        outcome.result.firstOfSeveral = converted.firstOfSeveral;
        outcome.result.bytes = converted.bytes;
    }
    stream = std::vector<uint8_t>();
    {
        // Written: the photo's place and memory share are free.
        const std::lock_guard<std::mutex> lock(mutex_);
        admission_.Written(k);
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
    // A process limited to less address space or data than the machine has counts that.
    const uint64_t memory = std::min(memorysize::Physical(), memorysize::ProcessLimit());
    return std::clamp<uint64_t>(memory / 4u, 64 * kMiB, 512 * kMiB);
}

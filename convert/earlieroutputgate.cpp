#include "convert/earlieroutputgate.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

// What tells two paths apart as files: the canonical folder followed by the name, and the
// device and inode when the path exists.
struct FileKey {
    std::string canonical;  // empty when the folder cannot be resolved
    std::optional<FileIdentity::Id> id;
};

struct IdHash {
    std::size_t operator()(const FileIdentity::Id& id) const {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.inode)) ^
               (std::hash<unsigned long long>()(static_cast<unsigned long long>(id.device)) << 1);
    }
};

// Keys of paths, resolving each folder (as written) only once: a long list names few folders.
class KeyMaker {
public:
    explicit KeyMaker(const FileIdentity& files) : files_(files) {}

    FileKey KeyOf(const std::string& path) {
        FileKey key;
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        auto [at, added] = folders_.try_emplace(folder);
        if (added) at->second = files_.CanonicalFolder(folder);
        if (const std::optional<std::string>& canonical = at->second) {
            key.canonical = *canonical;
            if (key.canonical.back() != '/') key.canonical += '/';
            key.canonical.append(path, slash == std::string::npos ? 0 : slash + 1, std::string::npos);
        }
        key.id = files_.IdOf(path);
        return key;
    }

private:
    const FileIdentity& files_;
    std::unordered_map<std::string, std::optional<std::string>> folders_;
};

}  // namespace

EarlierOutputGate::EarlierOutputGate(std::vector<std::ptrdiff_t> waitsFor) : waitsFor_(std::move(waitsFor)) {}

bool EarlierOutputGate::MustWait(std::size_t k, std::size_t written) const {
    const std::ptrdiff_t after = waitsFor_[k];
    return after >= 0 && written <= static_cast<std::size_t>(after);
}

void EarlierOutputGate::Park(std::size_t k) { parked_.emplace(static_cast<std::size_t>(waitsFor_[k]), k); }

void EarlierOutputGate::Written(std::size_t index) {
    const auto [first, last] = parked_.equal_range(index);
    for (auto it = first; it != last; ++it)
        released_.insert(it->second);
    parked_.erase(first, last);
}

std::size_t EarlierOutputGate::TakeReleased() {
    const std::size_t k = *released_.begin();
    released_.erase(released_.begin());
    return k;
}

std::vector<std::ptrdiff_t> EarlierOutputGate::PlanReads(const std::vector<PhotoJob>& jobs,
                                                         const FileIdentity& files) {
    KeyMaker keys(files);
    // Every output's key as the run starts, before any is written.
    std::vector<FileKey> outputs;
    outputs.reserve(jobs.size());
    for (const PhotoJob& job : jobs)
        outputs.push_back(keys.KeyOf(job.dest));

    // The outputs of the photos before the one planned, by key; a later photo with the same
    // output replaces an earlier one, since the last earlier output is the one waited for.
    std::unordered_map<std::string, std::size_t> byName;
    std::unordered_map<FileIdentity::Id, std::size_t, IdHash> byId;
    std::vector<std::ptrdiff_t> plan(jobs.size(), -1);
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        const FileKey source = keys.KeyOf(jobs[j].source);
        if (!source.id) {
            plan[j] = static_cast<std::ptrdiff_t>(j) - 1;
        } else {
            if (!source.canonical.empty()) {
                if (const auto it = byName.find(source.canonical); it != byName.end())
                    plan[j] = static_cast<std::ptrdiff_t>(it->second);
            }
            if (const auto it = byId.find(*source.id); it != byId.end())
                plan[j] = std::max(plan[j], static_cast<std::ptrdiff_t>(it->second));
        }
        // Photo j's own output is no earlier output for its own source.
        if (!outputs[j].canonical.empty()) byName[outputs[j].canonical] = j;
        if (outputs[j].id) byId[*outputs[j].id] = j;
    }
    return plan;
}

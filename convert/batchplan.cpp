#include "convert/batchplan.h"

#include <cerrno>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "jpeg/convertmessages.h"

namespace {

// What tells two paths apart as files: the canonical folder followed by the name, and the
// device and inode when the path exists.
struct FileKey {
    std::string canonical;  // empty when the folder cannot be resolved
    std::optional<FileIdentity::Id> id;
    int error = 0;  // why there is no id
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
        errno = 0;
        key.id = files_.IdOf(path);
        if (!key.id) key.error = errno != 0 ? errno : ENOENT;
        return key;
    }

private:
    const FileIdentity& files_;
    std::unordered_map<std::string, std::optional<std::string>> folders_;
};

// The photos whose sources a key names: the first two are enough to find one other than a
// given photo.
struct Readers {
    std::ptrdiff_t first = -1;
    std::ptrdiff_t second = -1;

    void Add(std::size_t k) {
        if (first < 0)
            first = static_cast<std::ptrdiff_t>(k);
        else if (second < 0)
            second = static_cast<std::ptrdiff_t>(k);
    }
    // A photo other than k, or -1.
    std::ptrdiff_t Other(std::size_t k) const { return first != static_cast<std::ptrdiff_t>(k) ? first : second; }
};

}  // namespace

BatchPlan::BatchPlan(const std::vector<PhotoJob>& jobs, const FileIdentity& files)
    : failures_(jobs.size()), replaced_(jobs.size(), -1), earlier_(jobs.size(), -1) {
    KeyMaker keys(files);
    // Every source that is there as the run starts, by name and by file.
    std::unordered_map<std::string, Readers> byName;
    std::unordered_map<FileIdentity::Id, Readers, IdHash> byId;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        const FileKey source = keys.KeyOf(jobs[k].source);
        if (!source.id) {
            failures_[k] = ConvertResult{
                ConvertStatus::SourceUnreadable, SystemText(jobs[k].source, kCannotOpenSuffix, source.error),
                FailureFacts{.cause = FailureFacts::Cause::CannotOpen, .systemError = source.error}};
            continue;
        }
        if (!source.canonical.empty()) byName[source.canonical].Add(k);
        byId[*source.id].Add(k);
    }

    // Each output by name, with the first photo that writes it.
    std::unordered_map<std::string, std::size_t> outputs;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        if (failures_[k]) continue;  // never read, so never written
        if (!jobs[k].outputRefusal.empty()) {
            failures_[k] = ConvertResult{ConvertStatus::DestinationUnwritable, jobs[k].outputRefusal};
            continue;
        }
        // A name that is taken already stays as it is, whatever is there: nothing is replaced, so
        // no other rule about the output applies.
        if (jobs[k].existing == ExistingOutput::Keep && files.Exists(jobs[k].dest)) {
            failures_[k] = ConvertResult{ConvertStatus::OutputExists, {}};
            continue;
        }
        const FileKey output = keys.KeyOf(jobs[k].dest);
        std::ptrdiff_t other = -1;
        if (!output.canonical.empty()) {
            if (const auto it = byName.find(output.canonical); it != byName.end()) other = it->second.Other(k);
        }
        if (other < 0 && output.id) {
            if (const auto it = byId.find(*output.id); it != byId.end()) other = it->second.Other(k);
        }
        if (other >= 0) {
            replaced_[k] = other;
            const std::string& source = jobs[static_cast<std::size_t>(other)].source;
            failures_[k] = ConvertResult{
                ConvertStatus::DestinationUnwritable,
                std::string(kFilePrefix) + jobs[k].dest + kOutputIsSourceMiddle + source + kOutputIsSourceSuffix,
                FailureFacts{.cause = FailureFacts::Cause::OutputIsSource, .words = source}};
            continue;
        }
        // An output whose folder cannot be resolved fails when it is written, and claims nothing.
        if (output.canonical.empty()) continue;
        const auto [first, added] = outputs.try_emplace(output.canonical, k);
        if (added) continue;
        earlier_[k] = static_cast<std::ptrdiff_t>(first->second);
        const std::string& source = jobs[first->second].source;
        failures_[k] = ConvertResult{
            ConvertStatus::DestinationUnwritable,
            std::string(kFilePrefix) + jobs[k].dest + kOutputIsSourceMiddle + source + kOutputOfEarlierSuffix,
            FailureFacts{.cause = FailureFacts::Cause::OutputOfEarlier, .words = source}};
    }
}

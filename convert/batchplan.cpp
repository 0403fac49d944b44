#include "convert/batchplan.h"

#include <cerrno>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "convert/foldedname.h"
#include "jpeg/convertmessages.h"

namespace {

struct IdHash {
    std::size_t operator()(const FileIdentity::Id& id) const {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.inode)) ^
               (std::hash<unsigned long long>()(static_cast<unsigned long long>(id.device)) << 1);
    }
};

// A name in a folder known by device and inode: what tells two paths apart as files whatever
// the paths' depth, their links and the working folder.
std::string NameKey(const FileIdentity::Id& folder, const std::string& name) {
    return std::to_string(folder.device) + ':' + std::to_string(folder.inode) + '/' + name;
}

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

// What the plan asks of folders, each once: a source's folder by its path as written, an
// output's folder opened, and an output folder's listing.
class Folders {
public:
    explicit Folders(const FileIdentity& files) : files_(files) {}

    const std::optional<FileIdentity::Id>& SourceFolder(const std::string& path) {
        const std::string folder = OpenFolder::FolderOf(path);
        auto [at, added] = sourceFolders_.try_emplace(folder);
        if (added) at->second = files_.IdOf(folder);
        return at->second;
    }

    std::shared_ptr<const OpenFolder> OutputFolder(const PhotoJob& job) {
        if (job.outFolder) return job.outFolder;
        auto [at, added] = outputFolders_.try_emplace(OpenFolder::FolderOf(job.dest));
        if (added) at->second = files_.OpenForOutput(at->first);
        return at->second;
    }

    // Whether the folder lists name under this spelling; true when it cannot be listed.
    bool Lists(const OpenFolder& folder, const std::string& name) {
        const FileIdentity::Id id{folder.Device(), folder.Inode()};
        auto [at, added] = listings_.try_emplace(id);
        if (added) {
            if (std::optional<std::vector<std::string>> names = files_.NamesIn(folder))
                at->second.emplace(std::make_move_iterator(names->begin()), std::make_move_iterator(names->end()));
        }
        return !at->second || at->second->count(name) != 0;
    }

private:
    const FileIdentity& files_;
    std::unordered_map<std::string, std::optional<FileIdentity::Id>> sourceFolders_;
    std::unordered_map<std::string, std::shared_ptr<const OpenFolder>> outputFolders_;
    std::unordered_map<FileIdentity::Id, std::optional<std::unordered_set<std::string>>, IdHash> listings_;
};

}  // namespace

BatchPlan::BatchPlan(const std::vector<PhotoJob>& jobs, const FileIdentity& files)
    : failures_(jobs.size()), replaced_(jobs.size(), -1), earlier_(jobs.size(), -1), places_(jobs.size()) {
    Folders folders(files);
    // Every source that is there as the run starts, by name (as written and with its letter
    // case folded) and by file.
    std::unordered_map<std::string, Readers> byName;
    std::unordered_map<std::string, Readers> byFoldedName;
    std::unordered_map<FileIdentity::Id, Readers, IdHash> byId;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        errno = 0;
        const std::optional<FileIdentity::Id> id = files.IdOf(jobs[k].source);
        if (!id) {
            const int error = errno != 0 ? errno : ENOENT;
            failures_[k] =
                ConvertResult{ConvertStatus::SourceUnreadable, SystemText(jobs[k].source, kCannotOpenSuffix, error),
                              FailureFacts{.cause = FailureFacts::Cause::CannotOpen, .systemError = error}};
            continue;
        }
        byId[*id].Add(k);
        if (const std::optional<FileIdentity::Id>& folder = folders.SourceFolder(jobs[k].source)) {
            const std::string name = OpenFolder::NameOf(jobs[k].source);
            byName[NameKey(*folder, name)].Add(k);
            byFoldedName[NameKey(*folder, FoldedName(name))].Add(k);
        }
    }

    // Each output by name, with the first photo that writes it.
    std::unordered_map<std::string, std::size_t> outputs;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        if (failures_[k]) continue;  // never read, so never written
        const PhotoJob& job = jobs[k];
        if (!job.outputRefusal.empty()) {
            failures_[k] = ConvertResult{ConvertStatus::DestinationUnwritable, job.outputRefusal};
            continue;
        }
        OutputPlace& place = places_[k];
        place.folder = folders.OutputFolder(job);
        place.name = OpenFolder::NameOf(job.dest);
        place.existing = job.existing;
        // A folder that cannot be opened fails each of its photos when it is written, and claims
        // nothing.
        if (place.folder->Fd() < 0) continue;
        const OpenFolder& folder = *place.folder;
        const bool taken = files.ExistsAt(folder, place.name);
        // A name that is taken already stays as it is, whatever is there: nothing is replaced, so
        // no other rule about the output applies.
        if (job.existing == ExistingOutput::Keep && taken) {
            failures_[k] = ConvertResult{ConvertStatus::OutputExists, {}};
            continue;
        }
        // Free now: whatever takes the name before the photo is written is not the run's to replace.
        if (!taken && job.existing == ExistingOutput::Replace) place.existing = ExistingOutput::Refuse;

        const FileIdentity::Id folderId{folder.Device(), folder.Inode()};
        const std::string key = NameKey(folderId, place.name);
        std::ptrdiff_t other = -1;
        if (const auto it = byName.find(key); it != byName.end()) other = it->second.Other(k);
        if (other < 0 && taken) {
            if (const std::optional<FileIdentity::Id> id = files.IdAt(folder, place.name)) {
                if (const auto it = byId.find(*id); it != byId.end()) other = it->second.Other(k);
            }
        }
        // Taken, yet not listed under this spelling: the file system folds letter case (and may
        // give the file another inode for each spelling), so any spelling of a source is it.
        if (other < 0 && taken && !folders.Lists(folder, place.name)) {
            const auto it = byFoldedName.find(NameKey(folderId, FoldedName(place.name)));
            if (it != byFoldedName.end()) other = it->second.Other(k);
        }
        if (other >= 0) {
            replaced_[k] = other;
            const std::string& source = jobs[static_cast<std::size_t>(other)].source;
            failures_[k] = ConvertResult{
                ConvertStatus::DestinationUnwritable,
                std::string(kFilePrefix) + job.dest + kOutputIsSourceMiddle + source + kOutputIsSourceSuffix,
                FailureFacts{.cause = FailureFacts::Cause::OutputIsSource, .words = source}};
            continue;
        }
        const auto [first, added] = outputs.try_emplace(key, k);
        if (added) continue;
        earlier_[k] = static_cast<std::ptrdiff_t>(first->second);
        const std::string& source = jobs[first->second].source;
        failures_[k] =
            ConvertResult{ConvertStatus::DestinationUnwritable,
                          std::string(kFilePrefix) + job.dest + kOutputIsSourceMiddle + source + kOutputOfEarlierSuffix,
                          FailureFacts{.cause = FailureFacts::Cause::OutputOfEarlier, .words = source}};
    }
}

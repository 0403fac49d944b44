#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "convert/convertfile.h"
#include "convert/fileidentity.h"
#include "convert/photowork.h"

// The photos of a batch that fail before anything is read or written, and where the others'
// outputs go, decided once from the file system as the run starts. No output may replace
// another photo of the run: an output that is the source of another photo, listed before or
// after it, fails (a photo converted into its own name is fine, since it is read before it is
// written). A source that is not there as the run starts fails as unreadable, so that no photo
// can read what another photo's output made appear (a link to a future output, a name that
// differs only in letter case). With both rules no photo ever reads another photo's output, so
// the batch needs no order among its reads and writes beyond writing in list order. No output
// is written twice either: of the photos whose outputs have one name (the same folder, by device
// and inode, and name), the first that is converted writes it, and each later one fails. A photo
// whose output has no name that a file may have (PhotoJob::outputRefusal) fails too, and claims
// no output. A photo that keeps existing files (PhotoJob::existing) and whose output name is
// taken ends as OutputExists, unread, and claims no output either.
//
// Each output folder is opened once, here (or by the caller, PhotoJob::outFolder), and every
// write is relative to it: a folder renamed or replaced while the run goes on receives nothing
// more, and the run writes where it started. An output name that is free as the run starts is
// only ever taken with a step that replaces nothing (ExistingOutput::Refuse): a file system that
// folds letter case may give it to another output of the run, and that photo then fails. An
// output name that is taken, but that its folder lists under another spelling only, is on such
// a file system: the run's sources in that folder are then matched ignoring case.
class BatchPlan {
public:
    // Linear in the list: each folder is looked up (and listed, where needed) once, each path
    // looked up once, and outputs are matched against sources by key.
    explicit BatchPlan(const std::vector<PhotoJob>& jobs, const FileIdentity& files = FileIdentity());

    // What photo k ends with without being read (OutputExists included), or nothing when it is
    // converted.
    const std::optional<ConvertResult>& FailureOf(std::size_t k) const { return failures_[k]; }
    // The photo whose source photo k's output would replace, or -1.
    std::ptrdiff_t ReplacedSourceOf(std::size_t k) const { return replaced_[k]; }
    // The earlier photo that writes photo k's output, or -1.
    std::ptrdiff_t EarlierOutputOf(std::size_t k) const { return earlier_[k]; }
    // Where photo k's output is written, when it is converted.
    const OutputPlace& PlaceOf(std::size_t k) const { return places_[k]; }

private:
    std::vector<std::optional<ConvertResult>> failures_;
    std::vector<std::ptrdiff_t> replaced_;
    std::vector<std::ptrdiff_t> earlier_;
    std::vector<OutputPlace> places_;
};

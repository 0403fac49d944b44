#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <sys/types.h>

// One output on its way to its destination: written to a new file in the destination's folder,
// which takes the destination's name only once it is whole, so that the destination is the old
// file or the new one and never part of either. Where the file system allows, the new file has
// no name at all while it is written (O_TMPFILE), so that not even a killed process leaves one
// behind; elsewhere it has a temporary name (files/pendingfiles.h). Nothing is ever opened at
// the destination's name: whatever is there, a symbolic link included, is replaced by the
// rename, never written through. The destination is a name in a folder opened once
// (jpeg/openfolder.h), which the caller keeps open until the file is committed or dropped.

// What becomes of a file found at the destination: replaced (the window, kavrino-batch's
// default); kept and the new file dropped (kavrino-batch --no-clobber); or refused, for a name
// that was free when the run began (convert/batchplan.h): whatever took it since, another
// output of the run on a file system that folds letter case or another program's file, is not
// the run's to replace, and the photo fails.
enum class ExistingOutput { Replace, Keep, Refuse };

class OutputFile {
public:
    // What the new file takes over from the user's own file that it replaces.
    struct Kept {
        mode_t mode;  // permission bits only
        gid_t group;
    };

    // replacing: something is at name (TJPEGImage::WriteJpegFile looks, without following a
    // link); the data then reach the disk before the name does. kept: as Kept says; without it
    // the new file has the mode that the file-creation mask gives. existing Keep or Refuse:
    // nothing may be at name (replacing false), and a file that appears there before Commit
    // stays.
    OutputFile(int folder, std::string name, bool replacing, std::optional<Kept> kept,
               ExistingOutput existing = ExistingOutput::Replace);
    // Closes the file; a temporary name not renamed over the destination is removed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Each step returns 0, or the errno of the call that failed; after a failure only the
    // destructor is called.
    // Makes the new file; a failure means no file can be made in dest's folder.
    int Create();
    // Appends bytes to it.
    int Write(const uint8_t* data, std::size_t size);
    // Gives the whole file the destination's name. EEXIST under ExistingOutput::Keep or Refuse
    // when a file appeared at name meanwhile: it is kept, and the new file goes with the
    // destructor.
    int Commit();

private:
    int Close();
    // After the nameless file took dest as a new name: closes it, and on a failure takes the
    // name away again while it is still this file's.
    int CloseNamed();

    int folder_;
    std::string name_;
    bool replacing_;
    std::optional<Kept> kept_;
    ExistingOutput existing_;
    int fd_ = -1;
    bool nameless_ = false;
    std::string temp_;  // a temporary name not yet renamed over name_
};

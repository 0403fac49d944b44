#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/nametemplate.h"
#include "jpeg/openfolder.h"

// Whether the progress line is drawn on standard error: by default only when it is a terminal.
enum class ProgressMode { Auto, On, Off };

// What kavrino-batch was asked to do. Defaults are the window's designed values.
struct BatchOptions {
    std::string outDir;
    NameTemplate names;  // --name, or --prefix P as the template "P{n}"; by default the number alone
    int32_t start = 1;
    int32_t width = 800;
    int32_t height = 600;
    bool fit = false;        // --fit: width x height is a box that each photo fits in its own proportions
    bool noEnlarge = false;  // --no-enlarge (only with --fit): a photo that fits the box keeps its size
    int32_t quality = 70;
    uint64_t maxBytes = 0;   // --max-bytes: each output at the highest quality up to `quality` that fits; 0: none
    bool noClobber = false;  // --no-clobber: an existing output is kept and its photo skipped
    int32_t jobs = 0;        // photos converted at once; 0: as many as the process has processors
    std::vector<std::string> files;  // the command line's; those of the list are appended after them
    std::string filesFrom;           // --files-from: a list of paths ("-": standard input), or empty
    bool nullSeparated = false;      // --null: the list's paths end in NUL, not in a newline
    ProgressMode progress = ProgressMode::Auto;
    bool autoOrient = false;  // --auto-orient: outputs upright by the EXIF orientation
    bool keepIcc = false;     // --keep-icc: outputs carry the source's ICC profile
    bool strict = false;      // --strict: a damaged source is a failure, not written
    bool help = false;
    bool version = false;
};

struct BatchArgsResult {
    bool ok = false;
    BatchOptions options;
    std::string error;  // a one-line usage error when !ok
};

// Parses the arguments after the program name. --help wins over everything else, then --version.
// Without --files-from the files are checked here; with it, BatchFilesError checks them once the
// list has been read.
BatchArgsResult ParseBatchArgs(const std::vector<std::string>& args);

// The usage error of options.files (none at all, or numbers past 2147483647), or empty.
std::string BatchFilesError(const BatchOptions& options);

// The usage error of options.outDir as the file system has it, opened once as folder (missing,
// no folder, or one that this user may not add files to), or empty: asked before any photo is
// read, so that a mistyped folder is one line and not one failure per photo.
std::string BatchOutFolderError(const BatchOptions& options, const OpenFolder& folder);

struct BatchOutput {
    std::string path;     // DIR, a "/" unless DIR ends in one, the name from options.names
    std::string refusal;  // why no file may have that name (batchtexts::OutputNameRefusal), or empty
};

// The output of options.files[index], numbered start + index.
BatchOutput BatchOutputPath(const BatchOptions& options, std::size_t index);

// The --help text.
std::string BatchUsage();

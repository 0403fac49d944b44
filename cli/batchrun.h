#pragma once

#include <memory>
#include <stdexcept>

#include "cli/batchargs.h"
#include "cli/progressline.h"

// Thrown out of RunBatch when standard output is a pipe whose reader has gone (EPIPE): the run
// ends there, after the whole output whose path could not be written, with no later photo
// written, as SIGPIPE ends a Unix tool at its first write into such a pipe.
class StandardOutputClosed : public std::runtime_error {
public:
    StandardOutputClosed() : std::runtime_error("standard output closed") {}
};

// Converts options.files in order into their numbered outputs in outFolder, options.outDir
// opened once. Each written path and each failure goes to progress, once per file, and the
// run goes on after a failure. Returns 0 when every file was written, otherwise 1.
int RunBatch(const BatchOptions& options, const std::shared_ptr<const OpenFolder>& outFolder, ProgressLine& progress);

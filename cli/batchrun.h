#pragma once

#include <memory>

#include "cli/batchargs.h"
#include "cli/progressline.h"

// Converts options.files in order into their numbered outputs in outFolder, options.outDir
// opened once. Each written path and each failure goes to progress, once per file, and the
// run goes on after a failure. Returns 0 when every file was written, otherwise 1.
int RunBatch(const BatchOptions& options, const std::shared_ptr<const OpenFolder>& outFolder, ProgressLine& progress);

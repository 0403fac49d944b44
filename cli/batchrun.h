#pragma once

#include <ostream>

#include "cli/batchargs.h"

// Converts options.files in order into their numbered outputs. Written paths go to out,
// one per line; each failure gets one line on err and the run goes on.
// Returns 0 when every file was written, otherwise 1.
int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err);

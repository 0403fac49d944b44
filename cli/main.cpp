// kavrino-batch: converts JPEG files to one exact size from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "cli/batchargs.h"
#include "cli/batchrun.h"
#include "cli/interruptguard.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const BatchArgsResult parsed = ParseBatchArgs(args);
    if (!parsed.ok) {
        std::cerr << "kavrino-batch: " << parsed.error << "\n(see kavrino-batch --help)\n";
        return 2;
    }
    if (parsed.options.help) {
        std::cout << BatchUsage();
        return 0;
    }
    const InterruptGuard interrupts;
    return RunBatch(parsed.options, std::cout, std::cerr);
}

// libFuzzer entry point (built by scripts/fuzz with -DKAVRINO_FUZZ=ON).
#include <cstddef>
#include <cstdint>

#include "pipeline_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    RunJpegPipeline(data, size);
    return 0;
}

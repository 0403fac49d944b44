// The libFuzzer entry point of every target (built by scripts/fuzz with -DKAVRINO_FUZZ=ON): the
// target's own source, linked beside this, says what one input goes through.
#include <cstddef>
#include <cstdint>

#include "fuzztarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    (void)kFuzzTarget.run(data, size);
    return 0;
}

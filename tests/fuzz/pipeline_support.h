#pragma once

#include <cstddef>
#include <cstdint>

// One run of the conversion pipeline over arbitrary bytes, all in memory: LoadJpegData,
// DecodeJpeg, a small AreaResample, EncodeJpegData, and a parse of the new stream. Failures
// that TJPEGImage reports (JpegFailure) are expected outcomes; anything else (a crash, a
// sanitizer report, another exception, an output that does not parse back to its size)
// aborts. Shared by the libFuzzer target and the gtest replay of the committed inputs.
enum class PipelineEnd { LoadFailed, TooLargeToDecode, DecodeFailed, Encoded };
PipelineEnd RunJpegPipeline(const uint8_t* data, std::size_t size);

// Headers above this many pixels are only parsed: the fuzzer looks for faults in the
// code, not for the memory that a large picture honestly needs (tests/hardening does that).
inline constexpr uint64_t kFuzzMaxPixels = 1u << 20;

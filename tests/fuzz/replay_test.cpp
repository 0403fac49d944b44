// Every committed fuzz input, seeds and former crashes alike, once through the pipeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pipeline_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Inputs(const char* folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(KAVRINO_FUZZ_DIR) / folder))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(FuzzReplay, SeedsGoThroughTheWholePipeline) {
    // The seeds are real pictures of every kind the pipeline reads; each must reach the
    // encoder (arithmetic coding is refused in the decoder), or the fuzzer starts from
    // inputs that test nothing past the parser.
    const std::vector<fs::path> seeds = Inputs("corpus");
    EXPECT_GE(seeds.size(), 6u);
    for (const fs::path& file : seeds) {
        SCOPED_TRACE(file.string());
        const std::vector<uint8_t> bytes = Bytes(file);
        const bool arithmetic = file.filename().string().find("arith") != std::string::npos;
        EXPECT_EQ(RunJpegPipeline(bytes.data(), bytes.size()),
                  arithmetic ? PipelineEnd::DecodeFailed : PipelineEnd::Encoded);
    }
}

TEST(FuzzReplay, FormerCrashesStayFixed) {
    // Each aborts the process on a fault; reaching the end is the pass.
    for (const fs::path& file : Inputs("regressions")) {
        SCOPED_TRACE(file.string());
        const std::vector<uint8_t> bytes = Bytes(file);
        (void)RunJpegPipeline(bytes.data(), bytes.size());
    }
}

// One fuzz target's committed inputs, seeds and former faults alike, through the target's own
// checks (compiled once per target with its <name>_target.cpp; KAVRINO_FUZZ_SUITE names the
// suite after the target, so that every target's tests have names of their own in CTest).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzztarget.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// The files of tests/fuzz/<folder>/<target>, sorted; none when the folder is missing.
std::vector<fs::path> Inputs(const char* folder) {
    std::vector<fs::path> files;
    const fs::path dir = fs::path(KAVRINO_FUZZ_DIR) / folder / kFuzzTarget.name;
    if (!fs::is_directory(dir)) return files;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

int RunFile(const fs::path& file) {
    const std::vector<uint8_t> bytes = ReadBytes(file.string());
    return kFuzzTarget.run(bytes.data(), bytes.size());
}

}  // namespace

TEST(KAVRINO_FUZZ_SUITE, EachSeedTakesThePathItsNameGivesAndEveryPathHasOne) {
    // A seed named "<outcome>-..." must take that path: seeds that stopped short in a parser would
    // leave the fuzzer starting from inputs that test nothing behind it.
    const std::vector<std::string>& outcomes = kFuzzTarget.outcomes;
    std::vector<int> seeds(outcomes.size(), 0);
    for (const fs::path& file : Inputs("corpus")) {
        SCOPED_TRACE(file.string());
        const std::string name = file.filename().string();
        const auto named = std::find(outcomes.begin(), outcomes.end(), name.substr(0, name.find('-')));
        ASSERT_NE(named, outcomes.end()) << "the name starts with no outcome of the target";
        const int expected = static_cast<int>(named - outcomes.begin());
        const int reached = RunFile(file);
        ASSERT_GE(reached, 0);
        ASSERT_LT(reached, static_cast<int>(outcomes.size()));
        EXPECT_EQ(outcomes[static_cast<std::size_t>(reached)], outcomes[static_cast<std::size_t>(expected)]);
        ++seeds[static_cast<std::size_t>(expected)];
    }
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        EXPECT_GT(seeds[i], 0) << "no seed takes the path " << outcomes[i];
}

TEST(KAVRINO_FUZZ_SUITE, FormerFaultsStayFixed) {
    // Each aborted the process once; now each runs to an outcome of the target.
    for (const fs::path& file : Inputs("regressions")) {
        SCOPED_TRACE(file.string());
        const int reached = RunFile(file);
        EXPECT_GE(reached, 0);
        EXPECT_LT(reached, static_cast<int>(kFuzzTarget.outcomes.size()));
    }
}

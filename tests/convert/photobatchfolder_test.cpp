// PhotoBatch writes into the folder its run started in: an output folder that is renamed away
// during the run and replaced by a symbolic link (to the photos' own folder, or to any other)
// still receives every later output, and nothing is written through the link.
#include "convert/photobatch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/convertfile.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 4;

std::string Name(int k) { return "img" + std::to_string(k) + ".jpg"; }

}  // namespace

// The photos are photos/img1.jpg … img4.jpg and their outputs out/img1.jpg … img4.jpg, so that an
// output sent through a link to the photos' folder would replace a photo. At the first report,
// after out/img1.jpg is written, out becomes moved and a link takes its name.
TEST(PhotoBatchFolder, OutputsStayInTheFolderTheRunStartedIn) {
    const struct {
        const char* name;
        const char* linkTarget;  // inside the test's folder
    } cases[] = {{"a link to the photos' folder", "photos"}, {"a link to another folder", "other"}};
    for (const auto& c : cases)
        for (const PhotoBatch::Limits limits : {PhotoBatch::Limits{1, 0}, PhotoBatch::Limits{3, 0}}) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(limits.workers));
            TempDir d;
            for (const char* folder : {"photos", "out", "other", "alone"})
                fs::create_directories(d.Path(folder));
            std::vector<PhotoJob> jobs;
            std::vector<std::vector<uint8_t>> expected;
            for (int k = 1; k <= kPhotos; ++k) {
                const std::string photo = Cjpeg(d, "photos/" + Name(k), TestPicture(40 + 8 * k, 30, k), "-quality 90");
                jobs.push_back({photo, d.Path("out/" + Name(k)), 24, 16, 80});
                const std::string alone = d.Path("alone/" + Name(k));
                ASSERT_EQ(ConvertJpegFile(photo, alone, 24, 16, 80).status, ConvertStatus::Written);
                expected.push_back(ReadBytes(alone));
            }
            const auto photosBefore = FolderSnapshot(d.Path("photos"));

            std::vector<ConvertStatus> statuses;
            PhotoBatch(jobs, limits).Run([&](const PhotoOutcome& p) {
                if (statuses.empty()) {
                    ASSERT_EQ(std::rename(d.Path("out").c_str(), d.Path("moved").c_str()), 0);
                    ASSERT_EQ(::symlink(d.Path(c.linkTarget).c_str(), d.Path("out").c_str()), 0);
                }
                EXPECT_FALSE(p.failure) << "photo " << p.index;
                statuses.push_back(p.result.status);
            });

            EXPECT_EQ(statuses, std::vector<ConvertStatus>(kPhotos, ConvertStatus::Written));
            EXPECT_TRUE(fs::is_symlink(d.Path("out")));
            EXPECT_EQ(SnapshotChanges(photosBefore, FolderSnapshot(d.Path("photos"))), std::vector<std::string>{})
                << "photos written over";
            EXPECT_EQ(Listing(d.Path("other")), std::vector<std::string>{}) << "written through the link";
            std::vector<std::string> names;
            for (int k = 1; k <= kPhotos; ++k)
                names.push_back(Name(k));
            EXPECT_EQ(Listing(d.Path("moved")), names);
            for (int k = 1; k <= kPhotos; ++k) {
                const std::string written = ReadText(d.Path("moved/" + Name(k)));
                EXPECT_TRUE(written == std::string(expected[k - 1].begin(), expected[k - 1].end()))
                    << Name(k) << " is not its photo's output";
            }
        }
}

// Outputs that must not replace what is there (kavrino-batch --no-clobber): a file or a link
// that appears at the output's name while the photo converts, after every earlier look found
// the name free, stays as it is; the new file goes, leaving no temporary file. The last step
// gives the name in one call that fails when it is taken (a hard link of the nameless file, or
// a rename that replaces nothing), so no check-then-rename race is left to lose. Each case runs
// with the new file made without a name and, as root, again without /proc, where it has a
// temporary name until that last step.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "convert/photobatch.h"
#include "convert/picturephotowork.h"
#include "jpeg/openfolder.h"
#include "jpeg/outputfile.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/processes.h"
#include "tests/support/tempdir.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

enum class Making { Nameless, Named };
const Making kMakings[] = {Making::Nameless, Making::Named};
const char* NameOf(Making making) { return making == Making::Nameless ? "nameless" : "named, without /proc"; }

// What appears at the output's name while the photo converts.
enum class Appearing { File, DanglingLink };
const Appearing kAppearings[] = {Appearing::File, Appearing::DanglingLink};
const char* NameOf(Appearing appearing) { return appearing == Appearing::File ? "a file" : "a link to nothing"; }

const std::vector<uint8_t> kTheirs = {'t', 'h', 'e', 'i', 'r', 's'};

void MakeAppear(Appearing appearing, const std::string& path) {
    if (appearing == Appearing::File)
        WriteBytes(path, kTheirs);
    else if (::symlink("nowhere.jpg", path.c_str()) != 0)
        return;  // StillThere then finds no link, and the case fails
}

// Whether path holds what MakeAppear put there.
bool StillThere(Appearing appearing, const std::string& path) {
    if (appearing == Appearing::File) return !fs::is_symlink(path) && ReadBytes(path) == kTheirs;
    return fs::is_symlink(path) && fs::read_symlink(path) == "nowhere.jpg";
}

// Runs body in a child, without /proc for Making::Named; kChildNotPermitted when it may not.
ChildEnd RunMaking(Making making, const std::function<int()>& body) {
    return RunInChild([&] {
        if (making == Making::Named && !(TakeOwnMounts() && HideProc())) return kChildNotPermitted;
        return body();
    });
}

// The real work of a batch, with something put at the output's name once the photo is read:
// after the batch's plan found the name free, before the output is written.
class AppearingOutput : public PhotoWork {
public:
    explicit AppearingOutput(Appearing appearing) : appearing_(appearing) {}
    ConvertResult Load(const PhotoJob& job, std::unique_ptr<Loaded>& loaded) override {
        ConvertResult result = real_.Load(job, loaded);
        MakeAppear(appearing_, job.dest);
        return result;
    }
    ConvertResult Write(std::vector<uint8_t> stream, const PhotoJob& job, const OutputPlace& place) override {
        return real_.Write(std::move(stream), job, place);
    }

private:
    PicturePhotoWork real_;
    Appearing appearing_;
};

}  // namespace

// OutputFile itself: the name taken between Create and Commit makes Commit say EEXIST, and the
// destructor leaves the folder with only what appeared.
TEST(KeptOutput, NameTakenBeforeTheLastStepStays) {
    TempDir dir;
    int k = 0;
    for (const Making making : kMakings)
        for (const Appearing appearing : kAppearings) {
            SCOPED_TRACE(std::string(NameOf(making)) + ", " + NameOf(appearing));
            const std::string folder = dir.Path("out" + std::to_string(++k)), dest = folder + "/1.jpg";
            fs::create_directories(folder);
            const ChildEnd end = RunMaking(making, [&] {
                int commit = 0;
                {
                    const std::shared_ptr<const OpenFolder> at = OpenFolder::Open(folder);
                    OutputFile output(at->Fd(), "1.jpg", false, std::nullopt, ExistingOutput::Keep);
                    if (output.Create() != 0) return 10;
                    const uint8_t bytes[] = {1, 2, 3};
                    if (output.Write(bytes, sizeof bytes) != 0) return 11;
                    MakeAppear(appearing, dest);
                    commit = output.Commit();
                }
                return commit == EEXIST ? 0 : 12;
            });
            if (end.code == kChildNotPermitted) continue;  // hiding /proc needs root
            EXPECT_EQ(end.code, 0) << end.Describe();
            EXPECT_TRUE(StillThere(appearing, dest));
            EXPECT_EQ(Listing(folder), std::vector<std::string>{"1.jpg"});
        }
}

// Through a batch: the photo whose output appeared while it converted ends as OutputExists
// when it keeps existing files, and fails as a name taken since the run began when it replaces
// them (the plan found the name free, so what took it is not the run's to replace); either way
// the name keeps what appeared.
TEST(KeptOutput, OutputAppearingWhileThePhotoConvertsIsKept) {
    TempDir dir;
    const std::string source = dir.Path("source.jpg");
    MakeJpeg(source, 40, 30);
    int k = 0;
    for (const Making making : kMakings)
        for (const Appearing appearing : kAppearings)
            for (const ExistingOutput existing : {ExistingOutput::Keep, ExistingOutput::Replace}) {
                const bool keep = existing == ExistingOutput::Keep;
                SCOPED_TRACE(std::string(NameOf(making)) + ", " + NameOf(appearing) + (keep ? ", kept" : ", replaced"));
                const std::string folder = dir.Path("batch" + std::to_string(++k)), dest = folder + "/1.jpg";
                fs::create_directories(folder);
                const ChildEnd end = RunMaking(making, [&] {
                    PhotoJob job{source, dest, 20, 15, 80};
                    job.existing = existing;
                    AppearingOutput work(appearing);
                    std::optional<ConvertResult> result;
                    PhotoBatch batch({job}, {1, 0}, work);
                    batch.Run([&](const PhotoOutcome& outcome) {
                        if (!outcome.failure) result = outcome.result;
                    });
                    if (!result) return 20;
                    if (keep) return result->status == ConvertStatus::OutputExists ? 0 : 21;
                    return result->status == ConvertStatus::DestinationUnwritable &&
                                   result->facts.cause == FailureFacts::Cause::NameTaken &&
                                   result->facts.words == source
                               ? 0
                               : 22;
                });
                if (end.code == kChildNotPermitted) continue;
                EXPECT_EQ(end.code, 0) << end.Describe();
                EXPECT_TRUE(StillThere(appearing, dest));
                EXPECT_EQ(Listing(folder), std::vector<std::string>{"1.jpg"});
            }
}

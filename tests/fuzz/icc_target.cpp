// The ICC profile, read and written. The input is loaded as a JPEG with and without
// SetReadIccProfile (reading the profile changes nothing else of the load); then a profile goes
// through JpegRowEncoder, as --keep-icc writes it, and is read back byte for byte: the profile the
// input carried, or, when it carried none, the input's own bytes, so that the writer meets
// profiles of every length and content too; one input in eight (by its length) is repeated until
// it fills more than two APP2 segments, so that the writer's split meets every length as well.
#include <string>
#include <vector>

#include "fuzztarget.h"
#include "jpeg/jpegfailure.h"
#include "jpeg/jpegimage.h"

namespace {

enum Outcome { Profile, None, Failed };

// What jpeg_write_icc_profile puts in one APP2 segment, and what it can lay out in 255 of them.
constexpr std::size_t kSegmentProfile = 65519;
constexpr std::size_t kWritableProfile = 255 * kSegmentProfile;

struct LoadResult {
    bool failed = false;
    std::string text;
    int32_t width = 0, height = 0;
    bool progressive = false;

    bool operator==(const LoadResult&) const = default;
};

LoadResult Load(TJPEGImage& image, const std::vector<uint8_t>& bytes) {
    LoadResult r;
    try {
        image.LoadJpegData(bytes);
    } catch (const JpegFailure& failure) {
        r.failed = true;
        r.text = failure.what();
    }
    r.width = image.Width();
    r.height = image.Height();
    r.progressive = image.Progressive();
    return r;
}

int Run(const uint8_t* data, std::size_t size) {
    const std::vector<uint8_t> input(data, data + size);
    TJPEGImage plain, withProfile;
    withProfile.SetReadIccProfile(true);
    const LoadResult loaded = Load(withProfile, input);
    if (!(Load(plain, input) == loaded)) FuzzFault("reading the ICC profile changes the load");
    if (!plain.IccProfile().empty()) FuzzFault("a profile was read without being asked for");
    if (loaded.failed && !withProfile.IccProfile().empty()) FuzzFault("a failed load kept a profile");
    if (withProfile.IccProfile().size() > kWritableProfile) FuzzFault("a profile larger than its segments can hold");

    const Outcome outcome = !withProfile.IccProfile().empty() ? Profile : loaded.failed ? Failed : None;
    std::vector<uint8_t> profile = outcome == Profile ? withProfile.IccProfile() : input;
    if (outcome != Profile && size % 8 == 1) {
        profile.resize((2 * kSegmentProfile / size + 1) * size);
        for (std::size_t i = size; i < profile.size(); ++i)
            profile[i] = data[i % size];
    }
    if (profile.size() > kWritableProfile) return outcome;

    const int32_t width = 1 + static_cast<int32_t>(size % 5), height = 1 + static_cast<int32_t>(size / 5 % 4);
    const std::vector<uint8_t> written = SmallJpeg(width, height, loaded.progressive, profile);
    TJPEGImage back;
    back.SetReadIccProfile(true);
    const LoadResult reread = Load(back, written);
    if (reread.failed) FuzzFault("a stream written with a profile does not load: " + reread.text);
    if (reread.width != width || reread.height != height) FuzzFault("a stream written with a profile has another size");
    if (back.IccProfile() != profile) FuzzFault("the profile read back differs from the one written");
    return outcome;
}

}  // namespace

const FuzzTarget kFuzzTarget{"icc", Run, {"profile", "none", "failed"}};

#pragma once
// kavrino-batch's --fit: the size of a photo resized to fit a box with its own proportions.

#include <cstdint>

struct FitSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const FitSize&) const = default;
};

// The largest size inside boxWidth x boxHeight with the proportions of width x height (the
// photo's upright size). When width * boxHeight >= height * boxWidth the photo takes the box's
// width and height * boxWidth / width for its height, otherwise the box's height and
// width * boxHeight / height for its width; the computed side is rounded half up, in 64-bit
// integers, and is at least 1. A tie (the box's proportions) takes the box's width, and then
// gives the box's height exactly. With noEnlarge, a photo that fits the box already (neither side
// longer than the box's) keeps its own size. Sides below 1 count as 1.
FitSize FitInto(std::int32_t width, std::int32_t height, std::int32_t boxWidth, std::int32_t boxHeight, bool noEnlarge);

/*
 * Picks a run's first number from the automatic counter or the typed text, and checks the ranges
 * of serial numbers and target sizes.
 */
#include "batch/startnumber.h"

#include <limits>
#include <stdexcept>

#include "batch/batchtexts.h"
#include "platform/intconv.h"

std::optional<StartNumber> ChooseStartNumber(const StartNumberInput& input) {
    std::int32_t number = 0;
    if (input.automatic) {
        number = input.restartSelected ? 1 : input.nextAutoNo;
    } else {
        // Tested before parsing, so that empty text is a quiet refusal and not the exception
        // below.
        if (input.startText.empty()) return std::nullopt;
        const std::optional<std::int32_t> parsed = ParseInt32(input.startText);
        if (!parsed) throw std::runtime_error(batchtexts::NotIntegerMessage(input.startText));
        number = *parsed;
    }
    // Applies in both modes: numbering never starts below 0.
    if (number < 1) return StartNumber{0, true};
    return StartNumber{number, false};
}

bool SerialNumbersFit(std::int32_t start, std::int32_t rows, bool storesNext) {
    const std::int64_t last = std::int64_t{start} + std::int64_t{rows} - 1;
    // From 2147483647 one row fits by itself, but with storesNext the highest number is 2147483648
    // and the run is refused.
    const std::int64_t highest = storesNext ? last + 1 : last;
    return highest <= std::numeric_limits<std::int32_t>::max();
}

bool TargetSizeAccepted(std::int32_t width, std::int32_t height) {
    return width >= 1 && width <= kMaxTargetSide && height >= 1 && height <= kMaxTargetSide;
}

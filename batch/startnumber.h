#pragma once
// The start number of a run and the range its serial numbers may take.

#include <cstdint>
#include <optional>
#include <string>

struct StartNumberInput {
    bool automatic = false;        // CheckBox1 checked
    bool restartSelected = false;  // item 1 ("初期化し継続") of RadioGroup2 selected
    std::int32_t nextAutoNo = 0;
    std::string startText;  // the text of Edit4 (UTF-8)
};

struct StartNumber {
    std::int32_t value = 0;
    // A number below 1 became 0, and Edit4 must then show "0".
    bool resetToZero = false;
};

// Nothing when the run is refused because manual numbering has no start number (Edit4 empty).
// Throws std::runtime_error with "'<text>' は整数ではありません" when Edit4 holds no integer.
std::optional<StartNumber> ChooseStartNumber(const StartNumberInput& input);

// Whether a run of `rows` files numbered from `start` keeps every number it uses, and, when it
// stores the number after its last one (automatic numbering), that one too, within 2147483647.
// Computed in 64 bits so that no sum can overflow.
bool SerialNumbersFit(std::int32_t start, std::int32_t rows, bool storesNext);

// Whether a width and height are sizes the conversion accepts (1 to kMaxTargetSide each).
inline constexpr std::int32_t kMaxTargetSide = 65500;
bool TargetSizeAccepted(std::int32_t width, std::int32_t height);

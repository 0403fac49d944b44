#include "jpeg/jpegdamage.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

#include "jpeg/convertmessages.h"

std::string JpegDamage::WarningText() const { return std::string(kJpegWarningPrefix) + std::to_string(code); }

std::string JpegDamage::Explanation() const {
    std::string text = std::string(kLibjpegSaysPrefix) + libraryMessage + "。";
    if (scan > 1) return text + kDamageInLaterScanPrefix + std::to_string(scan) + kDamageInLaterScanSuffix;
    text += kDamageRowPrefix + std::to_string(firstRow + 1);
    return text + (code == JWRN_JPEG_EOF ? kDamageEndsAtRow : kDamageCorruptAtRow);
}

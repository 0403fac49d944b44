#include "jpeg/jpegdamage.h"

#include "jpeg/convertmessages.h"

std::string JpegDamage::WarningText() const { return std::string(kJpegWarningPrefix) + std::to_string(code); }

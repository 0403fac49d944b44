#include "jpeg/jpegdamage.h"

#include "jpeg/convertmessages.h"

std::string JpegDamage::WarningText() const {
    if (kind != FileKind::JpegWithPicture) return libraryMessage;  // another format's library has no numbers
    return std::string(kJpegWarningPrefix) + std::to_string(code);
}

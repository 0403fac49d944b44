/*
 * Lets libexif parse an APP1 payload and takes the orientation tag from IFD 0; each check that
 * fails gives 1, so callers need no error path.
 */
#include "jpeg/exiforientation.h"

#include <cstring>
#include <memory>

#include <libexif/exif-data.h>

int ExifOrientation(const uint8_t* payload, std::size_t length) {
    static constexpr char kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    if (length < sizeof kExifHeader || std::memcmp(payload, kExifHeader, sizeof kExifHeader) != 0) return 1;
    if (length > 0xFFFF) return 1;  // more than one segment holds: no EXIF block this reader wrote
    const std::unique_ptr<ExifData, void (*)(ExifData*)> exif(exif_data_new(), exif_data_unref);
    if (!exif) return 1;
    // Read as written: no repairs, no invented entries, no maker notes.
    exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(exif.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    exif_data_load_data(exif.get(), payload, static_cast<unsigned int>(length));
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    // exif_get_short reads two bytes and is not told the entry's size, so size and pointer are
    // checked first.
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components != 1 || entry->size < 2 ||
        entry->data == nullptr)
        return 1;
    // Byte order matters: 00 06 is 6 in big-endian data but 1536 in little-endian, which the range
    // check turns into 1.
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
    return value >= 1 && value <= 8 ? value : 1;
}

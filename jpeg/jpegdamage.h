#pragma once

#include <string>

#include "jpeg/filekind.h"

// A source that libjpeg decoded only with a damage warning (jpeg/jpegmanagers.h,
// IsDamageWarning): the first such warning and where the decoder was when it came. In the first
// scan everything below the iMCU row being read comes out grey (up to the next restart marker, when
// the data is corrupt rather than cut off), from firstRow, exact to one iMCU row; a later scan of
// a progressive file only refines what is there, so its lost part is spread over the picture.
// A source of another format (picture/) that ends early is damaged the same way: its library's
// words, no code, and every row from firstRow on grey.
struct JpegDamage {
    int code = 0;                               // libjpeg's msg_code of the warning
    std::string libraryMessage;                 // libjpeg's own text for it
    int scan = 1;                               // the scan being read: 1 for a sequential file's only scan
    long firstRow = 0;                          // first row, from the top and from 0, of the iMCU row being read
    FileKind kind = FileKind::JpegWithPicture;  // the format whose library said it

    // "JPEG 警告 #N"; for another format, its library's words.
    std::string WarningText() const;
};

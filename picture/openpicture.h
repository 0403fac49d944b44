#pragma once

#include <memory>
#include <string>

#include "picture/picturesource.h"

// Opens path as a picture of whichever format its first bytes say, never its name: PNG
// (picture/pngsource.h), WebP (picture/webpsource.h), HEIF and AVIF (picture/heifsource.h), and
// everything else as a JPEG (OpenJpegPicture), whose failures name what a file of another kind
// is. Reads the header and what request asks; failures throw as the format's reader does.
std::unique_ptr<PictureSource> OpenPicture(const std::string& path, const PictureRequest& request);

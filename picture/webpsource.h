#pragma once

#include <memory>

#include "picture/openedfile.h"
#include "picture/picturesource.h"

// A WebP file as a picture source, read through libwebp.
std::unique_ptr<PictureSource> OpenWebpPicture(std::unique_ptr<OpenedFile> file, const PictureRequest& request);

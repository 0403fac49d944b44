#pragma once

#include <memory>

#include "picture/openedfile.h"
#include "picture/picturesource.h"

// A PNG file as a picture source, read through libpng.
std::unique_ptr<PictureSource> OpenPngPicture(std::unique_ptr<OpenedFile> file, const PictureRequest& request);

#pragma once

#include <memory>

#include "jpeg/filekind.h"
#include "picture/openedfile.h"
#include "picture/picturesource.h"

// A HEIF (HEIC) or AVIF file (kind FileKind::Heif or FileKind::Avif) as a picture source: its
// primary image, read through libheif.
std::unique_ptr<PictureSource> OpenHeifPicture(std::unique_ptr<OpenedFile> file, FileKind kind,
                                               const PictureRequest& request);

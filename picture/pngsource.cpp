#include "picture/pngsource.h"

#include "picture/picturefailure.h"

std::unique_ptr<PictureSource> OpenPngPicture(std::unique_ptr<OpenedFile> file, const PictureRequest& request) {
    (void)file;
    (void)request;
    ThrowPictureFailure(FileKind::Png, "not read yet");
}

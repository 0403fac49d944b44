#include "picture/webpsource.h"

#include "picture/picturefailure.h"

std::unique_ptr<PictureSource> OpenWebpPicture(std::unique_ptr<OpenedFile> file, const PictureRequest& request) {
    (void)file;
    (void)request;
    ThrowPictureFailure(FileKind::WebP, "not read yet");
}

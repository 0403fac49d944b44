#include "picture/heifsource.h"

#include "picture/picturefailure.h"

std::unique_ptr<PictureSource> OpenHeifPicture(std::unique_ptr<OpenedFile> file, FileKind kind,
                                               const PictureRequest& request) {
    (void)file;
    (void)request;
    ThrowPictureFailure(kind, "not read yet");
}

#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "jpeg/filekind.h"

// What a failure was, in parts, so that a report can word it in its reader's language
// (kavrino-batch's cli/reportwords.h); the window shows the failure's designed text instead.
struct FailureFacts {
    enum class Cause {
        Other,                  // only the text says it (a failure of code outside this library)
        CannotOpen,             // systemError: the source could not be opened
        CannotCreate,           // systemError: the output could not be made
        ReadError,              // the source's bytes could not all be read
        WriteError,             // systemError: the output's bytes could not be written or named
        Libjpeg,                // libjpeg's error `code`, its `words`, and `kind` when reading a file
        UnsupportedComponents,  // numbers[0]: the components libjpeg cannot turn into RGB
        ClaimTooLarge,          // numbers: the header's width and height, the file's bytes
        TooManyScans,           // numbers[0]: the limit
        OutOfMemory,            // a buffer could not be had
        // The run's own refusals (convert/batchplan.h): the output is the source of another photo
        // of the run, or the output of an earlier one, whose source `words` names.
        OutputIsSource,
        OutputOfEarlier,
        // The output's name was free when the run began and was taken before the output was
        // written; `words` is the photo whose output it is.
        NameTaken,
        // The library of another format (picture/) refused the file: its `words`, and the `kind`
        // of file it read.
        PictureLibrary,
    };
    Cause cause = Cause::Other;
    int systemError = 0;     // errno; 0 where a file is there but is no regular file or folder
    int code = -1;           // libjpeg's msg_code
    std::string words = {};  // libjpeg's own text for the code; the other photo's source
    FileKind kind = FileKind::JpegWithPicture;
    uint64_t numbers[3] = {};
};

// A failure of a TJPEGImage operation. what() is the UTF-8 text shown to the user;
// MessageCode() is libjpeg's msg_code for "JPEG エラー #%d" failures, otherwise -1.
// Facts() says the same in parts, for a user who reads a report rather than a message box.
class JpegFailure : public std::runtime_error {
public:
    JpegFailure(const std::string& text, FailureFacts facts) : std::runtime_error(text), facts_(std::move(facts)) {}

    int MessageCode() const { return facts_.cause == FailureFacts::Cause::Libjpeg ? facts_.code : -1; }
    const FailureFacts& Facts() const { return facts_; }

private:
    FailureFacts facts_;
};

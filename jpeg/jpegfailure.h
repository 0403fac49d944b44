#pragma once

#include <stdexcept>
#include <string>

// A failure of a TJPEGImage operation. what() is the UTF-8 text shown to the user;
// MessageCode() is libjpeg's msg_code for "JPEG エラー #%d" failures, otherwise -1.
class JpegFailure : public std::runtime_error {
public:
    explicit JpegFailure(const std::string& text, int messageCode = -1)
        : std::runtime_error(text), code_(messageCode) {}

    int MessageCode() const { return code_; }

private:
    int code_;
};

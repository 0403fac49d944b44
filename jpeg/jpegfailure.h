#pragma once

#include <stdexcept>
#include <string>

// A failure of a TJPEGImage operation. what() is the UTF-8 text shown to the user;
// MessageCode() is libjpeg's msg_code for "JPEG エラー #%d" failures, otherwise -1.
// Explanation() says more, for a user who reads a report rather than a message box: libjpeg's
// own text for the code and, when the source is no JPEG with a picture, what it is; it may be
// empty.
class JpegFailure : public std::runtime_error {
public:
    explicit JpegFailure(const std::string& text, int messageCode = -1, std::string explanation = {})
        : std::runtime_error(text), code_(messageCode), explanation_(std::move(explanation)) {}

    int MessageCode() const { return code_; }
    const std::string& Explanation() const { return explanation_; }

private:
    int code_;
    std::string explanation_;
};

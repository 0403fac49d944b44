#pragma once

#include <cstdint>
#include <string>

#include "batch/nametemplate.h"
#include "jpeg/jpegdamage.h"
#include "jpeg/jpegfailure.h"

// The lines kavrino-batch writes on standard error about one photo, in the user's language
// (cli/localized.h). Every line has one shape: the file named once, then what happened to it and
// why, with the system's or libjpeg's own words, in the punctuation of one language:
//   in/a.jpg: cannot read: No such file or directory
//   in/a.jpgの読み込みに失敗しました。ファイルを開けません (そのようなファイルやディレクトリはありません)。
// In Japanese a line begins with the window's designed text for the path (jpeg/convertmessages.h).
// A libjpeg message number stands only beside libjpeg's words. Paths are shown as
// TerminalName::Quoted shows them.
namespace reportwords {

enum class Head { CannotRead, CannotWrite, CannotConvert, Damaged };

// path, what happened, and the reason, which may be empty.
std::string Line(Head head, const std::string& path, const std::string& reason);

// Why a load, save or conversion failed. designedText, the window's text of the failure, is
// shown where the facts say nothing more (a failure of code outside the JPEG library).
std::string FailureReason(const FailureFacts& facts, const std::string& designedText);

// What a damaged source lost, with libjpeg's words for its warning, and what became of it:
// written with the lost part grey, or, under --strict, nothing written.
std::string DamageReason(const JpegDamage& damage, bool written);

// A photo whose output name, made from --name, no file may have.
std::string OutputNameRefusal(const std::string& source, const TemplateName& name);

// --no-clobber: the photo was skipped because its output exists.
std::string SkippedLine(const std::string& source, const std::string& dest);

// A source of several pictures (an animation, an image sequence), of which the first was converted.
std::string FirstPictureNote(const std::string& source);

// --max-bytes: the quality an output was written at to fit, said after its path.
std::string QualityNote(const std::string& dest, int quality, uint64_t bytes, uint64_t maxBytes);

// --max-bytes: the output is larger than the limit even at quality 1.
std::string OverLimitLine(const std::string& source, uint64_t bytes, uint64_t maxBytes);

}  // namespace reportwords

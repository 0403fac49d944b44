#pragma once

#include <cstring>
#include <string>

// The conversion engine's user-facing texts, kept together. The window and kavrino-batch
// put the two suffixes directly behind the path concerned.
inline constexpr char kLoadFailedSuffix[] = "の読み込みに失敗しました。";
inline constexpr char kSaveFailedSuffix[] = "の保存に失敗しました。";

// TJPEGImage's failure texts.
inline constexpr char kJpegErrorPrefix[] = "JPEG エラー #";             // followed by libjpeg's msg_code
inline constexpr char kFilePrefix[] = "ファイル \"";                    // path, then one of the next two
inline constexpr char kCannotOpenSuffix[] = "\" は開けません。";        // then the system's description
inline constexpr char kCannotCreateSuffix[] = "\" を作成できません。";  // then the system's description
// An output that is the source of another photo of the same run, which it would replace:
// kFilePrefix, the output, kOutputIsSourceMiddle, that photo's source, kOutputIsSourceSuffix.
inline constexpr char kOutputIsSourceMiddle[] = "\" は今回変換する元画像 \"";
inline constexpr char kOutputIsSourceSuffix[] = "\" と同じファイルのため、上書きしません。";
// An output that an earlier photo of the same run writes (kavrino-batch --name): kFilePrefix,
// the output, kOutputIsSourceMiddle, the earlier photo's source, kOutputOfEarlierSuffix.
inline constexpr char kOutputOfEarlierSuffix[] = "\" の出力先と同じファイルのため、上書きしません。";
// An output whose name was free when the run began and was taken before it was written (a
// file system that folds letter case gave it to another output of the run, or another program
// made it): kFilePrefix, the output, this.
inline constexpr char kNameTakenSuffix[] = "\" は変換を始めた後に作られたファイルのため、上書きしません。";
inline constexpr char kStreamReadError[] = "ストリームからの読み込みエラー";
// A write, sync, link or rename of an output that failed: followed by "。" and the system's
// description (jpeg/jpegimage.cpp, TJPEGImage::WriteJpegFile).
inline constexpr char kStreamWriteError[] = "ストリームへの書き込みエラー";
// kFilePrefix, the path, the suffix (kCannotOpenSuffix or kCannotCreateSuffix), then the
// system's description of error.
inline std::string SystemText(const std::string& path, const char* suffix, int error) {
    return std::string(kFilePrefix) + path + suffix + std::strerror(error);
}
// What stands for the system's description where a source or an output is something other
// than a regular file or a folder (a named pipe, a device, a socket), which the system has no
// error number for: written as the system's own descriptions are.
inline constexpr char kNotRegularFile[] = "Not a regular file";

// A source whose components libjpeg cannot turn into red, green and blue (two, or more
// than four, or an unknown colour space); followed by the component count and ")".
inline constexpr char kUnsupportedComponentsPrefix[] = "JPEG エラー: 対応していない色成分の構成です (成分数 ";

// A header that claims more than the file's bytes can describe (jpeg/claimedsize.h): the
// prefix, width " x " height, the middle, the file's size in bytes, the suffix.
inline constexpr char kClaimTooLargePrefix[] = "JPEG エラー: このファイルは ";
inline constexpr char kClaimTooLargeMiddle[] = " ピクセルの画像と書かれていますが、わずか ";
inline constexpr char kClaimTooLargeSuffix[] =
    " バイトで、その大きさの画像を含むことはできません (壊れているか、大きさが偽りです)";
// A file with more scans than a decode takes: the prefix, the limit, ")".
inline constexpr char kTooManyScansPrefix[] = "JPEG エラー: スキャンの数が多すぎます (上限 ";

// kavrino-batch's Japanese catalogue (cli/po/ja.po) begins its report lines with the path and
// the suffixes above, and words the reasons as these texts do; tests/cli/batchlanguage_test.cpp
// compares them.
// What stands for a failure for want of memory.
inline constexpr char kOutOfMemoryText[] = "メモリが足りません";
// A source decoded with lost data (jpeg/jpegdamage.h): followed by libjpeg's msg_code.
inline constexpr char kJpegWarningPrefix[] = "JPEG 警告 #";

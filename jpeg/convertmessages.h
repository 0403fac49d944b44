#pragma once

// The conversion engine's user-facing texts, kept together. The window and kavrino-batch
// put the two suffixes directly behind the path concerned.
inline constexpr char kLoadFailedSuffix[] = "の読み込みに失敗しました。";
inline constexpr char kSaveFailedSuffix[] = "の保存に失敗しました。";

// TJPEGImage's failure texts.
inline constexpr char kJpegErrorPrefix[] = "JPEG エラー #";             // followed by libjpeg's msg_code
inline constexpr char kFilePrefix[] = "ファイル \"";                    // path, then one of the next two
inline constexpr char kCannotOpenSuffix[] = "\" は開けません。";        // then the system's description
inline constexpr char kCannotCreateSuffix[] = "\" を作成できません。";  // then the system's description
inline constexpr char kStreamReadError[] = "ストリームからの読み込みエラー";
inline constexpr char kStreamWriteError[] = "ストリームへの書き込みエラー";
// A source whose components libjpeg cannot turn into red, green and blue (two, or more
// than four, or an unknown colour space); followed by the component count and ")".
inline constexpr char kUnsupportedComponentsPrefix[] = "JPEG エラー: 対応していない色成分の構成です (成分数 ";

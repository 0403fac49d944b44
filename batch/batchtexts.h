#pragma once
// The batch subsystem's own texts (UTF-8): the Create command's refusals, its status line and
// closing report, and the errors of the option controls. Kept together so they read as one set.

#include <cstdint>
#include <string>
#include <string_view>

namespace batchtexts {

// Refusals of the Create command, in the order it checks them.
inline constexpr std::string_view kNoFolder = "作成先フォルダが指定されていません";
inline constexpr std::string_view kNoFileName = "ファイル名が入力されていません";
inline constexpr std::string_view kNoStartNumber = "数字が入力されていません";
inline constexpr std::string_view kNoSourceFiles = "変更元ファイルがドロップされていません";
// A run whose serial numbers would leave the signed 32-bit range.
inline constexpr std::string_view kNumbersTooLarge =
    "番号が上限の2147483647を超えるため作成できません。最初の番号を小さくしてください";
// A width or height outside what the conversion accepts, typed into a field still being edited.
inline constexpr std::string_view kSizeOutOfRange = "横幅と縦幅は1～65500ピクセルで指定してください";

// The status line (Label8) during a run and at rest.
inline constexpr std::string_view kConverting = "変換中";
inline constexpr std::string_view kDropInstruction = "マイコンピュータ等からDrag&Dropした画像が以下に登録されます。";

// The closing report: "<width text>*<height text>ピクセルで保存しました", built from the
// fields' texts as they stand, so an emptied field shows nothing before or after the "*".
inline std::string SavedSizeMessage(std::string_view widthText, std::string_view heightText) {
    std::string message(widthText);
    message += "*";
    message += heightText;
    message += "ピクセルで保存しました";
    return message;
}

// The error of a start number that is not an integer: "'<text>' は整数ではありません".
inline std::string NotIntegerMessage(std::string_view text) {
    std::string message = "'";
    message += text;
    message += "' は整数ではありません";
    return message;
}

// The error of a file manager that could not be started: "Exec Error <code>".
inline std::string ExecErrorMessage(std::int64_t code) { return "Exec Error " + std::to_string(code); }

}  // namespace batchtexts

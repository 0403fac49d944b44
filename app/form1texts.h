/*
 * Holds the window's Japanese labels, hints, list headers and accessibility names as shared
 * QString objects. Each is an inline variable, so every file that includes the header uses the
 * same object instead of a copy of its own. They are const, so text that varies at run time has to
 * be built in another QString.
 */
#pragma once
// The window's own texts, kept together.

#include <QString>

namespace form1texts {

inline const QString kCaption = QStringLiteral("Kavrino");
// Promises that a file may be dropped anywhere on the window, so it holds only while the whole
// window takes drops.
inline const QString kWindowHint = QStringLiteral("変換するファイルをつかんでこのウインドウ上どこかに落として下さい！");
inline const QString kGridHint = QStringLiteral("ファイル名を選択すると右に表示されます");

inline const QString kExit = QStringLiteral("終了");
inline const QString kCreate = QStringLiteral("作成");
inline const QString kFileNameTitle =
    QStringLiteral("サイズ変更をした後のファイル名　（先頭は固定文字で、続く数字が連番となります）");
inline const QString kPrefixLabel = QStringLiteral("ファイル名はじめの文字");
inline const QString kNumberLabel = QStringLiteral("続く数字（半角数字）");
inline const QString kAutoNumbering = QStringLiteral("自動で発番する");
inline const QString kAutoRunning = QStringLiteral("自動発番中");
inline const QString kAutoRestart = QStringLiteral("初期化し継続");
inline const QString kFirstNumber = QStringLiteral("発番する最初の番号：");
inline const QString kChooseFolder = QStringLiteral("フォルダを選択する");
inline const QString kFolderLabel = QStringLiteral("変換後のファイルを置くホルダ名：");
inline const QString kSizeLabel = QStringLiteral("変換するファイルの 大きさ");
inline const QString kWidthLabel = QStringLiteral("width(pixcel):");
inline const QString kHeightLabel = QStringLiteral("Height(pixcel):");
// Heading for the three choices below: free proportions, height following the width, or width
// following the height.
inline const QString kRatioCaption = QStringLiteral("縦横の比率の保持");
inline const QString kRatioFree = QStringLiteral("指定しない(自由比率)");
inline const QString kRatioWidth = QStringLiteral("横幅(width)基準に縦幅等比(自動)");
inline const QString kRatioHeight = QStringLiteral("縦幅(Height)基準に横幅等比(自動)");
inline const QString kFileManager = QStringLiteral("Explorer起動");
// The 70 to 90 here is advice to the user; the text itself limits nothing.
inline const QString kQualityLabel = QStringLiteral("画像品質(70～90位を推奨)");

// Spoken by screen readers only: the list and the preview have no caption of their own.
inline const QString kListName = QStringLiteral("変換するファイルの一覧");
inline const QString kPreviewName = QStringLiteral("プレビュー");
// Names both sources of the picture, the selected row and the last drop; change it together with
// that behaviour.
inline const QString kPreviewDescription =
    QStringLiteral("一覧で選んだファイル、または最後に落としたファイルの縮小画像");

inline const QString kHeaderNo = QStringLiteral("No");
inline const QString kHeaderWidth = QStringLiteral("横");
inline const QString kHeaderHeight = QStringLiteral("縦");
inline const QString kHeaderPath = QStringLiteral("選択されたファイル");

}  // namespace form1texts

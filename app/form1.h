#pragma once
// The main window: every control of the design as a named public member, the window's state,
// and its handlers. Handlers are public so that tests and bindings reach them.

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "app/settingslocation.h"
#include "batch/serialcounter.h"
#include "platform/checkbox.h"
#include "platform/edit.h"
#include "platform/label.h"
#include "platform/panel.h"
#include "platform/radiogroup.h"
#include "platform/speedbutton.h"
#include "platform/spinedit.h"
#include "platform/stringgrid.h"
#include "sources/previewimage.h"

class BusyPainting;
struct PhotoJob;
struct PhotoOutcome;

// What the window takes from its program: where its settings file is, how many photos a run
// converts at once, and what decodes the preview. main.cpp fills it from the process; tests
// fill it with their own.
struct WindowOptions {
    SettingsLocation settings;
    int batchWorkers = 0;                        // photos the Create command converts at once; 0: the processors
    TPreviewImage::Decoder previewDecoder = {};  // empty: the preview's own decoding
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(const WindowOptions& options, QWidget* parent = nullptr);
    ~TForm1() override;

    // Panels.
    TPanel* Panel2 = nullptr;  // the options band on top
    TPanel* Panel1 = nullptr;  // the lower area
    TPanel* Panel3 = nullptr;  // the preview pane at the right of Panel1
    TPanel* Panel4 = nullptr;  // the list pane, the rest of Panel1
    TPreviewImage* Image1 = nullptr;
    TStringGrid* StringGrid1 = nullptr;

    // Controls of the options band.
    TSpeedButton* SpeedButton4 = nullptr;  // 終了
    TSpeedButton* SpeedButton1 = nullptr;  // 作成
    TLabel* Label10 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TEdit* Edit3 = nullptr;
    TLabel* Label7 = nullptr;
    TEdit* Edit4 = nullptr;
    TRadioGroup* RadioGroup2 = nullptr;
    TCheckBox* CheckBox1 = nullptr;
    TStaticText* StaticText1 = nullptr;
    TStaticText* StaticText2 = nullptr;
    TSpeedButton* SpeedButton2 = nullptr;  // フォルダを選択する
    TLabel* Label1 = nullptr;
    TEdit* Edit5 = nullptr;
    TSpinEdit* SpinEdit2 = nullptr;
    TSpinEdit* SpinEdit3 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label9 = nullptr;
    TLabel* Label3 = nullptr;
    TRadioGroup* RadioGroup1 = nullptr;
    TSpinEdit* SpinEdit1 = nullptr;
    TSpeedButton* SpeedButton3 = nullptr;  // Explorer起動
    TLabel* Label4 = nullptr;
    TLabel* Label8 = nullptr;

    // The window's state.
    int32_t GridRows = 0;
    int32_t LastRatioMode = 0;
    int32_t BaseWidth = 0;
    int32_t BaseHeight = 0;
    int32_t NextAutoNo = 0;

    // The folder last confirmed in the folder browser: pre-selected at its next opening, never
    // stored, so the first browse after start-up pre-selects nothing.
    QString SelectDir;

    // Start-up and exit (form1.cpp).
    void FormCreate();
    void FormActivate();
    void SpeedButton4Click();

    // The settings file (form1_settings.cpp).
    int32_t ReadIniInt(const std::string& section, const std::string& key);
    std::string ReadIniStr(const std::string& section, const std::string& key);
    void WriteIniStr(const std::string& section, const std::string& key, const std::string& value);
    void WriteIniInt(const std::string& section, const std::string& key, int32_t value);
    // The settings file that this window reads and writes.
    const QString& SettingsPath() const { return options_.settings.path; }

    // Drop intake and the source list (form1_sources.cpp).
    void RegisterDropTarget();
    void WMDropFiles(const std::vector<std::string>& paths);
    void RefreshSizes();
    void StringGrid1Click();
    // A preview decode that failed: shown by the default error handler.
    void Image1DecodeFailed(const QString& message);
    // The path of listed row `row` as the file system's bytes (the Create command opens these too).
    std::string ListedPath(int32_t row) const;

    // The batch run and the option controls (form1_batch.cpp).
    void SpeedButton1Click();
    void ResizeJpegFileDone(const PhotoJob& photo, const PhotoOutcome& outcome);
    void Edit3Change();
    void CheckBox1Click();
    void RadioGroup2Click();
    void RadioGroup1Click();
    void SpinEdit2Change();
    void SpinEdit3Change();
    void SpeedButton2Click();
    void SpeedButton3Click();

protected:
    bool event(QEvent* event) override;

private:
    void BuildControls();
    void BindEvents();
    void ListDroppedFiles(const std::vector<std::string>& paths, BusyPainting& busy);
    // Makes the settings file's folder when it is the user's configuration folder, before any
    // write (form1_settings.cpp).
    void PrepareSettingsFolder();

    const WindowOptions options_;
    // The stored serial counter as this window left it, which runs reserve their numbers in
    // (form1_batch.cpp); set at start-up from the same read as NextAutoNo.
    SerialCounter serialCounter_;
    bool activated_ = false;
};

// The one main window while it exists (set as soon as construction starts).
extern TForm1* Form1;

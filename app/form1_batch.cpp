// The Create command and the option controls that feed it: TForm1's handlers read the
// controls, call the batch rules (batch/) and the one-file conversion (convert/), and write
// the controls back.

#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/busypainting.h"
#include "app/form1.h"
#include "batch/batchtexts.h"
#include "batch/outputfolder.h"
#include "batch/outputname.h"
#include "batch/ratiolock.h"
#include "batch/startnumber.h"
#include "convert/photobatch.h"
#include "jpeg/convertmessages.h"
#include "platform/shell.h"
#include "platform/textcolour.h"
#include "process/heapreuse.h"

namespace {

QString Text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Texts typed into the window become path bytes the way the file system takes them.
std::string PathBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

QString PathText(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

// The status line at rest: black, with the drop instruction. Black, not the designed red:
// from the first run on the line stays black.
void RestoreStatusLine(TForm1& form) {
    SetTextColour(form.Label8, Qt::black);
    form.Label8->SetCaption(Text(batchtexts::kDropInstruction));
}

// The photos' memory is kept for reuse while the run lasts (process/heapreuse.h; main shares
// the one heap before Qt's threads start) and goes back to the system when the run ends,
// however it ends, so the window does not hold it while it waits.
struct RunHeap {
    RunHeap() { (void)KeepFreedMemoryForReuse(PhotoBatch::DefaultMemoryBudget()); }
    RunHeap(const RunHeap&) = delete;
    RunHeap& operator=(const RunHeap&) = delete;
    ~RunHeap() { (void)ReturnFreedMemory(); }
};

}  // namespace

// The Create command: checks, then converts every listed file in list order.
void TForm1::SpeedButton1Click() {
    Shell& shell = CurrentShell();
    if (Edit5->Text().isEmpty()) {
        shell.ShowMessage(this, Text(batchtexts::kNoFolder));
        return;
    }
    // The red preview label is tested, not the prefix field.
    if (Label10->Caption().isEmpty()) {
        shell.ShowMessage(this, Text(batchtexts::kNoFileName));
        return;
    }
    const bool automatic = CheckBox1->Checked();
    const StartNumberInput numbering{automatic, RadioGroup2->ItemIndex() == 1, NextAutoNo, Utf8(Edit4->Text())};
    // Throws "'<text>' は整数ではありません" for a manual start number that is no integer.
    const std::optional<StartNumber> start = ChooseStartNumber(numbering);
    if (!start) {
        shell.ShowMessage(this, Text(batchtexts::kNoStartNumber));
        return;
    }
    if (start->resetToZero) Edit4->SetText(QStringLiteral("0"));
    if (GridRows < 2) {
        shell.ShowMessage(this, Text(batchtexts::kNoSourceFiles));
        return;
    }
    const int32_t rows = GridRows - 1;
    // Refused before anything is written: numbers past 2147483647 (or a stored successor that
    // could not be read back), and sizes that reach here from a field still being edited.
    if (!SerialNumbersFit(start->value, rows, automatic)) {
        shell.ShowMessage(this, Text(batchtexts::kNumbersTooLarge));
        return;
    }
    if (!TargetSizeAccepted(SpinEdit2->Value(), SpinEdit3->Value())) {
        shell.ShowMessage(this, Text(batchtexts::kSizeOutOfRange));
        return;
    }

    SetTextColour(Label8, Qt::red);
    Label8->SetCaption(Text(batchtexts::kConverting));
    Panel2->repaint();  // visible before the first file starts

    int64_t current = start->value;  // 64 bits: the step after the last number cannot overflow
    {
        const RunHeap runHeap;
        BusyPainting busy;
        try {
            if (!Edit3->Text().isEmpty()) WriteIniStr("Name", "UpFile", Utf8(Edit3->Text()));
            // Automatic numbering takes its numbers from the stored counter before the first
            // file, so that a run in another window on the same settings file numbers after
            // them, and this one after that window's when it has run since this one last did.
            CounterReservation reservation;
            if (automatic) {
                PrepareSettingsFolder();
                reservation = serialCounter_.Reserve(numbering, rows);
                if (!reservation.fits) {
                    RestoreStatusLine(*this);
                    shell.ShowMessage(this, Text(batchtexts::kNumbersTooLarge));
                    return;
                }
                if (reservation.fromStored) StaticText2->SetCaption(QString::number(reservation.start.value));
                current = reservation.start.value;
            }
            const std::string basePath = BasePath(PathBytes(Edit5->Text()), PathBytes(Edit3->Text()));
            // The rows and the fields cannot change while the run lasts (it takes no input, and
            // its message boxes are modal), so every row's values are read before it starts.
            std::vector<PhotoJob> photos;
            photos.reserve(static_cast<std::size_t>(rows));
            for (int32_t row = 1; row <= rows; ++row) {
                const int32_t width = SpinEdit2->Value();
                const int32_t height = SpinEdit3->Value();
                const int32_t quality = SpinEdit1->Value();
                photos.push_back(
                    {ListedPath(row), OutputPath(basePath, current), width, height, static_cast<uint8_t>(quality)});
                ++current;  // a file that failed still uses up its number
            }
            // Several photos are converted at once; each is written and reported here, in list
            // order, so the messages and the files are those of one photo after another.
            PhotoBatch batch(photos, {options_.batchWorkers, 0});
            batch.Run(
                [&](const PhotoOutcome& photo) {
                    ResizeJpegFileDone(photos[photo.index], photo);
                    busy.PaintNow();
                },
                [&] { busy.PaintNow(); });
            if (automatic) {
                NextAutoNo = static_cast<int32_t>(current);  // fits: checked by the reservation
                serialCounter_.StoreAfterRun(reservation, NextAutoNo);
            }
        } catch (...) {
            // The run ends here: earlier outputs stay, the list keeps its rows, nothing more is
            // stored and no report is shown, but the status line no longer claims a conversion.
            RestoreStatusLine(*this);
            throw;
        }
    }

    for (int32_t row = 1; row <= GridRows - 1; ++row) {
        for (int col = 0; col < 4; ++col)
            StringGrid1->SetCell(col, row, QString());
        StringGrid1->SetCellBytes(3, row, std::string());
    }
    GridRows = 1;
    StringGrid1->SetRowCount(1);

    shell.ShowMessage(this, Text(batchtexts::SavedSizeMessage(Utf8(SpinEdit2->text()), Utf8(SpinEdit3->text()))));
    RestoreStatusLine(*this);
}

// One converted file, in list order: an unreadable source and an unwritable output are
// reported here and the run goes on; any other failure leaves this call and ends the run.
void TForm1::ResizeJpegFileDone(const PhotoJob& photo, const PhotoOutcome& outcome) {
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    switch (outcome.result.status) {
        case ConvertStatus::Written:
            break;
        case ConvertStatus::SourceUnreadable:
            CurrentShell().ShowMessage(this, PathText(photo.source) + Text(kLoadFailedSuffix));
            break;
        case ConvertStatus::DestinationUnwritable:
            CurrentShell().ShowMessage(this, PathText(photo.dest) + Text(kSaveFailedSuffix));
            break;
        case ConvertStatus::OutputExists:   // only for jobs that keep existing files,
        case ConvertStatus::OverSizeLimit:  // or limit their size, which the window never makes
            break;
    }
}

// The red preview of the name's fixed part: prefix followed by the manual start number.
void TForm1::Edit3Change() { Label10->SetCaption(Edit3->Text() + Edit4->Text()); }

void TForm1::CheckBox1Click() {
    if (CheckBox1->Checked()) {
        RadioGroup2->setEnabled(true);
        StaticText2->SetCaption(QString::number(NextAutoNo));
        StaticText1->setEnabled(true);
        StaticText2->setEnabled(true);
    } else {
        RadioGroup2->setEnabled(false);
        StaticText1->setEnabled(false);
        StaticText2->setEnabled(false);
    }
}

// Item 1 restarts the counter at 1, in memory only and without updating StaticText2.
void TForm1::RadioGroup2Click() {
    if (RadioGroup2->ItemIndex() == 1) NextAutoNo = 1;
}

// A mode change captures the bases; it recomputes neither field.
void TForm1::RadioGroup1Click() {
    const int mode = RadioGroup1->ItemIndex();
    if (mode != LastRatioMode) {
        BaseWidth = SpinEdit2->Value();
        BaseHeight = SpinEdit3->Value();
        SpinEdit2->setEnabled(mode != 2);
        SpinEdit3->setEnabled(mode != 1);
    }
    LastRatioMode = mode;
}

// Width is the base: the height follows from the captured bases, never from its own value.
void TForm1::SpinEdit2Change() {
    if (RadioGroup1->ItemIndex() != 1) return;
    const std::optional<int32_t> height =
        FollowerValue(SpinEdit2->Value(), BaseHeight, BaseWidth, SpinEdit3->MinValue(), SpinEdit3->MaxValue());
    if (height) SpinEdit3->SetValue(*height);
}

// Height is the base: the width follows.
void TForm1::SpinEdit3Change() {
    if (RadioGroup1->ItemIndex() != 2) return;
    const std::optional<int32_t> width =
        FollowerValue(SpinEdit3->Value(), BaseWidth, BaseHeight, SpinEdit2->MinValue(), SpinEdit2->MaxValue());
    if (width) SpinEdit2->SetValue(*width);
}

// Choose the output folder in the folder browser; a cancel changes nothing.
void TForm1::SpeedButton2Click() {
    const std::optional<QString> chosen = CurrentShell().BrowseForFolder(this, SelectDir);
    if (!chosen) return;
    SelectDir = *chosen;
    const QString folder = FolderTextFor(SelectDir);
    Edit5->SetText(folder);
    WriteIniStr("Name", "UpFolder", Utf8(folder));
}

// Start the file manager with no argument; nothing of the process is kept.
void TForm1::SpeedButton3Click() {
    const int code = CurrentShell().LaunchFileManager();
    if (code != 0) throw std::runtime_error(batchtexts::ExecErrorMessage(static_cast<uint32_t>(code)));
}

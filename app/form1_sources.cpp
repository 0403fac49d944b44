// Drop intake and the source list: the drop handler, the size refresh and the grid's click.
#include "app/form1.h"

#include <QFile>
#include <exception>

#include "app/busypainting.h"
#include "jpeg/jpegimage.h"
#include "platform/application.h"
#include "platform/shell.h"
#include "sources/droprouter.h"
#include "sources/jpegname.h"
#include "sources/sourcetexts.h"

void TForm1::RegisterDropTarget() {
    // Files dropped anywhere on the window, over any control, arrive here; a failure that
    // leaves the handler goes to the default error handler like any other handler's.
    new TDropRouter(this,
                    [this](const std::vector<std::string>& paths) { RunHandlerGuarded([&] { WMDropFiles(paths); }); });
}

// Each path arrives whole: a path cut short would name another file. The preview decodes
// nothing until the drop is handled completely, so whatever it reports comes after the drop's
// own messages; the window keeps painting meanwhile and takes no input.
void TForm1::WMDropFiles(const std::vector<std::string>& paths) {
    const TPreviewImage::Hold previewHold(*Image1);
    {
        BusyPainting busy;
        ListDroppedFiles(paths, busy);
    }
    RefreshSizes();
}

void TForm1::ListDroppedFiles(const std::vector<std::string>& paths, BusyPainting& busy) {
    for (const std::string& path : paths) {
        if (!IsJpegName(path)) continue;
        ++GridRows;
        StringGrid1->SetRowCount(GridRows);
        // The new last row is the first one whose path cell is empty.
        const int row = GridRows - 1;
        StringGrid1->SetCell(3, row, QFile::decodeName(QByteArray::fromStdString(path)));
        StringGrid1->SetCellBytes(3, row, path);
        StringGrid1->SetCell(0, row, QString::number(GridRows - 1));
        if (StringGrid1->FixedRows() == 0) StringGrid1->SetFixedRows(1);
        // A failure here is not caught: the row stays, the rest of the drop and the refresh
        // are skipped, and the default error handler shows it.
        Image1->LoadFile(path);
        busy.PaintNowAndThen();
    }
}

// Only the headers are read: a listed file's size is all that is wanted here.
void TForm1::RefreshSizes() {
    BusyPainting busy;
    TJPEGImage jpeg;
    jpeg.SetColorDepth(TJPEGImage::ColorDepth::Color24);
    jpeg.SetGrayscale(false);
    for (int32_t row = 1; row < GridRows; ++row) {
        busy.PaintNowAndThen();
        try {
            jpeg.LoadJpegHeader(ListedPath(row));
        } catch (const std::exception&) {
            CurrentShell().ShowMessage(this, LoadFailedText(StringGrid1->Cell(3, row)));
            return;
        }
        StringGrid1->SetCell(1, row, QString::number(jpeg.Width()));
        StringGrid1->SetCell(2, row, QString::number(jpeg.Height()));
    }
}

// Column 3 keeps the path's bytes beside its display text, which WMDropFiles made from them
// with QFile::decodeName; the bytes are what gets opened. A cell without them gives its text
// back in the file system's encoding, the inverse of how the text was made.
std::string TForm1::ListedPath(int32_t row) const {
    std::string bytes = StringGrid1->CellBytes(3, row);
    if (bytes.empty()) bytes = QFile::encodeName(StringGrid1->Cell(3, row)).toStdString();
    return bytes;
}

void TForm1::StringGrid1Click() {
    if (StringGrid1->RowCount() <= 1) return;
    Image1->LoadFile(ListedPath(StringGrid1->Row()));
}

// The preview reports its failed decode from the event loop, on this thread, once per file.
void TForm1::Image1DecodeFailed(const QString& message) { ShowException(message.toUtf8().toStdString()); }

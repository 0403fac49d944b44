/*
 * Implements the tools the batch tests are built from. The fixture creates the application, then
 * redirects the settings path and the shell to its own, and undoes both redirections afterwards;
 * windows are opened in between. Input goes to widgets as synthetic mouse, key and drop events,
 * while the recording shell answers what would otherwise be modal dialogs. JPEG files are made and
 * decoded by the external programs cjpeg and djpeg, which must be on the search path, and small
 * parsers read back sizes, quantization tables and settings.
 */
#include <gtest/gtest.h>

#include "batch_support.h"

#include <sys/stat.h>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTextStream>
#include <QUrl>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/application.h"

namespace {

// The application object lives from the first test to the last and is gone before static
// destruction begins, where Qt must no longer be torn down.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete app;
        app = nullptr;
    }
    // Owned here; stays null when no test asked for an application, and deleting null is harmless.
    TApplication* app = nullptr;
};

// The initializer runs before main, so the environment is registered before the tests start.
// GoogleTest owns and deletes it; this pointer just gives EnsureApplication access to app.
ApplicationEnvironment* const environment =
    static_cast<ApplicationEnvironment*>(::testing::AddGlobalTestEnvironment(new ApplicationEnvironment));

}  // namespace

void EnsureApplication() {
    if (QApplication::instance()) return;
    // QApplication keeps references to argc and argv, so they must be static and outlive this
    // call.
    static int argc = 1;
    static char name[] = "batch_test";
    static char* argv[] = {name, nullptr};
    environment->app = new TApplication(argc, argv);
}

// The text is stored before onBox runs, so the callback already finds this box in the lists.
void RecordingShell::ShowMessage(QWidget*, const QString& text) {
    messages.push_back(text);
    boxes.push_back(text);
    if (onBox) onBox();
}

void RecordingShell::ShowError(QWidget*, const QString& text) {
    errors.push_back(text);
    boxes.push_back("E:" + text);
    if (onBox) onBox();
}

// An empty queue answers like a cancelled dialog, and the preselected folder is recorded either
// way.
std::optional<QString> RecordingShell::BrowseForFolder(QWidget*, const QString& preselect) {
    preselects.push_back(preselect);
    if (browseAnswers.empty()) return std::nullopt;
    // Both parts are copied out before erase, which destroys the front element. Keeping the flag
    // apart lets a confirmed empty text differ from a cancel.
    const bool confirmed = browseAnswers.front().has_value();
    const QString folder = browseAnswers.front().value_or(QString());
    browseAnswers.erase(browseAnswers.begin());
    if (!confirmed) return std::nullopt;
    return folder;
}

int RecordingShell::LaunchFileManager() {
    ++launches;
    return launchResult;
}

void BatchWindowTest::SetUp() {
    EnsureApplication();
    // A fatal failure in SetUp makes GoogleTest skip the test body, though TearDown still runs.
    ASSERT_TRUE(dir_.isValid());
    SetSettingsPathForTesting(SettingsFile());
    SetShell(&shell);
}

void BatchWindowTest::TearDown() {
    // The shell is a member of this fixture, so its address must be withdrawn before the fixture
    // is destroyed.
    SetShell(nullptr);
    SetSettingsPathForTesting(QString());
}

std::unique_ptr<TForm1> BatchWindowTest::OpenWindow() {
    auto form = std::make_unique<TForm1>();
    form->show();
    form->activateWindow();
    // EXPECT, because ASSERT needs a function returning void; the window is returned even if it
    // did not become active.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return form;
}

void BatchWindowTest::WriteSettings(const std::string& content) {
    // Binary mode keeps the line ends exactly as given, and earlier content is replaced.
    std::ofstream out(SettingsFile().toStdString(), std::ios::binary);
    out << content;
}

void TypeInto(QWidget* field, const QString& text) {
    EraseField(field);
    QTest::keyClicks(field, text);
}

// Works for texts of up to 40 characters, deleting backwards from the end; surplus keystrokes find
// an empty field.
void EraseField(QWidget* field) {
    QTest::keyClick(field, Qt::Key_End);
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(field, Qt::Key_Backspace);
}

void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center()); }

// The centre of a wide radio button can lie beyond its indicator and text, where a click does not
// select it.
void ClickRadio(QWidget* radio) {
    QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(6, radio->height() / 2));
}

// Must stay in the global namespace beside QString, where GoogleTest finds it by
// argument-dependent lookup.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

void DropFiles(QWidget* target, const std::vector<std::string>& paths) {
    // The events just point to this object. It may live on the stack because they are delivered
    // synchronously and queued work is run before the function returns.
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.append(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
    mime.setUrls(urls);
    const QPoint at(3, 3);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QCoreApplication::processEvents();
}

namespace {

// Returns the exit code, or -1 if the program did not start, crashed or ran longer than 30
// seconds. Output is handed over even when the exit code is not 0.
int RunTool(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000)) return -1;
    if (out) *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace

void MakeJpeg(const std::string& path, int width, int height, int quality) {
    const std::string ppm = path + ".ppm";
    {
        // The inner block closes the stream, so all pixels are on disk before cjpeg opens the
        // file.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n";
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Red rises from 0 to 255 across the width: 5 pixels give 0, 63, 127, 191, 255.
                // The divisor falls back to 1 for a single column, avoiding a division by zero.
                out.put(static_cast<char>(x * 255 / (width > 1 ? width - 1 : 1)));
                out.put(static_cast<char>(y * 255 / (height > 1 ? height - 1 : 1)));
                // Blue wraps at 256, adding detail to the smooth ramps: x = 40, y = 0 gives 280,
                // stored as 24.
                out.put(static_cast<char>((x * 7 + y * 13) & 0xff));
            }
        }
    }
    const int code = RunTool("cjpeg", {"-quality", QString::number(quality), "-outfile", QString::fromStdString(path),
                                       QString::fromStdString(ppm)});
    ASSERT_EQ(code, 0) << "cjpeg failed for " << path;
    std::remove(ppm.c_str());
}

std::optional<DecodedSize> DecodedSizeOf(const std::string& path) {
    QByteArray pnm;
    if (RunTool("djpeg", {"-dct", "float", "-pnm", QString::fromStdString(path)}, &pnm) != 0) {
        return std::nullopt;
    }
    std::istringstream in(pnm.toStdString());
    std::string magic;
    DecodedSize size;
    // Just the header is parsed: the format mark, then width and height. Output too short for that
    // counts as a failure.
    if (!(in >> magic >> size.width >> size.height)) return std::nullopt;
    return size;
}

std::string QuantTables(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string tables;
    size_t pos = 2;  // after SOI
    // Each step needs four bytes, the marker and its length. A missing file gives empty data and
    // so an empty result.
    while (pos + 4 <= data.size() && static_cast<unsigned char>(data[pos]) == 0xFF) {
        const unsigned char marker = static_cast<unsigned char>(data[pos + 1]);
        if (marker == 0xDA) break;  // start of scan: no tables after it in our files
        // The length is big-endian and counts its own two bytes but not the marker. For 00 43 it
        // is 67, so 69 bytes are copied and skipped. The unsigned casts keep bytes from 0x80 up
        // from turning negative.
        const size_t length =
            (static_cast<unsigned char>(data[pos + 2]) << 8) | static_cast<unsigned char>(data[pos + 3]);
        if (marker == 0xDB) tables += data.substr(pos, 2 + length);
        pos += 2 + length;
    }
    return tables;
}

std::string CjpegQuantTables(int quality) {
    QTemporaryDir dir;
    const std::string ppm = (dir.path() + "/q.ppm").toStdString();
    const std::string jpg = (dir.path() + "/q.jpg").toStdString();
    {
        std::ofstream out(ppm, std::ios::binary);
        // One flat 8 x 8 block is enough, as the tables depend on the quality and not on the
        // pixels.
        out << "P6\n8 8\n255\n" << std::string(8 * 8 * 3, '\x80');
    }
    RunTool("cjpeg", {"-dct", "float", "-quality", QString::number(quality), "-baseline", "-outfile",
                      QString::fromStdString(jpg), QString::fromStdString(ppm)});
    return QuantTables(jpg);
}

std::optional<std::string> IniValue(const QString& path, const std::string& section, const std::string& key) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::string line;
    bool inSection = false;
    const QString wantSection = QString::fromStdString(section).toLower();
    const QString wantKey = QString::fromStdString(key).toLower();
    while (std::getline(in, line)) {
        // Accepts both line endings: getline removes the LF, this the CR.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            const size_t end = line.find(']');
            // For "[Name]" end is 5, so four characters are taken from position 1.
            inSection = QString::fromStdString(line.substr(1, end - 1)).trimmed().toLower() == wantSection;
            continue;
        }
        const size_t eq = line.find('=');
        if (inSection && eq != std::string::npos &&
            QString::fromStdString(line.substr(0, eq)).trimmed().toLower() == wantKey) {
            // Returns the first match as raw text: quotes and spaces stay, and "a=b=c" yields
            // "b=c" because the split is at the first equals sign.
            return line.substr(eq + 1);
        }
    }
    return std::nullopt;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    // True for folders as well as files; a link counts if its target exists.
    return ::stat(path.c_str(), &info) == 0;
}

/*
 * Gives tests one application object, fixture files on disk, reference pixels and simulated file
 * drops. A global gtest environment creates the application through EnsureApp, which returns early
 * once one exists, so it can also be called directly. JPEG fixtures and reference pixels come from
 * running the cjpeg and djpeg command-line tools. File paths travel as raw bytes and become
 * QString only where Qt needs one. A tool that exits with an error is recorded as a failed
 * expectation, and the helper still returns.
 */
#include "sources_support.h"

#include <gtest/gtest.h>
#include <QDropEvent>
#include <QFile>
#include <QProcess>
#include <QUrl>
#include <cstdio>
#include <memory>

#include "platform/application.h"

namespace {

// One application object per test executable, made before the first test and destroyed
// after the last.
class ApplicationEnvironment : public testing::Environment {
public:
    void SetUp() override { EnsureApp(); }
    // Left to the static pointer, the application would be destroyed only after main returns.
    void TearDown() override { app.reset(); }

    static inline std::unique_ptr<TApplication> app;
};

// Registered during static initialisation, before main can start the tests; gtest takes ownership,
// so nothing here deletes the environment.
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    // The platform plugin is chosen while the application is constructed, so the variable must be
    // set before that; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt refers to argc and argv for as long as the application lives, so they are static rather
    // than locals.
    static int argc = 1;
    static char name[] = "kavrino_sources_test";
    static char* argv[] = {name, nullptr};
    ApplicationEnvironment::app = std::make_unique<TApplication>(argc, argv);
}

namespace {

std::string PathIn(const QString& dir, const std::string& name) {
    return QFile::encodeName(dir).toStdString() + "/" + name;
}

// Waits without a time limit. QProcess buffers the output meanwhile, so a large picture cannot
// fill the pipe and stall the tool.
QByteArray RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(-1);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

}  // namespace

// Names are bytes here: QFile would pass a name that is not UTF-8 through QString.
std::string MakeFile(const QString& dir, const std::string& name, const std::string& bytes) {
    const std::string path = PathIn(dir, name);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr) << path;
    // EXPECT_NE does not end the function, so a null file has to be caught before fwrite.
    if (!file) return path;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return path;
}

std::string MakeJpeg(const QString& dir, const std::string& name, int w, int h) {
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Truncating division spreads the columns over 0..255: with w = 3 they get 0, 127 and
            // 255. A single column or row gets 0, as w - 1 or h - 1 would be a zero divisor.
            ppm.push_back(static_cast<char>(w > 1 ? x * 255 / (w - 1) : 0));
            ppm.push_back(static_cast<char>(h > 1 ? y * 255 / (h - 1) : 0));
            ppm.push_back(static_cast<char>(64));
        }
    }
    // cjpeg writes under a plain name; the file then takes its real name, byte for byte.
    const std::string ppmPath = MakeFile(dir, "fixture.ppm", ppm);
    // The working names are the same in every call, so two calls must not run in one directory at
    // once.
    const std::string madePath = PathIn(dir, "fixture.out");
    RunTool("cjpeg", {"-dct", "float", "-quality", "90", "-baseline", "-outfile",
                      QFile::decodeName(QByteArray::fromStdString(madePath)),
                      QFile::decodeName(QByteArray::fromStdString(ppmPath))});
    std::remove(ppmPath.c_str());
    const std::string jpegPath = PathIn(dir, name);
    // Source and target share a directory, so this stays within one file system; on POSIX it
    // replaces an older fixture of that name.
    EXPECT_EQ(std::rename(madePath.c_str(), jpegPath.c_str()), 0) << jpegPath;
    return jpegPath;
}

// Reads three samples a pixel, so the JPEG must be a colour one. Empty output parses as 0 × 0 and
// gives an empty vector.
std::vector<uint32_t> DjpegPixels(const std::string& jpegPath, int* w, int* h, int scaleDenominator) {
    const QByteArray ppm = RunTool("djpeg", {"-dct", "float", "-scale", QStringLiteral("1/%1").arg(scaleDenominator),
                                             "-pnm", QFile::decodeName(QByteArray::fromStdString(jpegPath))});
    // "P6\n<w> <h>\n255\n" then the samples.
    int fields = 0, pos = 2, values[3] = {0, 0, 0};
    while (fields < 3) {
        while (pos < ppm.size() && QChar(ppm[pos]).isSpace())
            ++pos;
        int v = 0;
        while (pos < ppm.size() && QChar(ppm[pos]).isDigit())
            v = v * 10 + (ppm[pos++] - '0');
        values[fields++] = v;
    }
    // Exactly one blank ends the header; skipping more could eat samples that look like blanks.
    // For "P6\n34 30\n255\n" pos goes from 12 to 13, the first sample.
    ++pos;
    *w = values[0];
    *h = values[1];
    std::vector<uint32_t> words;
    words.reserve(static_cast<size_t>(*w) * static_cast<size_t>(*h));
    for (int i = 0; i < *w * *h; ++i, pos += 3) {
        // Through uint8_t, because a negative char would sign-extend and spill into the other
        // channels.
        const auto r = static_cast<uint8_t>(ppm[pos]), g = static_cast<uint8_t>(ppm[pos + 1]),
                   b = static_cast<uint8_t>(ppm[pos + 2]);
        words.push_back(0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b);
    }
    return words;
}

std::unique_ptr<QMimeData> FilesMime(const std::vector<std::string>& paths) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    QString text;
    for (const std::string& path : paths) {
        // Encoding the raw bytes keeps names that are not UTF-8: byte E9 travels as %E9. The
        // slashes stay as separators.
        const QByteArray encoded = "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
        urls.append(QUrl::fromEncoded(encoded));
        text += QString::fromLatin1(encoded) + QLatin1Char('\n');
    }
    mime->setUrls(urls);
    mime->setText(text);
    return mime;
}

bool DropFiles(QWidget* target, const std::vector<std::string>& paths) {
    const auto mime = FilesMime(paths);
    const QPoint at(3, 3);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // Runs what the drop handler queued, while the mime data is still alive.
    QCoreApplication::processEvents();
    return enter.isAccepted() && drop.isAccepted();
}

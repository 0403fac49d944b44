// The Create command with one photo in flight and with several: the same files, the same boxes
// in the same order, the same stored counter and the same list and status line afterwards.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/dragdrop.h"
#include "tests/support/jpegoracle.h"
#include "tests/support/mainwindowtest.h"
#include "tests/support/settingsfixture.h"
#include "tests/support/widgetinput.h"

namespace {

// What a user or a script can see after a run.
struct Observed {
    std::vector<QString> boxes;
    std::map<QString, QByteArray> files;
    std::optional<std::string> storedCounter;
    int gridRows = 0;
    QString status;
    bool operator==(const Observed&) const = default;
};

void PrintTo(const Observed& o, std::ostream* out) {
    *out << "boxes:";
    for (const QString& b : o.boxes)
        *out << " [" << b.toStdString() << "]";
    *out << " files:";
    for (const auto& [name, bytes] : o.files)
        *out << " " << name.toStdString() << "(" << bytes.size() << ")";
    *out << " counter " << o.storedCounter.value_or("none") << " rows " << o.gridRows;
}

class ParallelRunTest : public MainWindowTest {
protected:
    // Sets up a run in its own folder (`prepare` makes the sources there and returns them in
    // list order), runs it through the window with `workers` photos at once and records
    // everything observable, paths shown relative to the folder.
    Observed RunWith(int workers, const std::function<std::vector<std::string>(const std::string&)>& prepare,
                     const std::function<void(TForm1&)>& options = {}) {
        const QString folder = Dir() + "/w" + QString::number(workers);
        EXPECT_TRUE(QDir().mkpath(folder + "/out"));
        QFile::remove(SettingsFile());
        shell.boxes.clear();
        options_.batchWorkers = workers;

        auto form = OpenWindow();
        TypeInto(form->Edit5, folder + "/out/");
        TypeInto(form->Edit3, "img");
        Click(form->CheckBox1);  // automatic numbering from the stored counter (none: 1)
        if (options) options(*form);
        const std::vector<std::string> sources = prepare(folder.toStdString());
        DropFiles(form->StringGrid1, sources);
        EXPECT_EQ(form->GridRows, static_cast<int>(sources.size()) + 1);
        for (const std::string& path : sources) {
            // A file that the test means to be missing is removed only after the drop lists it.
            if (path.ends_with("gone.jpg")) std::remove(path.c_str());
        }
        Click(form->SpeedButton1);

        Observed o;
        for (QString box : shell.boxes)
            o.boxes.push_back(box.replace(folder, "W"));
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            o.files[path.mid(folder.size())] = file.readAll();
        }
        o.storedCounter = IniValue(SettingsFile(), "IntData", "NawNo");
        o.gridRows = form->GridRows;
        o.status = form->Label8->Caption();
        return o;
    }
};

std::string Jpeg(const std::string& path, int w, int h, int quality = 90) {
    return MakeJpeg(path, w, h, "-quality " + std::to_string(quality));
}

TEST_F(ParallelRunTest, SeveralPhotosAtOnceLookLikeOneAfterAnother) {
    using Prepare = std::function<std::vector<std::string>(const std::string&)>;
    const struct {
        const char* name;
        Prepare prepare;
        std::function<void(TForm1&)> options;
        int expectedBoxes;  // a check that the case does what it says
    } cases[] = {
        {"an unreadable photo in the middle",
         [](const std::string& f) {
             return std::vector<std::string>{Jpeg(f + "/a.jpg", 320, 240), Jpeg(f + "/gone.jpg", 20, 20),
                                             Jpeg(f + "/c.jpg", 48, 64), Jpeg(f + "/d.jpg", 200, 150)};
         },
         {},
         2},
        {"a decode error in the middle",
         [](const std::string& f) {
             std::ofstream(f + "/empty.jpg", std::ios::binary).close();
             return std::vector<std::string>{Jpeg(f + "/a.jpg", 320, 240), Jpeg(f + "/b.jpg", 48, 64), f + "/empty.jpg",
                                             Jpeg(f + "/d.jpg", 200, 150), Jpeg(f + "/e.jpg", 30, 30)};
         },
         {},
         1},
        {"an unwritable output",
         [](const std::string& f) {
             QDir().mkpath(QString::fromStdString(f + "/out/img2.jpg"));  // a folder in its place
             const std::string a = Jpeg(f + "/a.jpg", 320, 240);
             return std::vector<std::string>{a, a, a};
         },
         {},
         2},
        {"an output that is a later photo's source",
         [](const std::string& f) {
             // b.jpg, img1.jpg and img2.jpg with prefix img from 1 into their own folder: the
             // first two outputs would replace the next photos and fail, the third is written.
             return std::vector<std::string>{Jpeg(f + "/b.jpg", 320, 240), Jpeg(f + "/out/img1.jpg", 64, 48, 50),
                                             Jpeg(f + "/out/img2.jpg", 48, 64, 50)};
         },
         {},
         3},
        {"the same photo listed twice",
         [](const std::string& f) {
             const std::string a = Jpeg(f + "/a.jpg", 250, 200);
             return std::vector<std::string>{a, a, Jpeg(f + "/b.jpg", 40, 40), a};
         },
         {},
         1},
        {"a 1-pixel target",
         [](const std::string& f) {
             return std::vector<std::string>{Jpeg(f + "/a.jpg", 320, 240), Jpeg(f + "/b.jpg", 1, 1)};
         },
         [](TForm1& form) {
             TypeInto(form.SpinEdit2, "1");
             TypeInto(form.SpinEdit3, "1");
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Observed one = RunWith(1, c.prepare, c.options);
        EXPECT_EQ(static_cast<int>(one.boxes.size()), c.expectedBoxes);
        const Observed several = RunWith(4, c.prepare, c.options);
        EXPECT_EQ(several, one);
        QDir(Dir() + "/w1").removeRecursively();
        QDir(Dir() + "/w4").removeRecursively();
    }
}

// A decoding failure ends the run at its row with several photos in flight: the photos after
// it were being converted, but none of their outputs exists afterwards. The run's eight
// numbers, reserved in the stored counter before its first file, stay used.
TEST_F(ParallelRunTest, DecodeErrorLeavesNoLaterOutput) {
    const Observed o = RunWith(4, [](const std::string& f) {
        std::ofstream(f + "/empty.jpg", std::ios::binary).close();
        std::vector<std::string> sources = {Jpeg(f + "/a.jpg", 64, 48), f + "/empty.jpg"};
        for (int k = 0; k < 6; ++k)
            sources.push_back(Jpeg(f + "/s" + std::to_string(k) + ".jpg", 30 + k, 20 + k));
        return sources;
    });
    ASSERT_EQ(o.boxes.size(), 1u);
    EXPECT_TRUE(o.boxes[0].startsWith("E:")) << o.boxes[0].toStdString();
    std::vector<QString> outputs;
    for (const auto& [name, bytes] : o.files) {
        if (name.startsWith("/out/")) outputs.push_back(name);
    }
    EXPECT_EQ(outputs, std::vector<QString>{"/out/img1.jpg"});
    EXPECT_EQ(o.gridRows, 9);
    EXPECT_EQ(o.storedCounter, "9");
}

}  // namespace

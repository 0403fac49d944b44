#include "platform/shell.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "platform/application.h"
#include "platform/filemanager.h"

namespace {

class RealShell : public Shell {
public:
    void ShowMessage(QWidget* owner, const QString& text) override { Box(owner, text, QMessageBox::NoIcon); }

    void ShowError(QWidget* owner, const QString& text) override { Box(owner, text, QMessageBox::Critical); }

    std::optional<QString> BrowseForFolder(QWidget* owner, const QString& preselect) override {
        // Given no folder, Qt's dialog opens wherever it likes: a folder remembered from an
        // earlier browse, cancelled ones included, or the working directory. Nothing
        // pre-selected, or a pre-selected folder that is gone, opens at the home folder.
        const QString start = !preselect.isEmpty() && QFileInfo(preselect).isDir() ? preselect : QDir::homePath();
        QString folder = QFileDialog::getExistingDirectory(owner, QString(), start, QFileDialog::ShowDirsOnly);
        if (folder.isEmpty()) return std::nullopt;
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        return folder;
    }

    int LaunchFileManager() override { return StartFileManager(); }

private:
    static void Box(QWidget* owner, const QString& text, QMessageBox::Icon icon) {
        QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::Ok, owner);
        box.exec();
    }
};

RealShell& Real() {
    static RealShell shell;
    return shell;
}

Shell* installed = nullptr;

}  // namespace

Shell& CurrentShell() { return installed ? *installed : Real(); }

void SetShell(Shell* shell) { installed = shell; }

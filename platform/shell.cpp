#include "platform/shell.h"

#include <QFileDialog>
#include <QMessageBox>

#include "platform/application.h"
#include "platform/filemanager.h"

namespace {

class RealShell : public Shell {
public:
    void ShowMessage(QWidget* owner, const QString& text) override { Box(owner, text, QMessageBox::NoIcon); }

    void ShowError(QWidget* owner, const QString& text) override { Box(owner, text, QMessageBox::Critical); }

    std::optional<QString> BrowseForFolder(QWidget* owner, const QString& preselect) override {
        QString folder = QFileDialog::getExistingDirectory(owner, QString(), preselect, QFileDialog::ShowDirsOnly);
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

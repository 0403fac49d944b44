#include "platform/application.h"

#include <QFileInfo>
#include <exception>

#include "platform/shell.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // The last net for code that runs outside RunHandlerGuarded; Qt's exception-free frames must not
    // be unwound, so the handlers themselves are all guarded.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(e.what());
        return false;
    }
}

void RunHandlerGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowException(e.what());
    }
}

void ShowException(std::string_view message) {
    const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    CurrentShell().ShowError(QApplication::activeWindow(), ErrorBoxText(text));
}

QString ErrorBoxText(const QString& message) {
    // Every non-ASCII character sorts after ".", as every double-byte character did.
    if (!message.isEmpty() && message.back().unicode() > u'.') return message + QLatin1Char('.');
    return message;
}

QString ApplicationTitleFor(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).fileName();
    const QString stem = name.section(QLatin1Char('.'), 0, 0);
    if (stem.isEmpty()) return stem;
    return stem.left(1) + stem.mid(1).toLower();
}

QString ApplicationTitle() { return ApplicationTitleFor(QCoreApplication::applicationFilePath()); }

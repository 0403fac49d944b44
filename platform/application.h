#pragma once
// The application object with the default error handler: an exception that leaves an event
// handler is shown in the error box and the message loop goes on.

#include <QApplication>
#include <QString>
#include <functional>
#include <string_view>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs `handler`; an exception it throws is shown through the default error handler's box.
// Every handler binding goes through this, because Qt's own frames must never be unwound.
void RunHandlerGuarded(const std::function<void()>& handler);

// Shows an exception's message (UTF-8) the way the default error handler does.
void ShowException(std::string_view message);

// The error box's text: the message, with "." appended when its last character sorts after ".".
QString ErrorBoxText(const QString& message);

// The executable's file name up to its first ".", first character as written, rest lower case.
QString ApplicationTitleFor(const QString& executablePath);
// The title of the running executable.
QString ApplicationTitle();

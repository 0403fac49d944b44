#pragma once
// Where the settings file lives. Beside the executable when its folder can be written (a build
// tree, an install into the user's own prefix); otherwise, and always for an executable under
// /usr/ but not /usr/local/ (a packaged one, which root could write beside), kavrino.ini in the
// user's configuration folder, so that an install for all users keeps settings per user.
// Plain code without a window, so that tests decide both places directly.

#include <QByteArray>
#include <QString>

struct SettingsLocation {
    QString path;
    // True in the user's configuration folder: the folder (and any missing parent) is made on
    // the first write, never by a read.
    bool makeFolderOnWrite = false;
};

// The decision on its own. `executableFolderWritable` is what the probe found for the
// executable's folder; it is ignored under /usr/ outside /usr/local/. `xdgConfigHome` and
// `home` are the environment's values (empty when unset). A relative XDG_CONFIG_HOME is
// ignored, as the XDG rule says. Without any usable home folder the file stays beside the
// executable, where a write then reports that path.
SettingsLocation ChooseSettingsLocation(const QString& executablePath, bool executableFolderWritable,
                                        const QByteArray& xdgConfigHome, const QByteArray& home);

// The location for this process, from its executable, the real writability of that folder for
// the effective user, XDG_CONFIG_HOME and HOME (the password entry when HOME is unset).
SettingsLocation SettingsLocationOfProcess(const QString& executablePath);

// Whether the effective user may create files in `folder` (write and search permission, and a
// file system mounted for writing). Takes bytes so that it runs in a child after fork.
bool FolderWritable(const char* folder);

// Makes `folder` and any missing parent with mode 0700, as the XDG rule asks for a
// configuration folder. True when the folder exists afterwards.
bool MakeConfigFolder(const QString& folder);

// The extension rule: text from the last "." after the last "/" and ":" is replaced by ".ini";
// a name without one gets ".ini" appended.
QString SettingsPathFor(const QString& executablePath);

#pragma once
// Where the settings file lives. Beside the executable when its folder is the user's own: the
// user running the program owns it and may write it, and no one else may (a build tree, an
// install into the user's own prefix). Otherwise, and always for an executable under /usr/ but
// not /usr/local/ (a packaged one, which root could write beside), kavrino.ini in the user's
// configuration folder, so that an install for all users keeps settings per user, and a folder
// that others may write (or that belongs to another user, which root may write all the same)
// never holds a settings file that someone else could replace or point elsewhere.
// Plain code without a window, so that tests decide both places directly.

#include <sys/types.h>
#include <QByteArray>
#include <QString>
#include <optional>

struct SettingsLocation {
    QString path;
    // True in the user's configuration folder: the folder (and any missing parent) is made on
    // the first write, never by a read.
    bool makeFolderOnWrite = false;
};

// What start-up finds out about the executable's folder, for the decision below.
struct FolderFacts {
    bool writable = false;  // the effective user may create files in it (FolderWritable)
    uid_t owner = 0;        // its owner, as stat gives it
    mode_t mode = 0;        // its mode, as stat gives it
    uid_t user = 0;         // the effective user running the program
};

// Whether the executable's folder may hold the settings file: the running user owns it, may
// write to it, and neither its group nor others may (a sticky world-writable folder such as
// /tmp included: its other users may still plant names in it).
bool FolderKeepsSettings(const FolderFacts& folder);

// The facts of `folder` for the effective user, or nothing when it cannot be looked at.
std::optional<FolderFacts> FolderFactsOf(const char* folder);

// The decision on its own. `executableFolderUsable` is what FolderKeepsSettings found for the
// executable's folder; it is ignored under /usr/ outside /usr/local/. `xdgConfigHome` and
// `home` are the environment's values (empty when unset). A relative XDG_CONFIG_HOME is
// ignored, as the XDG rule says. Without any usable home folder the file stays beside the
// executable, where a write then reports that path.
SettingsLocation ChooseSettingsLocation(const QString& executablePath, bool executableFolderUsable,
                                        const QByteArray& xdgConfigHome, const QByteArray& home);

// The location for this process, from its executable, the facts of that folder for the
// effective user, XDG_CONFIG_HOME and HOME (the password entry when HOME is unset).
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

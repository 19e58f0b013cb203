#pragma once

#include <QString>

class Prompter;

// The folder that stands for drive A:. QUORVANE_DRIVE_A names it when set;
// otherwise the folder the user chose, kept in the program's settings file;
// otherwise a medium mounted at the floppy's mount point. When none of these
// names a usable folder, the user is asked to choose one.
class DiskFolder
{
public:
    enum Use { ForReading, ForWriting };

    struct Problem {
        QString what;   // empty when the folder can be used
        QString reason; // the system's reason
    };

    // An empty folder means the application folder, looked up at each use.
    explicit DiskFolder(Prompter *prompter, const QString &appFolder = QString());

    // The folder for one Pack and Go or Unpack. A chosen folder that cannot be
    // used is reported and asked for again. Empty when the user cancelled.
    QString resolve(Use use);
    // "Disk folder...": choose again. False when cancelled.
    bool change();

    // The choice kept in the settings file, empty when none.
    QString saved() const;
    // The folder the commands would use without asking: QUORVANE_DRIVE_A,
    // else the saved choice, else the floppy's mount point.
    static QString configured(const QString &appFolder);
    QString settingsPath() const;
    // Where the folder dialog opens: the removable-media folder of the user
    // (/media/USER, /run/media/USER), else the home folder.
    static QString startFolder();
    // Why `folder` cannot stand for drive A:.
    static Problem check(const QString &folder, Use use);

    static QString title();

private:
    QString ask(Use use, const QString &start);
    void keep(const QString &folder);

    Prompter *m_prompter;
    QString m_appFolder;
    // The choice of this run, for when the settings file could not keep it.
    QString m_chosen;
};

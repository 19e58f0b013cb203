/*
 * Works out which folder stands for drive A: and asks the user for one when needed.
 * QUORVANE_DRIVE_A wins without any check. Otherwise the choice of this run or the one in the
 * settings file goes through check, and a folder that fails is reported before ask opens the
 * dialog. ask loops until a usable folder is picked or the user cancels. A picked folder goes
 * through keep, which holds it in memory and writes it to the settings file.
 */
#include "diskfolder.h"

#include "appfolder.h"
#include "appsettings.h"
#include "packandgo.h"
#include "prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Uses the account name of the effective user, or the USER variable when there is no such entry or
// the platform is not Unix; startFolder builds the removable-media paths from it.
QString userName()
{
#ifdef Q_OS_UNIX
    if (const passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QFile::decodeName(pw->pw_name);
#endif
    return qEnvironmentVariable("USER");
}

} // namespace

DiskFolder::DiskFolder(Prompter *prompter, const QString &appFolder)
    : m_prompter(prompter)
    , m_appFolder(appFolder)
{
}

QString DiskFolder::title()
{
    return QStringLiteral("Choose the folder that stands for drive A:");
}

QString DiskFolder::settingsPath() const
{
    // An empty application folder is looked up again on every call, so the settings path follows
    // AppFolder::path instead of a value fixed at construction.
    const QString folder = m_appFolder.isEmpty() ? AppFolder::path() : m_appFolder;
    return folder + QLatin1Char('/') + AppSettings::FileName;
}

QString DiskFolder::saved() const
{
    // The choice made in this run comes first, so a folder that keep could not write to the
    // settings file is still used until the program ends.
    if (!m_chosen.isEmpty())
        return m_chosen;
    AppSettings settings(settingsPath());
    if (!settings.load())
        return QString();
    return settings.value(SettingsKey::DiskFolder);
}

QString DiskFolder::configured(const QString &appFolder)
{
    const QString named = qEnvironmentVariable("QUORVANE_DRIVE_A");
    if (!named.isEmpty())
        return QDir::cleanPath(named);
    // Being static, this cannot see a choice held only in memory; it reads the settings file
    // itself, and an unreadable file or an empty entry falls through to the floppy's default
    // drive.
    AppSettings settings((appFolder.isEmpty() ? AppFolder::path() : appFolder) + QLatin1Char('/')
                         + AppSettings::FileName);
    if (settings.load()) {
        const QString chosen = settings.value(SettingsKey::DiskFolder);
        if (!chosen.isEmpty())
            return chosen;
    }
    return PackAndGo::defaultDrive();
}

QString DiskFolder::startFolder()
{
    const QString user = userName();
    if (!user.isEmpty()) {
        // /media/USER is tried before /run/media/USER and the first one that is a folder wins;
        // with user name u and only /run/media/u present, the dialog opens there.
        for (const QString &media : {QStringLiteral("/media/"), QStringLiteral("/run/media/")}) {
            const QString folder = media + user;
            if (QFileInfo(folder).isDir())
                return folder;
        }
    }
    return QDir::homePath();
}

DiskFolder::Problem DiskFolder::check(const QString &folder, Use use)
{
    // The tests run in order and stop at the first failure, so only one problem is given:
    // existence, then kind, then listing, then write access, which is tested only for ForWriting.
    Problem problem;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0) {
        // Only ENOENT is reported as a folder that no longer exists; any other stat failure, such
        // as a denied parent folder, is reported as unreachable, with the system's text as the
        // reason.
        problem.reason = qt_error_string(errno);
        problem.what = errno == ENOENT ? QStringLiteral("The folder %1 chosen for drive A: no longer exists.")
                                       : QStringLiteral("The folder %1 chosen for drive A: cannot be reached.");
    } else if (!S_ISDIR(st.st_mode)) {
        problem.what = QStringLiteral("%1, chosen for drive A:, is not a folder.");
        problem.reason = QStringLiteral("Drive A: must be a folder.");
    } else if (DIR *dir = ::opendir(path.constData()); !dir) {
        problem.reason = qt_error_string(errno);
        problem.what = QStringLiteral("The folder %1 chosen for drive A: cannot be read.");
    } else {
        ::closedir(dir);
        if (use == ForWriting && ::access(path.constData(), W_OK) != 0) {
            problem.reason = qt_error_string(errno);
            problem.what = QStringLiteral("The folder %1 chosen for drive A: cannot be written to.");
        }
    }
#else
    const QFileInfo info(folder);
    if (!info.exists())
        problem.what = QStringLiteral("The folder %1 chosen for drive A: no longer exists.");
    else if (!info.isDir())
        problem.what = QStringLiteral("%1, chosen for drive A:, is not a folder.");
    else if (!info.isReadable())
        problem.what = QStringLiteral("The folder %1 chosen for drive A: cannot be read.");
    else if (use == ForWriting && !info.isWritable())
        problem.what = QStringLiteral("The folder %1 chosen for drive A: cannot be written to.");
#endif
    if (!problem.what.isEmpty())
        problem.what = problem.what.arg(QDir::toNativeSeparators(folder));
    return problem;
}

QString DiskFolder::resolve(Use use)
{
    const QString named = qEnvironmentVariable("QUORVANE_DRIVE_A");
    if (!named.isEmpty()) {
        // Named outside the program: a folder that is missing is a drive
        // without a disk, which the disk wait loop reports.
        return QDir::cleanPath(named);
    }
    QString start = startFolder();
    const QString chosen = saved();
    if (!chosen.isEmpty()) {
        const Problem problem = check(chosen, use);
        if (problem.what.isEmpty())
            return chosen;
        m_prompter->error(problem.what + QStringLiteral(" Please choose the folder again."), problem.reason);
        // When the saved folder still exists but fails the check, for instance it is read-only and
        // ForWriting was asked, the dialog opens on it instead of on the media folder.
        if (QFileInfo(chosen).isDir())
            start = chosen;
    } else if (const QString floppy = PackAndGo::defaultDrive(); PackAndGo::isMountPoint(floppy)) {
        return floppy;
    }
    return ask(use, start);
}

bool DiskFolder::change()
{
    const QString current = saved();
    // The folder is checked only ForReading here, so a read-only folder can be chosen; resolve
    // checks it again for writing when a command needs that.
    const QString folder = ask(ForReading, QFileInfo(current).isDir() ? current : startFolder());
    if (folder.isEmpty())
        return false;
    const QString named = qEnvironmentVariable("QUORVANE_DRIVE_A");
    if (!named.isEmpty())
        m_prompter->message(QStringLiteral("The folder is kept. While QUORVANE_DRIVE_A is set, drive A: is %1.")
                                .arg(QDir::toNativeSeparators(QDir::cleanPath(named))),
                            QStringLiteral("Disk folder"), Prompter::OkOnly);
    return true;
}

QString DiskFolder::ask(Use use, const QString &start)
{
    // Every rejected folder is reported and the dialog opens again at the same start; only an
    // empty answer, a cancel, ends the loop without a folder.
    for (;;) {
        const QString answer = m_prompter->chooseFolder(title(), start);
        if (answer.isEmpty())
            return QString();
        const QString folder = QDir::cleanPath(QFileInfo(answer).absoluteFilePath());
        const Problem problem = check(folder, use);
        if (problem.what.isEmpty()) {
            keep(folder);
            return folder;
        }
        m_prompter->error(problem.what + QStringLiteral(" Please choose the folder again."), problem.reason);
    }
}

void DiskFolder::keep(const QString &folder)
{
    // This is set before the settings file is written, so the choice holds for this run even if
    // the write fails.
    m_chosen = folder;
    AppSettings settings(settingsPath());
    QString error;
    if (!settings.setValue(SettingsKey::DiskFolder, folder, &error))
        m_prompter->reportError(
            QStringLiteral("Could not keep the folder for drive A: in the settings file %1; it is used until "
                               "the program ends.")
                .arg(QDir::toNativeSeparators(settings.path())),
            error);
}

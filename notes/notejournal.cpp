/*
 * Keeps a small key=value journal in the application folder so that a Delete, Pack and Go or
 * Unpack that was cut short can be finished or undone at a later start. write records an
 * operation's fields, and recover reads them back, sends them to recoverDelete or recoverTransfer,
 * and removes the journal only when no problem came up. A journal that cannot be acted on stays:
 * pendingDescription explains it, and abandon or moveAside rename it out of the way. Pack and Go
 * also writes a marker on the disk that carries the journal's id, so recovery touches only the
 * disk that was written.
 */
#include "notejournal.h"

#include "diskfolder.h"
#include "notestore.h"
#include "notetransfer.h"
#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace NoteJournal {

namespace {

const QString FileName = QStringLiteral("notes.journal");
const QString MarkerName = QStringLiteral("notes.marker");

// The same folder once links are resolved; a folder that is not there is
// never the same as anything.
bool sameFolder(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// A name beside `file` that is not taken: file + suffix, then with a number.
QString freeName(const QString &file, const QString &suffix)
{
    // With suffix .abandoned this tries notes.journal.abandoned, then notes.journal.abandoned2, 3
    // and so on, so an earlier journal set aside is never overwritten.
    QString name = file + suffix;
    for (int n = 2; entryExists(name); ++n)
        name = file + suffix + QString::number(n);
    return name;
}

bool renameAside(const QString &file, const QString &suffix, QString *keptAs, QString *error)
{
    const QString target = freeName(file, suffix);
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()) != 0) {
        *error = qt_error_string(errno);
        return false;
    }
    *keptAs = target;
    return true;
}

bool readFields(const QString &file, Fields *fields, QString *error)
{
    QByteArray data;
    // The read is given a limit of 1024 * 1024 bytes.
    if (!TextFile::readBytes(file, &data, error, 1024 * 1024))
        return false;
    const QStringList lines = TextFile::splitLines(QString::fromUtf8(data));
    for (const QString &line : lines) {
        // Lines without '=' or with an empty key (eq of 0) are skipped, and the value is
        // everything after the first '=', so it may hold further '=' signs.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            fields->insert(line.left(eq), line.mid(eq + 1));
    }
    return true;
}

struct Number {
    bool ok = false;
    int value = 0;
};

Number number(const Fields &fields, const QString &key)
{
    Number n;
    // A field that is absent or not a whole number fails toInt, and a value outside 0 to
    // MaxLastNote is refused as well.
    n.value = fields.value(key).toInt(&n.ok);
    n.ok = n.ok && n.value >= 0 && n.value <= NoteStore::MaxLastNote;
    return n;
}

Recovery recoverDelete(const QString &appFolder, const Fields &fields)
{
    Recovery result;
    const Number c = number(fields, QStringLiteral("note"));
    const Number last = number(fields, QStringLiteral("last"));
    bool rangesOk = false;
    const QList<int> missing = parseRanges(fields.value(QStringLiteral("missing")), &rangesOk);
    // The note must not be past last; a journal for note 5 of 4 cannot describe a Delete, so it is
    // marked damaged.
    if (!c.ok || !last.ok || !rangesOk || c.value > last.value) {
        result.problems << NoteProblem{QStringLiteral("The journal %1 cannot be read.").arg(path(appFolder)),
                                       QStringLiteral("Its lines do not describe a Delete.")};
        result.damaged = true;
        return result;
    }
    NoteStore store(appFolder);
    const TextFile::ReadResult index = TextFile::readLines(store.indexPath());
    // The index's last note tells how far the Delete got: last - 1 means the new index was
    // written, last itself means the old index stands and renumbering may be half done, and any
    // other value cannot be explained.
    if (index.ok && NoteStore::parseIndex(index.lines).lastNote == last.value - 1) {
        // The new index was written: only the deleted note's file is left,
        // kept when it could not be read.
        const QString aside = store.notePath(c.value) + NoteStore::DeletedSuffix;
        // keep=1 asks for the set-aside file to be renamed to keptName, which is tried only while
        // that file is still there; otherwise the file is removed.
        if (fields.value(QStringLiteral("keep")) == QLatin1String("1")) {
            if (entryExists(aside))
                ::rename(QFile::encodeName(aside).constData(),
                         QFile::encodeName(store.keptName(c.value)).constData());
        } else {
            QFile::remove(aside);
        }
        result.notice = QStringLiteral("A Delete that was interrupted has been completed.");
        return result;
    }
    // Only a problem is recorded here and damaged stays false, since the journal itself was read.
    if (!index.ok || NoteStore::parseIndex(index.lines).lastNote != last.value) {
        result.problems << NoteProblem{QStringLiteral("An interrupted Delete could not be put right: the note index "
                                                      "%1 does not match the journal %2.")
                                           .arg(store.indexPath(), path(appFolder)),
                                       index.ok ? QString() : index.error};
        return result;
    }
    bool explained = false;
    // The progress found here is handed unchanged to undoRenumbering, and the notice is given only
    // when the undo reports no problems.
    const int progress = store.renumberingProgress(c.value, last.value, missing, &explained);
    if (!explained) {
        result.problems << NoteProblem{QStringLiteral("An interrupted Delete could not be put right: the note files "
                                                      "do not match the journal %1.")
                                           .arg(path(appFolder)),
                                       QStringLiteral("The files were left as they are.")};
        return result;
    }
    result.problems << store.undoRenumbering(c.value, last.value, missing, progress);
    if (result.problems.isEmpty())
        result.notice = QStringLiteral("A Delete that was interrupted has been undone: every note is back under "
                                       "its own name.");
    return result;
}

Recovery recoverTransfer(const QString &appFolder, const Fields &fields)
{
    Recovery result;
    const QString operation = fields.value(QStringLiteral("operation"));
    const QString phaseText = fields.value(QStringLiteral("phase"));
    const QString folder = fields.value(QStringLiteral("folder"));
    const Number last = number(fields, QStringLiteral("last"));
    bool rangesOk = false;
    const QList<int> fresh = parseRanges(fields.value(QStringLiteral("fresh")), &rangesOk);
    // Copy is chosen only for the literal text copy; any other unknown phase clears rangesOk, so
    // the journal is marked damaged below.
    NoteTransfer::Phase phase = NoteTransfer::Phase::Copy;
    if (phaseText == QLatin1String("swap"))
        phase = NoteTransfer::Phase::Swap;
    else if (phaseText == QLatin1String("undo"))
        phase = NoteTransfer::Phase::Undo;
    else if (phaseText != QLatin1String("copy"))
        rangesOk = false;
    if (!last.ok || !rangesOk || folder.isEmpty()) {
        result.problems << NoteProblem{QStringLiteral("The journal %1 cannot be read.").arg(path(appFolder)),
                                       QStringLiteral("Its lines do not describe a copy of the notes.")};
        result.damaged = true;
        return result;
    }
    const bool pack = operation == QLatin1String("pack");
    const QString what = pack ? QStringLiteral("Pack and Go") : QStringLiteral("Unpack");
    const QString kept = QStringLiteral("Nothing was changed and the journal %1 is kept; Delete, Pack and Go and "
                                        "Unpack offer to abandon it.")
                             .arg(path(appFolder));

    // Only the folder the operation wrote to may be touched: the data folder
    // for Unpack, the chosen disk folder for Pack and Go, links resolved.
    const bool absolute = QDir::isAbsolutePath(folder) && QDir::cleanPath(folder) == folder;
    // The folder must already be absolute and clean, so a path with .. parts is refused. Pack and
    // Go also requires a folder other than the data folder that matches the configured disk
    // folder; Unpack requires the data folder itself.
    const bool allowed = absolute
                         && (pack ? !sameFolder(folder, appFolder)
                                        && sameFolder(folder, DiskFolder::configured(appFolder))
                                  : sameFolder(folder, appFolder));
    if (!allowed) {
        result.problems << NoteProblem{QStringLiteral("An interrupted %1 names the folder %2, which is not the %3; "
                                                      "it was not put right.")
                                           .arg(what, folder,
                                                pack ? QStringLiteral("folder chosen for drive A:")
                                                     : QStringLiteral("data folder")),
                                       kept};
        return result;
    }
    if (pack) {
        // The disk must be the one the copy was written to: its marker names
        // this journal. Before the marker, nothing was written to any disk.
        Fields marker;
        QString error;
        // A marker that exists but cannot be read counts as a mismatch, and an empty id in the
        // journal never matches.
        const bool hasMarker = entryExists(markerPath(folder)) && readFields(markerPath(folder), &marker, &error);
        const bool matches = hasMarker && !fields.value(QStringLiteral("id")).isEmpty()
                             && marker.value(QStringLiteral("id")) == fields.value(QStringLiteral("id"))
                             && marker.value(QStringLiteral("operation")) == operation
                             && marker.value(QStringLiteral("folder")) == folder;
        if (!matches) {
            // The interruption is harmless only when the copy phase had not yet put a marker down;
            // a marker that names another copy, or a missing marker in a later phase, leaves the
            // disk alone and keeps the journal.
            if (phase == NoteTransfer::Phase::Copy && !entryExists(markerPath(folder))) {
                result.notice = QStringLiteral("Pack and Go was interrupted before it wrote to %1; nothing there "
                                               "was changed.")
                                    .arg(folder);
                return result;
            }
            result.problems << NoteProblem{
                QStringLiteral("An interrupted Pack and Go was writing to another disk than the one now in %1 "
                               "(%2); nothing on it was changed.")
                    .arg(folder, hasMarker ? QStringLiteral("its marker %1 names another copy").arg(markerPath(folder))
                                           : QStringLiteral("it has no marker %1").arg(markerPath(folder))),
                kept + QStringLiteral(" Insert the disk it was writing to, or abandon it.")};
            return result;
        }
    }
    bool completed = false;
    // When recover fails, the marker stays on the disk and no notice is given.
    if (!NoteTransfer::recover(folder, last.value, phase, fresh, &completed, &result.problems))
        return result;
    if (pack)
        removeMarker(folder);
    result.notice = completed
                        ? QStringLiteral("%1 was interrupted after every file had been copied to %2; it has been "
                                         "completed.")
                              .arg(what, folder)
                        : QStringLiteral("%1 was interrupted; it has been undone and %2 holds what it held "
                                         "before.")
                              .arg(what, folder);
    return result;
}

} // namespace

QString path(const QString &appFolder)
{
    return appFolder + QLatin1Char('/') + FileName;
}

bool write(const QString &appFolder, const Fields &fields, QString *error)
{
    QByteArray data;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        data += (it.key() + QLatin1Char('=') + it.value()).toUtf8() + "\r\n";
    return TextFile::writeBytes(path(appFolder), data, error);
}

bool remove(const QString &appFolder, QString *error)
{
    QFile file(path(appFolder));
    // A journal that is already gone counts as removed.
    if (!file.exists() || file.remove())
        return true;
    *error = file.errorString();
    return false;
}

void step(const char *operation)
{
    // The variable is read once per process; its form is operation:count, and the operation is
    // taken up to the last colon.
    static const QByteArray spec = qgetenv("QUORVANE_CRASH_AFTER_STEP");
    if (spec.isEmpty())
        return;
    // count grows only on calls whose operation matches, so QUORVANE_CRASH_AFTER_STEP=delete:3
    // kills the process at the third step("delete"). SIGKILL cannot be caught, so recovery starts
    // from exactly that point.
    static int count = 0;
    const qsizetype colon = spec.lastIndexOf(':');
    if (colon < 0 || spec.left(colon) != operation)
        return;
    if (++count == spec.mid(colon + 1).toInt())
        std::raise(SIGKILL);
}

QString ranges(const QList<int> &sorted)
{
    QStringList parts;
    // Each run of consecutive numbers becomes from-to: 1,2,3,5,7,8 gives 1-3,5,7-8.
    for (qsizetype i = 0; i < sorted.size();) {
        qsizetype j = i;
        while (j + 1 < sorted.size() && sorted.at(j + 1) == sorted.at(j) + 1)
            ++j;
        parts << (j == i ? QString::number(sorted.at(i))
                         : QString::number(sorted.at(i)) + QLatin1Char('-') + QString::number(sorted.at(j)));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

QList<int> parseRanges(const QString &text, bool *ok)
{
    QList<int> numbers;
    *ok = true;
    // Empty text is a valid empty list, the form ranges gives for no numbers.
    if (text.isEmpty())
        return numbers;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const qsizetype dash = part.indexOf(QLatin1Char('-'));
        bool a = false;
        bool b = false;
        const int from = (dash < 0 ? part : part.left(dash)).toInt(&a);
        const int to = dash < 0 ? from : part.mid(dash + 1).toInt(&b);
        // Each part is a number or from-to. A bad number, a negative start, a reversed range or an
        // end past MaxLastNote + 1 rejects the whole text; 2-4,7 gives 2,3,4,7.
        if (!a || (dash >= 0 && !b) || from < 0 || to < from || to > NoteStore::MaxLastNote + 1) {
            *ok = false;
            return {};
        }
        for (int n = from; n <= to; ++n)
            numbers << n;
    }
    return numbers;
}

bool entryExists(const QString &path)
{
    struct stat info {};
    // lstat does not follow a link, so a dangling symbolic link still counts as an entry.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

Recovery recover(const QString &appFolder)
{
    Recovery result;
    const QString file = path(appFolder);
    if (!entryExists(file))
        return result;
    Fields fields;
    QString error;
    if (!readFields(file, &fields, &error)) {
        result.problems << NoteProblem{QStringLiteral("Could not read the journal %1.").arg(file), error};
        result.damaged = true;
        return result;
    }
    const QString operation = fields.value(QStringLiteral("operation"));
    // An empty file means the journal was created but nothing was recorded; a non-empty file
    // without any key=value line is damaged.
    if (fields.isEmpty() && QFileInfo(file).size() == 0) {
        // Nothing was recorded, so nothing was changed after it.
    } else if (fields.isEmpty()) {
        result.problems << NoteProblem{QStringLiteral("The journal %1 cannot be read.").arg(file),
                                       QStringLiteral("It holds no lines of a journal.")};
        result.damaged = true;
    } else if (operation == QLatin1String("delete")) {
        result = recoverDelete(appFolder, fields);
    } else if (operation == QLatin1String("pack") || operation == QLatin1String("unpack")) {
        // A disk that is not in the drive is put right at a later start.
        const QString folder = fields.value(QStringLiteral("folder"));
        // When the named folder is not a folder right now, such as a disk out of the drive, this
        // returns before the journal is removed, so it is put right at a later start.
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            return result;
        result = recoverTransfer(appFolder, fields);
    } else {
        result.problems << NoteProblem{QStringLiteral("The journal %1 cannot be read.").arg(file),
                                       QStringLiteral("It names no operation.")};
        result.damaged = true;
    }
    // A journal that cannot be acted on stays, so that nothing it knows is lost.
    if (result.problems.isEmpty() && !remove(appFolder, &error))
        result.problems << NoteProblem{QStringLiteral("Could not remove the journal %1.").arg(file), error};
    return result;
}

QString pendingDescription(const QString &appFolder)
{
    const QString file = path(appFolder);
    Fields fields;
    QString error;
    // A journal that cannot be read, or that names no operation, is described as one to move
    // aside, matching the damaged cases in recover.
    if (!readFields(file, &fields, &error) || fields.value(QStringLiteral("operation")).isEmpty())
        return QStringLiteral("The journal %1 of an earlier operation cannot be read. Move it aside to go on.")
            .arg(file);
    const QString operation = fields.value(QStringLiteral("operation"));
    const QString folder = fields.value(QStringLiteral("folder"));
    if (operation == QLatin1String("pack"))
        return QStringLiteral("A Pack and Go to %1 was interrupted and is not finished. Bring that disk back and "
                              "open the notes window again to finish it, or abandon it: the notes here are not "
                              "affected, and the journal %2 is kept aside.")
            .arg(folder, file);
    if (operation == QLatin1String("unpack"))
        return QStringLiteral("An Unpack into %1 was interrupted and could not be put right. Open the notes window "
                              "again to retry, or abandon it: the journal %2 is kept aside.")
            .arg(folder, file);
    return QStringLiteral("An interrupted %1 could not be put right. Open the notes window again to retry, or "
                          "abandon it: the files stay as they are and the journal %2 is kept aside.")
        .arg(operation == QLatin1String("delete") ? QStringLiteral("Delete") : operation, file);
}

bool abandon(const QString &appFolder, QString *keptAs, QString *error)
{
    // abandon and moveAside differ only in the suffix, so the renamed file shows why it was set
    // aside.
    return renameAside(path(appFolder), QStringLiteral(".abandoned"), keptAs, error);
}

bool moveAside(const QString &appFolder, QString *keptAs, QString *error)
{
    return renameAside(path(appFolder), QStringLiteral(".damaged"), keptAs, error);
}

QString markerPath(const QString &diskFolder)
{
    return diskFolder + QLatin1Char('/') + MarkerName;
}

bool writeMarker(const QString &diskFolder, const Fields &journal, QString *error)
{
    Fields marker;
    // Only id, operation and folder are copied, the fields recoverTransfer compares with the
    // journal.
    for (const char *key : {"id", "operation", "folder"})
        marker.insert(QLatin1String(key), journal.value(QLatin1String(key)));
    QByteArray data;
    for (auto it = marker.cbegin(); it != marker.cend(); ++it)
        data += (it.key() + QLatin1Char('=') + it.value()).toUtf8() + "\r\n";
    return TextFile::writeBytes(markerPath(diskFolder), data, error);
}

void removeMarker(const QString &diskFolder)
{
    ::unlink(QFile::encodeName(markerPath(diskFolder)).constData());
}

QString newId()
{
    // This is a random UUID without braces, the id recoverTransfer compares between the journal
    // and the disk's marker.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace NoteJournal

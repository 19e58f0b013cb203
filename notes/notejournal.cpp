#include "notejournal.h"

#include "notestore.h"
#include "notetransfer.h"
#include "textfile.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/stat.h>

namespace NoteJournal {

namespace {

const QString FileName = QStringLiteral("notes.journal");

bool readFields(const QString &file, Fields *fields, QString *error)
{
    QByteArray data;
    if (!TextFile::readBytes(file, &data, error, 1024 * 1024))
        return false;
    const QStringList lines = TextFile::splitLines(QString::fromUtf8(data));
    for (const QString &line : lines) {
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
    if (!c.ok || !last.ok || !rangesOk || c.value > last.value) {
        result.problems << NoteProblem{QStringLiteral("The journal %1 cannot be read.").arg(path(appFolder)),
                                       QStringLiteral("Its lines do not describe a Delete.")};
        return result;
    }
    NoteStore store(appFolder);
    const TextFile::ReadResult index = TextFile::readLines(store.indexPath());
    if (index.ok && NoteStore::parseIndex(index.lines).lastNote == last.value - 1) {
        // The new index was written: only the deleted note's file is left.
        QFile::remove(store.notePath(c.value) + NoteStore::DeletedSuffix);
        result.notice = QStringLiteral("A Delete that was interrupted has been completed.");
        return result;
    }
    if (!index.ok || NoteStore::parseIndex(index.lines).lastNote != last.value) {
        result.problems << NoteProblem{QStringLiteral("An interrupted Delete could not be put right: the note index "
                                                      "%1 does not match the journal %2.")
                                           .arg(store.indexPath(), path(appFolder)),
                                       index.ok ? QString() : index.error};
        return result;
    }
    bool explained = false;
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
        return result;
    }
    const QString what = operation == QLatin1String("pack") ? QStringLiteral("Pack and Go") : QStringLiteral("Unpack");
    bool completed = false;
    if (!NoteTransfer::recover(folder, last.value, phase, fresh, &completed, &result.problems))
        return result;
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
    if (!file.exists() || file.remove())
        return true;
    *error = file.errorString();
    return false;
}

void step(const char *operation)
{
    static const QByteArray spec = qgetenv("QUORVANE_CRASH_AFTER_STEP");
    if (spec.isEmpty())
        return;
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
    if (text.isEmpty())
        return numbers;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &part : parts) {
        const qsizetype dash = part.indexOf(QLatin1Char('-'));
        bool a = false;
        bool b = false;
        const int from = (dash < 0 ? part : part.left(dash)).toInt(&a);
        const int to = dash < 0 ? from : part.mid(dash + 1).toInt(&b);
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
        return result;
    }
    const QString operation = fields.value(QStringLiteral("operation"));
    if (fields.isEmpty()) {
        // Nothing was recorded, so nothing was changed after it.
    } else if (operation == QLatin1String("delete")) {
        result = recoverDelete(appFolder, fields);
    } else if (operation == QLatin1String("pack") || operation == QLatin1String("unpack")) {
        // A disk that is not in the drive is put right at a later start.
        const QString folder = fields.value(QStringLiteral("folder"));
        if (!folder.isEmpty() && !QFileInfo(folder).isDir())
            return result;
        result = recoverTransfer(appFolder, fields);
    } else {
        result.problems << NoteProblem{QStringLiteral("The journal %1 cannot be read.").arg(file),
                                       QStringLiteral("It names no operation.")};
    }
    // A journal that cannot be acted on stays, so that nothing it knows is lost.
    if (result.problems.isEmpty() && !remove(appFolder, &error))
        result.problems << NoteProblem{QStringLiteral("Could not remove the journal %1.").arg(file), error};
    return result;
}

} // namespace NoteJournal

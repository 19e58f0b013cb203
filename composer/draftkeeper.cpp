#include "draftkeeper.h"

#include "appfolder.h"
#include "richtextfile.h"
#include "rtfreader.h"
#include "textfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>

const QString DraftKeeper::FolderName = QStringLiteral("drafts");

namespace {

bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Drafts are always RTF as this program writes it: anything else is not one.
bool readDraft(const QString &path, QTextDocument *document, QString *error)
{
    QByteArray data;
    if (!TextFile::readBytes(path, &data, error))
        return false;
    if (!data.startsWith("{\\rtf")) {
        *error = QStringLiteral("It is not an RTF file.");
        return false;
    }
    RtfReader reader;
    const RtfReader::Result result = reader.read(data, document);
    if (!result.ok) {
        *error = result.error;
        return false;
    }
    return true;
}

} // namespace

DraftKeeper::DraftKeeper(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder.isEmpty() ? AppFolder::filePath(FolderName) : folder)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DraftKeeper::flush);
}

QString DraftKeeper::postPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("post.rtf"));
}

QString DraftKeeper::notePath() const
{
    return QDir(m_folder).filePath(QStringLiteral("note.rtf"));
}

QString DraftKeeper::noteIdentityPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("note.ini"));
}

QString DraftKeeper::endMarkPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("ended.ini"));
}

// ---- start ------------------------------------------------------------------------

DraftKeeper::Found DraftKeeper::collect()
{
    Found found;
    auto keptAside = [this, &found](const QString &kind, const QString &path, const QString &reason) {
        QString moveError;
        const QString aside = moveAside(path, QStringLiteral("unreadable"), &moveError);
        if (aside.isEmpty()) {
            found.problems.append({QStringLiteral("Could not read the draft of %1 \"%2\"; it is left where it is.")
                                       .arg(kind, QDir::toNativeSeparators(path)),
                                   reason});
            return QString();
        }
        found.problems.append({QStringLiteral("Could not read the draft of %1 \"%2\"; it is kept as \"%3\".")
                                   .arg(kind, QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside)),
                               reason});
        return aside;
    };

    if (present(postPath())) {
        auto post = std::make_unique<QTextDocument>();
        QString error;
        if (!readDraft(postPath(), post.get(), &error))
            keptAside(QStringLiteral("the post"), postPath(), error);
        else if (post->isEmpty())
            QFile::remove(postPath()); // nothing in it to offer
        else
            found.post = std::move(post);
    }

    if (present(notePath())) {
        auto note = std::make_unique<QTextDocument>();
        QString error;
        Identity identity;
        const TextFile::ReadResult lines = TextFile::readLines(noteIdentityPath());
        bool numbered = false;
        if (lines.ok && lines.lines.size() >= 2)
            identity = {lines.lines.at(0).toInt(&numbered), lines.lines.at(1)};
        if (!lines.ok)
            error = QStringLiteral("Which note the edits belong to is not known: %1").arg(lines.error);
        else if (!numbered || identity.number < 0)
            error = QStringLiteral("Which note the edits belong to is not known: \"%1\" is damaged.")
                        .arg(QDir::toNativeSeparators(noteIdentityPath()));
        if (error.isEmpty() && readDraft(notePath(), note.get(), &error)) {
            found.note = std::move(note);
            found.noteNumber = identity.number;
            found.noteName = identity.name;
            m_identityOnDisk = identity;
        } else {
            const QString aside = keptAside(QStringLiteral("a note's edits"), notePath(), error);
            // The number and name go with the edits they name.
            if (!aside.isEmpty() && present(noteIdentityPath())) {
                const QFileInfo info(aside);
                QFile::rename(noteIdentityPath(), info.dir().filePath(info.completeBaseName() + QStringLiteral(".ini")));
            }
        }
    } else if (present(noteIdentityPath())) {
        // The run ended between writing the number and the edits: no edits.
        QFile::remove(noteIdentityPath());
    }
    found.endedNormally = present(endMarkPath());
    if (found.isEmpty() && found.endedNormally)
        QFile::remove(endMarkPath());
    return found;
}

void DraftKeeper::discard()
{
    QFile::remove(endMarkPath());
    QFile::remove(postPath());
    removeNoteDraft();
    QDir().rmdir(m_folder);
}

DraftKeeper::Problem DraftKeeper::keepNoteAside(const QString &name, const QString &reason)
{
    const QString what = QStringLiteral("The unsaved edits of the note \"%1\" could not be restored").arg(name);
    QString error;
    const QString aside = moveAside(notePath(), QStringLiteral("unrestored"), &error);
    if (aside.isEmpty())
        return {what + QStringLiteral("; they stay in \"%1\".").arg(QDir::toNativeSeparators(notePath())),
                reason + QLatin1Char(' ') + error};
    const QFileInfo info(aside);
    QFile::rename(noteIdentityPath(), info.dir().filePath(info.completeBaseName() + QStringLiteral(".ini")));
    m_identityOnDisk.reset();
    return {what + QStringLiteral("; they are kept as \"%1\".").arg(QDir::toNativeSeparators(aside)), reason};
}

QList<DraftKeeper::Problem> DraftKeeper::keepAside()
{
    QList<Problem> problems;
    QFile::remove(endMarkPath());
    for (const QString &path : {postPath(), notePath()}) {
        if (!present(path))
            continue;
        QString error;
        const QString aside = moveAside(path, QStringLiteral("declined"), &error);
        if (aside.isEmpty()) {
            problems.append({QStringLiteral("Could not move the draft \"%1\" aside.").arg(QDir::toNativeSeparators(path)),
                             error});
        } else if (path == notePath()) {
            const QFileInfo info(aside);
            QFile::rename(noteIdentityPath(), info.dir().filePath(info.completeBaseName() + QStringLiteral(".ini")));
            m_identityOnDisk.reset();
        }
    }
    return problems;
}

QString DraftKeeper::offerText(const Found &found)
{
    QStringList kept;
    if (found.post)
        kept << QStringLiteral("the post that was being written");
    if (found.note)
        kept << QStringLiteral("unsaved edits of the note \"%1\"").arg(found.noteName);
    const bool one = kept.size() == 1 && found.post;
    return QStringLiteral("Quorvane did not end normally last time. It kept %1.\r\n"
                          "Restore %2? No puts %2 in the post history.")
        .arg(kept.join(QStringLiteral(" and ")), one ? QStringLiteral("it") : QStringLiteral("them"));
}

QString DraftKeeper::moveAside(const QString &path, const QString &tag, QString *error) const
{
    const QFileInfo info(path);
    const QString stem = info.completeBaseName() + QLatin1Char('-') + tag + QLatin1Char('-')
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1; n < 1000; ++n) {
        const QString name = n == 1 ? QString(stem + suffix)
                                    : QString(stem + QLatin1Char('-') + QString::number(n) + suffix);
        const QString target = info.dir().filePath(name);
        if (present(target))
            continue;
        QFile file(path);
        if (file.rename(target))
            return target;
        if (error)
            *error = file.errorString();
        return QString();
    }
    if (error)
        *error = QStringLiteral("No free name beside it.");
    return QString();
}

// ---- while running ------------------------------------------------------------------

void DraftKeeper::start()
{
    // What was left is in the editors again: a crash from here on must ask.
    QFile::remove(endMarkPath());
    m_started = true;
}

void DraftKeeper::schedule()
{
    // Not restarted by later changes: steady typing is kept too, at most one
    // delay behind, with one write per delay.
    if (!m_timer.isActive())
        m_timer.start(m_delay);
}

void DraftKeeper::postChanged(QTextDocument *post)
{
    if (!m_started)
        return;
    m_post = post;
    m_postDue = true;
    schedule();
}

void DraftKeeper::noteChanged(QTextDocument *note, int number, const QString &name)
{
    if (!m_started)
        return;
    m_note = note;
    m_noteIdentity = {number, name};
    m_noteDue = true;
    schedule();
}

void DraftKeeper::noteSettled()
{
    if (!m_started)
        return;
    m_note = nullptr;
    m_noteDue = false;
    removeNoteDraft();
}

void DraftKeeper::removeNoteDraft()
{
    // The edits first: a lone number names nothing and is dropped at start.
    QFile::remove(notePath());
    QFile::remove(noteIdentityPath());
    m_identityOnDisk.reset();
}

void DraftKeeper::flush()
{
    m_timer.stop();
    if (m_postDue)
        writePost();
    if (m_noteDue)
        writeNote();
}

void DraftKeeper::finish()
{
    m_timer.stop();
    m_started = false;
    m_post = nullptr;
    m_note = nullptr;
    m_postDue = m_noteDue = false;
    QFile::remove(endMarkPath());
    QFile::remove(postPath());
    removeNoteDraft();
    QDir().rmdir(m_folder);
}

bool DraftKeeper::keepAtEnd(Problem *problem)
{
    m_timer.stop();
    m_lastFailure = Problem();
    const bool postDue = m_postDue;
    const bool noteDue = m_noteDue;
    {
        // The caller tells the user, with the choice of what to do.
        const QSignalBlocker quiet(this);
        if (m_postDue)
            writePost();
        if (m_noteDue)
            writeNote();
    }
    if (!m_lastFailure.what.isEmpty()) {
        // The run goes on: what is not written stays due.
        m_postDue = m_postDue || postDue;
        m_noteDue = m_noteDue || noteDue;
        *problem = m_lastFailure;
        return false;
    }
    m_started = false;
    m_post = nullptr;
    m_note = nullptr;
    if (!present(postPath()) && !present(notePath())) {
        QFile::remove(endMarkPath());
        QDir().rmdir(m_folder);
        return true;
    }
    // Written last: the mark never stands for drafts that are not complete.
    QString error;
    if (!TextFile::writeLines(endMarkPath(), {QStringLiteral("ended")}, &error)) {
        m_started = true;
        *problem = {QStringLiteral("Could not mark the drafts in \"%1\" as kept.")
                        .arg(QDir::toNativeSeparators(m_folder)),
                    error};
        return false;
    }
    return true;
}

bool DraftKeeper::ensureFolder(QString *error)
{
    if (QDir().mkpath(m_folder))
        return true;
    *error = QFileInfo(m_folder).exists() ? QStringLiteral("Something that is not a folder is in the way.")
                                          : QStringLiteral("The folder could not be created.");
    return false;
}

void DraftKeeper::failed(const QString &path, const QString &reason)
{
    m_lastFailure = {QStringLiteral("Could not keep a draft in \"%1\".").arg(QDir::toNativeSeparators(path)),
                     reason};
    if (m_failing)
        return;
    m_failing = true;
    emit writeFailed(m_lastFailure.what, m_lastFailure.reason);
}

void DraftKeeper::writePost()
{
    m_postDue = false;
    if (!m_post)
        return;
    if (m_post->isEmpty()) {
        // Nothing worth offering after a crash.
        if (present(postPath()))
            QFile::remove(postPath());
        return;
    }
    QString error;
    if (!ensureFolder(&error)) {
        failed(m_folder, error);
        return;
    }
    const RichTextFile::Result result = RichTextFile::save(postPath(), RichTextFile::Rtf, *m_post);
    if (!result.ok) {
        failed(postPath(), result.error);
        return;
    }
    m_failing = false;
    emit written(postPath());
}

void DraftKeeper::writeNote()
{
    m_noteDue = false;
    if (!m_note)
        return;
    QString error;
    if (!ensureFolder(&error)) {
        failed(m_folder, error);
        return;
    }
    if (m_identityOnDisk != m_noteIdentity) {
        // Edits of another note must never stand under this note's number.
        if (!m_identityOnDisk || m_identityOnDisk->number != m_noteIdentity.number)
            QFile::remove(notePath());
        if (!TextFile::writeLines(noteIdentityPath(),
                                  {QString::number(m_noteIdentity.number), m_noteIdentity.name}, &error)) {
            failed(noteIdentityPath(), error);
            return;
        }
        m_identityOnDisk = m_noteIdentity;
    }
    const RichTextFile::Result result = RichTextFile::save(notePath(), RichTextFile::Rtf, *m_note);
    if (!result.ok) {
        failed(notePath(), result.error);
        return;
    }
    m_failing = false;
    emit written(notePath());
}

/*
 * Copies the note index and the note files from one folder to another as one journaled operation,
 * and puts right one that a crash left behind. run() checks that every target may be replaced,
 * writes a Copy-phase journal, copies each source to a .part file beside its target, syncs, and
 * then rewrites the journal as Swap with the positions whose targets did not exist before. Each
 * target is then moved to .old and its .part renamed into place, followed by a second sync,
 * removal of the .old files and the journal. recover() applies the same per-file helpers, undoOne
 * and completeOne, to whatever phase a leftover journal records.
 */
#include "notetransfer.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NoteTransfer {

namespace {

// Both suffixes are appended to the full target path, so the temporary files always sit in the
// target's own folder and a rename never crosses file systems.
const QString PartSuffix = QStringLiteral(".part");
const QString OldSuffix = QStringLiteral(".old");

// Gives the word stored in the journal's phase field; Undo, and any value the switch does not
// list, yield "undo".
QString phaseName(Phase phase)
{
    switch (phase) {
    case Phase::Copy:
        return QStringLiteral("copy");
    case Phase::Swap:
        return QStringLiteral("swap");
    case Phase::Undo:
        break;
    }
    return QStringLiteral("undo");
}

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// Reads errno, so it must be called right after the failing call, before another system call can
// change it.
QString systemReason()
{
    return qt_error_string(errno);
}

// Removes a directory entry; a missing one is fine.
bool unlinkEntry(const QString &path, QList<NoteProblem> *problems)
{
    // ENOENT counts as success, so undo and recovery can pass over the same entries more than once
    // without reporting anything.
    if (::unlink(native(path).constData()) == 0 || errno == ENOENT)
        return true;
    problems->append({QStringLiteral("Could not remove %1.").arg(path), systemReason()});
    return false;
}

bool renameEntry(const QString &from, const QString &to, QList<NoteProblem> *problems)
{
    if (::rename(native(from).constData(), native(to).constData()) == 0)
        return true;
    problems->append({QStringLiteral("Could not rename %1 to %2.").arg(from, to), systemReason()});
    return false;
}

// Only regular files are read: a FIFO or a device would block or never end.
bool copyFile(const QString &from, const QString &to, QList<NoteProblem> *problems)
{
    // O_NONBLOCK keeps open() from hanging on a FIFO before fstat below can reject it.
    const int in = ::open(native(from).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        problems->append({QStringLiteral("Could not read %1.").arg(from), systemReason()});
        return false;
    }
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        problems->append({QStringLiteral("Could not read %1.").arg(from), QStringLiteral("It is not a regular file.")});
        return false;
    }
    // A stale copy (or a planted link) goes first; the new one is created
    // exclusively, so it never writes through a link or into another file.
    if (!unlinkEntry(to, problems)) {
        ::close(in);
        return false;
    }
    // O_EXCL together with O_NOFOLLOW fails if anything, a link included, reappeared at `to` after
    // the unlink above.
    const int out = ::open(native(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        problems->append({QStringLiteral("Could not create %1.").arg(to), systemReason()});
        ::close(in);
        return false;
    }
    char buffer[64 * 1024];
    QString failure;
    QString reason;
    // Reads in 64 KiB chunks, retrying on EINTR; a read of 0 is the end of the file.
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = systemReason();
            failure = QStringLiteral("Could not read %1.").arg(from);
            break;
        }
        if (n == 0)
            break;
        ssize_t done = 0;
        // A short write resumes at `done` until the whole chunk is out; a write of 0 bytes is
        // treated as a failure, so the loop cannot spin forever.
        while (done < n && failure.isEmpty()) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                reason = w < 0 ? systemReason() : QStringLiteral("Nothing could be written.");
                failure = QStringLiteral("Could not write %1.").arg(to);
            } else {
                done += w;
            }
        }
        if (!failure.isEmpty())
            break;
    }
    ::close(in);
    // close() reports what a delayed write-back could not store.
    if (::close(out) != 0 && failure.isEmpty()) {
        reason = systemReason();
        failure = QStringLiteral("Could not write %1.").arg(to);
    }
    if (failure.isEmpty())
        return true;
    // After any failure the partial copy is deleted, so a .part file left behind is always a whole
    // copy.
    problems->append({failure, reason});
    ::unlink(native(to).constData());
    return false;
}

// What may be replaced: nothing, a regular file or a link to one. Anything
// else is refused before a single file changes.
bool replaceable(const QString &path, QList<NoteProblem> *problems)
{
    struct stat info {};
    // lstat inspects a link itself rather than its target; a missing path is replaceable, and any
    // other lstat error refuses.
    if (::lstat(native(path).constData(), &info) != 0)
        return errno == ENOENT;
    // For a link, stat follows it and overwrites `info`, so the regular-file test below judges the
    // file the link points to.
    if (S_ISLNK(info.st_mode) && ::stat(native(path).constData(), &info) != 0) {
        problems->append({QStringLiteral("Could not replace %1.").arg(path), QStringLiteral("It is a broken link.")});
        return false;
    }
    if (S_ISREG(info.st_mode))
        return true;
    problems->append({QStringLiteral("Could not replace %1.").arg(path),
                      S_ISDIR(info.st_mode) ? QStringLiteral("It is a folder, not a file.")
                                            : QStringLiteral("It is not a regular file.")});
    return false;
}

// The copies and everything else written to a file system reach the medium
// before the journal says they are complete.
// A failing medium shows its write errors here, if nowhere else.
bool syncFolder(const QString &folder, QList<NoteProblem> *problems)
{
    // O_DIRECTORY makes a path that is not a folder fail here.
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        problems->append({QStringLiteral("Could not write the copies to %1.").arg(folder), systemReason()});
        return false;
    }
#ifdef Q_OS_LINUX
    // On Linux, syncfs flushes the whole file system holding the folder, the copied files
    // included; elsewhere only the folder's descriptor is synced.
    bool ok = ::syncfs(fd) == 0;
#else
    bool ok = ::fsync(fd) == 0;
#endif
    QString reason = ok ? QString() : systemReason();
    // A close error is recorded only when the sync succeeded, so the first reason is the one
    // reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = systemReason();
    }
    if (!ok)
        problems->append({QStringLiteral("Could not write the copies to %1.").arg(folder), reason});
    return ok;
}

// `last` lets recovery rebuild the same target list through names(). `fresh` is written only for
// Swap and Undo, because in the Copy phase nothing has been replaced yet.
NoteJournal::Fields journalFields(const QString &id, const QString &operation, Phase phase, const QString &to,
                                  int lastNote, const QList<int> &fresh)
{
    NoteJournal::Fields fields;
    fields.insert(QStringLiteral("id"), id);
    fields.insert(QStringLiteral("operation"), operation);
    fields.insert(QStringLiteral("phase"), phaseName(phase));
    fields.insert(QStringLiteral("folder"), to);
    fields.insert(QStringLiteral("last"), QString::number(lastNote));
    if (phase != Phase::Copy)
        fields.insert(QStringLiteral("fresh"), NoteJournal::ranges(fresh));
    return fields;
}

// Puts the old file of position i back, whatever step it had reached.
bool undoOne(const QString &target, bool fresh, QList<NoteProblem> *problems)
{
    // If a .old exists, the original is renamed back over the target. If there is no .old and the
    // target was fresh with no .part left, the target is the new copy that was renamed in, so it
    // is removed. A non-fresh target without a .old was never moved and stays. The .part is
    // removed in every case, even when the rename back fails.
    const QString part = target + PartSuffix;
    const QString old = target + OldSuffix;
    bool ok = true;
    if (NoteJournal::entryExists(old))
        ok = renameEntry(old, target, problems);
    else if (fresh && !NoteJournal::entryExists(part) && NoteJournal::entryExists(target))
        ok = unlinkEntry(target, problems);
    return unlinkEntry(part, problems) && ok;
}

// Finishes position i, whatever step it had reached.
bool completeOne(const QString &target, QList<NoteProblem> *problems)
{
    // With a .part present, a target that has no .old yet is moved aside first, which is the case
    // of a crash just before its own rename. Without a .part, the rename in has already happened,
    // so the target must exist.
    const QString part = target + PartSuffix;
    const QString old = target + OldSuffix;
    if (NoteJournal::entryExists(part)) {
        if (NoteJournal::entryExists(target) && !NoteJournal::entryExists(old)
            && !renameEntry(target, old, problems))
            return false;
        if (!renameEntry(part, target, problems))
            return false;
    } else if (!NoteJournal::entryExists(target)) {
        problems->append({QStringLiteral("Could not complete %1.").arg(target),
                          QStringLiteral("Neither the new copy nor the file itself is there.")});
        return false;
    }
    return true;
}

// Keeps deleting past failures and returns false if any deletion failed. A null `operation` (used
// by recovery) skips the crash-point steps.
bool removeOld(const QStringList &targets, const char *operation, QList<NoteProblem> *problems)
{
    bool ok = true;
    for (const QString &target : targets) {
        const QString old = target + OldSuffix;
        if (NoteJournal::entryExists(old)) {
            ok = unlinkEntry(old, problems) && ok;
            if (operation)
                NoteJournal::step(operation);
        }
    }
    return ok;
}

// Same order as names(), so position i here, in `fresh` and in names() always refers to the same
// file.
QStringList targetsIn(const QString &folder, int lastNote)
{
    QStringList targets;
    const QStringList all = names(lastNote);
    targets.reserve(all.size());
    for (const QString &name : all)
        targets << folder + QLatin1Char('/') + name;
    return targets;
}

} // namespace

// The index is at position 0 and notes follow; for example, lastNote 2 gives notes.ini, note0.rtf,
// note1.rtf and note2.rtf, which is lastNote + 2 entries. A lastNote of -1 gives the index alone.
QStringList names(int lastNote)
{
    QStringList list;
    list.reserve(lastNote + 2);
    list << QStringLiteral("notes.ini");
    for (int i = 0; i <= lastNote; ++i)
        list << QLatin1String("note") + QString::number(i) + QLatin1String(".rtf");
    return list;
}

bool run(const QString &operation, const QString &appFolder, const QString &from, const QString &to,
         int lastNote, QList<NoteProblem> *problems)
{
    const QByteArray op = operation.toLatin1();
    const QStringList all = names(lastNote);
    const QStringList targets = targetsIn(to, lastNote);

    QList<int> fresh;
    // Every target is checked before the journal exists, so a refusal changes nothing. For
    // example, with lastNote 2 and a folder holding only notes.ini and note0.rtf, fresh becomes
    // {2, 3}.
    for (qsizetype i = 0; i < targets.size(); ++i) {
        if (!replaceable(targets.at(i), problems))
            return false;
        if (!NoteJournal::entryExists(targets.at(i)))
            fresh << int(i);
    }

    // One journal at a time: a pending one knows of an operation not finished.
    if (NoteJournal::entryExists(NoteJournal::path(appFolder))) {
        problems->append({QStringLiteral("Could not copy the notes: an earlier operation is not finished."),
                          NoteJournal::pendingDescription(appFolder)});
        return false;
    }
    const QString id = NoteJournal::newId();
    // Only a pack writes the marker on the destination disk.
    const bool marked = operation == QLatin1String("pack");
    QString error;
    const NoteJournal::Fields first = journalFields(id, operation, Phase::Copy, to, lastNote, {});
    if (!NoteJournal::write(appFolder, first, &error)) {
        problems->append({QStringLiteral("Could not write the journal %1; nothing was copied.")
                              .arg(NoteJournal::path(appFolder)),
                          error});
        return false;
    }
    // Each step() call, named by the operation, marks a point between two durable changes.
    NoteJournal::step(op.constData());

    // A journal that cannot be removed is reported but does not change the result; for a pack, the
    // disk's marker goes with it.
    auto dropJournal = [&] {
        if (!NoteJournal::remove(appFolder, &error))
            problems->append({QStringLiteral("Could not remove the journal %1.").arg(NoteJournal::path(appFolder)),
                              error});
        if (marked)
            NoteJournal::removeMarker(to);
    };
    // Deletes the .part files of positions 0 to upTo-1, the ones already copied; copyFile has
    // already removed its own partial file at the failing position.
    auto abandon = [&](qsizetype upTo) {
        for (qsizetype j = 0; j < upTo; ++j)
            unlinkEntry(targets.at(j) + PartSuffix, problems);
        dropJournal();
    };

    // The disk learns which journal writes to it, so that recovery never
    // acts on another disk mounted in the same place.
    if (marked && !NoteJournal::writeMarker(to, first, &error)) {
        problems->append({QStringLiteral("Could not write %1; nothing was copied.").arg(NoteJournal::markerPath(to)),
                          error});
        abandon(0);
        return false;
    }

    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!copyFile(from + QLatin1Char('/') + all.at(i), targets.at(i) + PartSuffix, problems)) {
            abandon(i);
            return false;
        }
        NoteJournal::step(op.constData());
    }

    // Once the journal says Swap, recovery completes the replacement, so every copy must be on the
    // medium before that journal write.
    if (!syncFolder(to, problems)) {
        abandon(all.size());
        return false;
    }
    if (!NoteJournal::write(appFolder, journalFields(id, operation, Phase::Swap, to, lastNote, fresh), &error)) {
        problems->append({QStringLiteral("Could not write the journal %1; nothing was replaced.")
                              .arg(NoteJournal::path(appFolder)),
                          error});
        abandon(all.size());
        return false;
    }
    NoteJournal::step(op.constData());

    // Puts every old file back; a crash on the way back is undone at the next start too.
    auto undo = [&] {
        // The Undo phase is recorded first, so a crash partway through resumes undoing rather than
        // completing. Positions are walked backwards, and each one is attempted even after an
        // earlier one fails.
        NoteJournal::write(appFolder, journalFields(id, operation, Phase::Undo, to, lastNote, fresh), &error);
        const QSet<int> freshSet(fresh.cbegin(), fresh.cend());
        bool undone = true;
        for (qsizetype j = targets.size() - 1; j >= 0; --j)
            undone = undoOne(targets.at(j), freshSet.contains(int(j)), problems) && undone;
        // A journal that could not undo everything stays for the next start.
        if (undone)
            dropJournal();
    };

    // An existing target is moved to .old before its .part takes its name; a fresh target skips
    // that first rename.
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QString &target = targets.at(i);
        const bool ok = [&] {
            if (NoteJournal::entryExists(target)) {
                if (!renameEntry(target, target + OldSuffix, problems))
                    return false;
                NoteJournal::step(op.constData());
            }
            return renameEntry(target + PartSuffix, target, problems);
        }();
        if (!ok) {
            undo();
            return false;
        }
        NoteJournal::step(op.constData());
    }
    // The renames must reach the medium before the old files go.
    if (!syncFolder(to, problems)) {
        undo();
        return false;
    }

    // Every new file is in place: what fails from here on leaves at most a
    // spare .old file, never a wrong note.
    removeOld(targets, op.constData(), problems);
    // Success is returned even if removing a .old or the journal reported a problem, because the
    // new files are already in place.
    if (!NoteJournal::remove(appFolder, &error))
        problems->append({QStringLiteral("Could not remove the journal %1.").arg(NoteJournal::path(appFolder)), error});
    if (marked)
        NoteJournal::removeMarker(to);
    return true;
}

bool recover(const QString &to, int lastNote, Phase phase, const QList<int> &fresh, bool *completed,
             QList<NoteProblem> *problems)
{
    // A Copy-phase journal means nothing was replaced yet, so only the .part files are removed and
    // `completed` stays false.
    const QStringList targets = targetsIn(to, lastNote);
    *completed = false;
    if (phase == Phase::Copy) {
        bool ok = true;
        for (const QString &target : targets)
            ok = unlinkEntry(target + PartSuffix, problems) && ok;
        return ok;
    }
    if (phase == Phase::Swap) {
        // Every copy was complete: finish the replacement.
        bool ok = true;
        // If any position cannot be completed, control falls through to the undo loop below, as
        // for an Undo journal; positions already completed are reverted from their .old, and fresh
        // ones are deleted.
        for (const QString &target : targets)
            ok = completeOne(target, problems) && ok;
        if (ok) {
            removeOld(targets, nullptr, problems);
            *completed = true;
            return true;
        }
    }
    const QSet<int> freshSet(fresh.cbegin(), fresh.cend());
    bool ok = true;
    for (qsizetype j = targets.size() - 1; j >= 0; --j)
        ok = undoOne(targets.at(j), freshSet.contains(int(j)), problems) && ok;
    return ok;
}

} // namespace NoteTransfer

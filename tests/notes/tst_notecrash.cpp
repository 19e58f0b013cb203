// Tests compare against many literal texts: let them convert implicitly.
#undef QT_NO_CAST_FROM_ASCII

#include "notesfixture.h"
#include "noteswindow.h"
#include "scriptedprompter.h"

#include <QAction>
#include <QListWidget>
#include <QProcess>
#include <QtTest>

namespace {

QStringList numbered(const QString &prefix, int count)
{
    QStringList names;
    for (int k = 0; k < count; ++k)
        names << prefix + QString::number(k);
    return names;
}

// Files a finished or undone operation must not leave behind.
QStringList leftovers(const QString &folder)
{
    QStringList found;
    for (const QString &name : NotesFixture::filesIn(folder))
        if (name.endsWith(QLatin1String(".part")) || name.endsWith(QLatin1String(".old"))
            || name.endsWith(QLatin1String(".deleted")) || name == QLatin1String("notes.journal"))
            found << name;
    return found;
}

// Runs the helper, optionally under strace with failing calls injected.
struct HelperRun {
    int exitCode = -1;
    bool killed = false;
    QString output;
};

HelperRun runHelper(const QStringList &args, const QStringList &straceArgs = {}, const QString &crashAfter = {})
{
    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!crashAfter.isEmpty())
        env.insert(QStringLiteral("QUORVANE_CRASH_AFTER_STEP"), crashAfter);
    if (!straceArgs.isEmpty()) {
        // LeakSanitizer cannot run under ptrace: in a sanitizer build it would
        // make every traced helper exit with 1.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
    }
    helper.setProcessEnvironment(env);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    if (straceArgs.isEmpty())
        helper.start(QStringLiteral(NOTES_CRASH_HELPER), args);
    else
        helper.start(QStringLiteral("strace"), QStringList{"-f", "-qq", "-o", "/dev/null"} + straceArgs
                                                   + QStringList{QStringLiteral(NOTES_CRASH_HELPER)} + args);
    HelperRun run;
    if (!helper.waitForFinished(120000))
        return run;
    run.killed = helper.exitStatus() == QProcess::CrashExit;
    run.exitCode = helper.exitCode();
    run.output = QString::fromLocal8Bit(helper.readAll());
    return run;
}

bool haveStrace()
{
    return QProcess::execute(QStringLiteral("strace"), {QStringLiteral("-V")}) == 0;
}

// The phase an interrupted copy of the notes had recorded in its journal:
// empty when no journal is left.
QString journalPhase(const QString &home)
{
    const TextFile::ReadResult read = TextFile::readLines(home + QStringLiteral("/notes.journal"));
    if (!read.ok)
        return QString();
    for (const QString &line : read.lines)
        if (line.startsWith(QLatin1String("phase=")))
            return line.mid(6);
    return QStringLiteral("<no phase>");
}

QStringList indexNames(const QString &folder)
{
    const TextFile::ReadResult read = TextFile::readLines(folder + QStringLiteral("/notes.ini"));
    return read.ok ? read.lines.mid(1) : QStringList{"<unreadable>"};
}

} // namespace

// Each operation of many steps is killed (SIGKILL, in a helper process) after
// every one of its steps in turn; the next start must show every note under its
// own name, with nothing half-copied left anywhere.
class tst_NoteCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedAfterEveryStep_data();
    void killedAfterEveryStep();
    void pendingPackHoldsOffOtherJournals_data();
    void pendingPackHoldsOffOtherJournals();
    void failedSyncKeepsTheOldFiles_data();
    void failedSyncKeepsTheOldFiles();
    void messageMatchesTheOutcome_data();
    void messageMatchesTheOutcome();

private:
    void checkAfterRestart(const NotesFixture &f, const QString &operation, const QStringList &local,
                           const QStringList &disk, int note, const QString &missing, bool mustComplete);
};

void tst_NoteCrash::killedAfterEveryStep_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("disk"); // empty: an empty disk
    QTest::addColumn<int>("note");         // the note Delete removes
    QTest::addColumn<QString>("missing");  // a local note file removed first
    QTest::addColumn<int>("onlyStep");     // 0: every step

    const QStringList five = numbered("Local ", 5);
    QTest::newRow("Delete note 0 of 5") << "delete" << five << QStringList() << 0 << QString() << 0;
    QTest::newRow("Delete note 2 of 5") << "delete" << five << QStringList() << 2 << QString() << 0;
    QTest::newRow("Delete the last note") << "delete" << five << QStringList() << 4 << QString() << 0;
    QTest::newRow("Delete with a later file missing") << "delete" << five << QStringList() << 1 << "note3.rtf" << 0;
    QTest::newRow("Delete with its own file missing") << "delete" << five << QStringList() << 1 << "note1.rtf" << 0;
    QTest::newRow("Pack over an older, larger pack")
        << "pack" << five << numbered("Disk ", 7) << 0 << QString() << 0;
    QTest::newRow("Pack onto an empty disk") << "pack" << five << QStringList() << 0 << QString() << 0;
    QTest::newRow("Unpack over a larger store") << "unpack" << numbered("Local ", 7) << numbered("Disk ", 4) << 0
                                                << QString() << 0;
    QTest::newRow("Unpack over a smaller store") << "unpack" << numbered("Local ", 3) << numbered("Disk ", 5) << 0
                                                 << QString() << 0;
    // Killed half-way through a large store, as the fault was first seen.
    // Steps: the journal, one per copy, the journal again, then two per file.
    const int n = 1000;
    const int halfwayThroughSwap = 1 + (n + 1) + 1 + n;
    const QStringList many = numbered("Local ", n);
    QTest::newRow("Delete note 0 of 1000, halfway") << "delete" << many << QStringList() << 0 << QString() << n / 2;
    QTest::newRow("Pack 1000 notes, halfway through the swap")
        << "pack" << many << numbered("Disk ", n) << 0 << QString() << halfwayThroughSwap;
    QTest::newRow("Unpack 1000 notes, halfway through the swap")
        << "unpack" << numbered("Disk ", n) << many << 0 << QString() << halfwayThroughSwap;
}

void tst_NoteCrash::killedAfterEveryStep()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, local);
    QFETCH(QStringList, disk);
    QFETCH(int, note);
    QFETCH(QString, missing);
    QFETCH(int, onlyStep);

    int kills = 0;
    for (int step = onlyStep ? onlyStep : 1;; ++step) {
        NotesFixture f;
        f.seed(local);
        if (!disk.isEmpty())
            NotesFixture::seedIn(f.drive.path(), disk);
        if (!missing.isEmpty())
            QVERIFY(QFile::remove(f.path(missing)));

        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUORVANE_CRASH_AFTER_STEP"), operation + QLatin1Char(':') + QString::number(step));
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(NOTES_CRASH_HELPER),
                     {operation, f.home.path(), operation == QLatin1String("delete") ? QString::number(note)
                                                                                      : f.drive.path()});
        QVERIFY(helper.waitForFinished(120000));
        const bool killed = helper.exitStatus() == QProcess::CrashExit;
        if (!killed)
            QCOMPARE(helper.exitCode(), 0);

        // Once every copy is recorded as made (the swap phase), the next
        // start must complete the operation; before that, undo it. A run
        // that left no journal has finished.
        const QString phase = journalPhase(f.home.path());
        if (operation != QLatin1String("delete") && killed)
            QVERIFY2(phase.isEmpty() || phase == QLatin1String("copy") || phase == QLatin1String("swap"),
                     qPrintable(phase));
        const bool mustComplete = phase.isEmpty() || phase == QLatin1String("swap");
        checkAfterRestart(f, operation, local, disk, note, missing, mustComplete);
        if (QTest::currentTestFailed()) {
            qWarning("killed after step %d", step);
            return;
        }
        if (!killed || onlyStep)
            break;
        ++kills;
        QVERIFY(step < 100);
    }
    if (onlyStep == 0)
        QVERIFY2(kills >= 3, "the operation should have several crash points");
}

void tst_NoteCrash::checkAfterRestart(const NotesFixture &f, const QString &operation, const QStringList &local,
                                      const QStringList &disk, int note, const QString &missing,
                                      bool mustComplete)
{
    const QMap<QString, QByteArray> localBefore = [&] {
        QMap<QString, QByteArray> files;
        for (const QString &name : f.files())
            files.insert(name, f.bytes(name));
        return files;
    }();

    ScriptedPrompter prompter;
    NotesWindow window(&prompter);
    window.open();
    QCOMPARE(prompter.count(QStringLiteral("error")), 0);
    QCOMPARE(leftovers(f.home.path()), QStringList());
    QCOMPARE(leftovers(f.drive.path()), QStringList());

    const QStringList names = window.store().noteNames().mid(0, window.store().lastNote() + 1);
    QCOMPARE(indexNames(f.home.path()), names);
    auto listNames = [&] {
        auto *list = window.findChild<QListWidget *>(QStringLiteral("lstMain"));
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        return shown;
    };
    QCOMPARE(listNames(), names);

    // Every name shows its own text.
    const QString missingName = missing.isEmpty() ? QString() : local.at(missing.mid(4).chopped(4).toInt());
    for (int k = 0; k < names.size(); ++k) {
        const QString name = names.at(k);
        if (name == missingName) {
            QVERIFY(!QFile::exists(f.path(NotesFixture::noteName(k))));
            continue;
        }
        if (name.startsWith(QLatin1String("Recovered from note"))) {
            // A local note the restored index no longer names, kept.
            const int was = name.mid(19).chopped(4).toInt();
            QCOMPARE(operation, QStringLiteral("unpack"));
            QCOMPARE(f.body(k), NotesFixture::bodyOf(local.at(was)));
            continue;
        }
        QCOMPARE(f.body(k), NotesFixture::bodyOf(name));
    }

    if (operation == QLatin1String("delete")) {
        QStringList deleted = local;
        deleted.removeAt(note);
        QVERIFY2(names == local || names == deleted, qPrintable(names.join(QLatin1Char('|'))));
    } else if (operation == QLatin1String("pack")) {
        // The notes stay as they were; the disk holds one whole pack or the other.
        QCOMPARE(names, local);
        Q_UNUSED(localBefore);
        const QStringList onDisk = indexNames(f.drive.path());
        if (mustComplete)
            QCOMPARE(onDisk, local);
        else if (disk.isEmpty())
            QCOMPARE(NotesFixture::filesIn(f.drive.path()), QStringList());
        else
            QCOMPARE(onDisk, disk);
        if (!NotesFixture::filesIn(f.drive.path()).isEmpty())
            for (int k = 0; k < onDisk.size(); ++k)
                QCOMPARE(NotesFixture::textOf(f.drive.filePath(NotesFixture::noteName(k))),
                         NotesFixture::bodyOf(onDisk.at(k)));
    } else {
        const bool undone = names == local;
        const bool done = names.mid(0, disk.size()) == disk && names.size() == qMax(disk.size(), local.size());
        QVERIFY2(mustComplete ? done : undone, qPrintable(names.join(QLatin1Char('|'))));
        QCOMPARE(indexNames(f.drive.path()), disk);
    }
}

void tst_NoteCrash::pendingPackHoldsOffOtherJournals_data()
{
    QTest::addColumn<bool>("abandon");

    QTest::newRow("kept until the disk is back") << false;
    QTest::newRow("abandoned by the user") << true;
}

// A Pack and Go cut short while the disk is away (a USB stick pulled) stays
// pending: a Delete meanwhile asks, and never writes its journal over it.
void tst_NoteCrash::pendingPackHoldsOffOtherJournals()
{
    QFETCH(bool, abandon);

    NotesFixture f;
    const QStringList local = numbered("Local ", 6);
    const QStringList disk = numbered("Disk ", 6);
    f.seed(local);
    NotesFixture::seedIn(f.drive.path(), disk);
    // Killed halfway through replacing the disk's files: the journal, seven
    // copies, the journal again, then three of the files.
    const HelperRun packed = runHelper({"pack", f.home.path(), f.drive.path()}, {}, "pack:15");
    QVERIFY(packed.killed);
    const QString pulled = f.drive.path() + QStringLiteral("-pulled");
    QVERIFY(QDir().rename(f.drive.path(), pulled));
    const QMap<QString, QByteArray> diskWhenPulled = [&] {
        QMap<QString, QByteArray> files;
        for (const QString &name : NotesFixture::filesIn(pulled))
            files.insert(name, NotesFixture::readAll(pulled + QLatin1Char('/') + name));
        return files;
    }();
    const QByteArray journal = f.bytes(QStringLiteral("notes.journal"));
    QVERIFY(!journal.isEmpty());

    {
        ScriptedPrompter prompter;
        NotesWindow window(&prompter);
        window.open();
        QCOMPARE(prompter.shown.size(), 0); // a disk away is nothing to report at start
        prompter.answers << (abandon ? Prompter::Yes : Prompter::No) << Prompter::Ok << Prompter::Ok;
        window.findChild<QAction *>(QStringLiteral("mnuDelete"))->trigger();
        QVERIFY(!prompter.shown.isEmpty());
        QCOMPARE(prompter.shown.at(0).buttons, int(Prompter::YesNo));
        QVERIFY(prompter.shown.at(0).text.contains(f.drive.path()));
        if (abandon) {
            QCOMPARE(window.store().noteNames(), local.mid(1));
            QCOMPARE(f.bytes(QStringLiteral("notes.journal.abandoned")), journal);
            QVERIFY(!NoteJournal::entryExists(f.path(QStringLiteral("notes.journal"))));
        } else {
            QCOMPARE(window.store().noteNames(), local);
            QCOMPARE(f.bytes(QStringLiteral("notes.journal")), journal);
        }
    }

    // The disk comes back.
    QVERIFY(QDir().rename(pulled, f.drive.path()));
    ScriptedPrompter prompter;
    NotesWindow window(&prompter);
    window.open();
    QCOMPARE(prompter.count(QStringLiteral("error")), 0);
    QCOMPARE(leftovers(f.home.path()), QStringList());
    if (abandon) {
        // Nothing on the disk is touched: what the cut left stays for the user.
        QCOMPARE(NotesFixture::filesIn(f.drive.path()), diskWhenPulled.keys());
        for (auto it = diskWhenPulled.cbegin(); it != diskWhenPulled.cend(); ++it)
            QCOMPARE(NotesFixture::readAll(f.drive.filePath(it.key())), it.value());
        QCOMPARE(indexNames(f.home.path()), local.mid(1));
        return;
    }
    // Put right on the disk it was writing to: one whole pack, nothing left over.
    QCOMPARE(leftovers(f.drive.path()), QStringList());
    QCOMPARE(indexNames(f.home.path()), local);
    const QStringList onDisk = indexNames(f.drive.path());
    QVERIFY2(onDisk == local || onDisk == disk, qPrintable(onDisk.join(QLatin1Char('|'))));
    for (int k = 0; k < onDisk.size(); ++k)
        QCOMPARE(NotesFixture::textOf(f.drive.filePath(NotesFixture::noteName(k))), NotesFixture::bodyOf(onDisk.at(k)));
}

void tst_NoteCrash::failedSyncKeepsTheOldFiles_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("inject");

    QTest::newRow("Pack, every syncfs") << "pack" << "syncfs:error=EIO";
    QTest::newRow("Pack, syncfs after the swap") << "pack" << "syncfs:error=EIO:when=2";
    QTest::newRow("Unpack, every syncfs") << "unpack" << "syncfs:error=EIO";
    QTest::newRow("Unpack, syncfs after the swap") << "unpack" << "syncfs:error=EIO:when=2";
    QTest::newRow("Pack, closing a copy") << "pack" << "close:error=EIO -P DRIVE/note1.rtf.part";
}

// syncfs is where a failing stick shows its write errors: the copy stops
// with the old files in place and says so.
void tst_NoteCrash::failedSyncKeepsTheOldFiles()
{
    QFETCH(QString, operation);
    QFETCH(QString, inject);
    if (!haveStrace())
        QSKIP("strace is not installed");

    NotesFixture f;
    f.seed(numbered("Local ", 4));
    NotesFixture::seedIn(f.drive.path(), numbered("Disk ", 3));
    const QString target = operation == QLatin1String("pack") ? f.drive.path() : f.home.path();
    QMap<QString, QByteArray> before;
    for (const QString &name : NotesFixture::filesIn(target))
        before.insert(name, NotesFixture::readAll(target + QLatin1Char('/') + name));

    QStringList strace{QStringLiteral("-e")};
    strace << QString(QStringLiteral("inject=") + inject.replace(QLatin1String("DRIVE"), f.drive.path()))
                  .split(QLatin1Char(' '));
    const HelperRun run = runHelper({operation, f.home.path(), f.drive.path()}, strace);
    QCOMPARE(run.exitCode, 1);
    QMap<QString, QByteArray> after;
    for (const QString &name : NotesFixture::filesIn(target))
        after.insert(name, NotesFixture::readAll(target + QLatin1Char('/') + name));
    QCOMPARE(after.keys(), before.keys());
    QVERIFY(after == before);
    QCOMPARE(leftovers(f.home.path()), QStringList());
    QCOMPARE(leftovers(f.drive.path()), QStringList());
}

void tst_NoteCrash::messageMatchesTheOutcome_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("path"); // the file whose call fails
    QTest::addColumn<QString>("inject");
    QTest::addColumn<QString>("said"); // in the output; empty: nothing

    QTest::newRow("Delete, removing the old file") << "delete" << "note1.rtf.deleted"
                                                   << "unlink:error=EIO:when=2" << "could not be removed";
    QTest::newRow("Delete, removing the journal") << "delete" << "notes.journal" << "unlink:error=EIO"
                                                  << "the next start completes it";
    QTest::newRow("Rename, syncing the index") << "rename" << "" << "fsync:error=EIO" << "";
    QTest::newRow("Rename, syncing data") << "rename" << "" << "fdatasync:error=EIO" << "";
    QTest::newRow("Rename, the first link") << "rename" << "" << "linkat:error=EIO:when=1" << "";
    QTest::newRow("Rename, the second link") << "rename" << "" << "linkat:error=EIO:when=2" << "";
    QTest::newRow("Rename, the rename") << "rename" << "" << "rename:error=EIO" << "";
}

// A step that fails after the change is on disk reports what was left to
// do, never a failure; a change that is not on disk is never a success.
void tst_NoteCrash::messageMatchesTheOutcome()
{
    QFETCH(QString, operation);
    QFETCH(QString, path);
    QFETCH(QString, inject);
    QFETCH(QString, said);
    if (!haveStrace())
        QSKIP("strace is not installed");

    NotesFixture f;
    const QStringList names = numbered("Local ", 4);
    f.seed(names);
    QStringList strace{QStringLiteral("-e"), QStringLiteral("inject=") + inject};
    if (!path.isEmpty())
        strace << QStringLiteral("-P") << f.path(path);
    const bool rename = operation == QLatin1String("rename");
    const HelperRun run = runHelper({operation, f.home.path(), rename ? QStringLiteral("Renamed") : "1"}, strace);
    QVERIFY2(run.exitCode == 0 || run.exitCode == 1, qPrintable(run.output));
    const bool reported = run.exitCode == 0;

    QStringList changed = names;
    if (rename)
        changed[0] = QStringLiteral("Renamed");
    else
        changed.removeAt(1);
    const QStringList onDisk = indexNames(f.home.path());
    QVERIFY2(onDisk == names || onDisk == changed, qPrintable(onDisk.join(QLatin1Char('|'))));
    QCOMPARE(reported, onDisk == changed);
    QVERIFY2(!run.output.contains(QLatin1String("problem:")) || !reported, qPrintable(run.output));
    if (!said.isEmpty())
        QVERIFY2(run.output.contains(said), qPrintable(run.output));

    // The next start finishes whatever was left and shows the same notes.
    ScriptedPrompter prompter;
    NotesWindow window(&prompter);
    window.open();
    QCOMPARE(prompter.count(QStringLiteral("error")), 0);
    QCOMPARE(window.store().noteNames().mid(0, window.store().lastNote() + 1), onDisk);
    // An old file the message named stays for the user; nothing else does.
    QCOMPARE(leftovers(f.home.path()), path.endsWith(QLatin1String(".deleted")) ? QStringList{path} : QStringList());
    for (int k = 0; k < onDisk.size(); ++k)
        QCOMPARE(f.body(k), NotesFixture::bodyOf(rename && k == 0 ? names.at(0) : onDisk.at(k)));
}

QTEST_MAIN(tst_NoteCrash)
#include "tst_notecrash.moc"

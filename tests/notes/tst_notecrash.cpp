// Tests compare against many literal texts: let them convert implicitly.
#undef QT_NO_CAST_FROM_ASCII

#include "notesfixture.h"
#include "noteswindow.h"
#include "scriptedprompter.h"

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

QTEST_MAIN(tst_NoteCrash)
#include "tst_notecrash.moc"

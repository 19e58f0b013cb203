// Tests compare against many literal texts: let them convert implicitly.
#undef QT_NO_CAST_FROM_ASCII

#include "appsettings.h"
#include "notesfixture.h"
#include "noteswindow.h"
#include "packandgo.h"
#include "scriptedprompter.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

namespace {

// Every prompt text below is compared whole and exactly with what the prompter was shown, so any
// change in wording, spacing or line breaks inside PackAndGo fails these tests.
const QString PackConfirm = QStringLiteral("Are you sure that you wish to pack for transport?");
// The line breaks are \r\n pairs, and the text is kept letter for letter as the command shows it,
// because the comparison is exact.
const QString UnpackConfirm = QStringLiteral("Please comfirm that you wish to unpack notes\r\nfrom the A: drive\r\n"
                                             "Please ensure disk is in drive");
const QString InsertDisk = QStringLiteral("Please insert a floppy disk");
const QString NoInformation = QStringLiteral("Sorry Floppy drive does not contain information");

// Builds the out-of-room error for a need of `kb` kilobytes; for example, tooLittleRoom(4) ends in
// "You require 4Kbytes".
QString tooLittleRoom(qint64 kb)
{
    return QStringLiteral("You do not have enough space on your floppy.\r\nYou require %1Kbytes").arg(kb);
}

// A note file of exactly `size` bytes (sparse when large).
void writeSized(const QString &path, qint64 size)
{
    // A failing QVERIFY or QCOMPARE here returns from this helper only. The failure is recorded
    // and the calling test carries on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Small files get real bytes and a checked write count. Larger ones are only resized, which
    // extends the file without writing each byte, so rows of tens of megabytes stay fast.
    if (size < 65536)
        QCOMPARE(file.write(QByteArray(size, 'x')), size);
    else
        QVERIFY(file.resize(size));
}

// Every file of `folder` with its bytes.
QMap<QString, QByteArray> contents(const QString &folder)
{
    // Keyed by file name, so comparing two results checks both the set of names and every file's
    // bytes, whatever order the files were listed in.
    QMap<QString, QByteArray> result;
    for (const QString &name : NotesFixture::filesIn(folder))
        result.insert(name, NotesFixture::readAll(folder + QLatin1Char('/') + name));
    return result;
}

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies rows, and its namesake
// runs once for each row.
class tst_PackAndGo : public QObject
{
    Q_OBJECT

private slots:
    void recoveryActsOnlyWhereTheCopyWasMade_data();
    void recoveryActsOnlyWhereTheCopyWasMade();
    void kilobytes_data();
    void kilobytes();
    void showFileSize();
    void pack_data();
    void pack();
    void packRefusesMissingNoteFile();
    void diskWaitLoopAsksUntilDiskIsThere();
    void diskWaitLoopCancelChangesNothing_data();
    void diskWaitLoopCancelChangesNothing();
    void diskFolderIsAskedForOnceAndKept();
    void unusableDiskFolderIsAskedForAgain_data();
    void unusableDiskFolderIsAskedForAgain();
    void diskFolderItemChangesTheChoice();
    void defaultDriveNeedsMountedMedium();
    void repackSmallerStoreThenUnpack();
    void unpack_data();
    void unpack();
    void unpackFailingCopyChangesNothing();
    void unpackShowsTheRestoredNotes();
    void packTakesSavedNotesOnly();
    void packNeverWritesThroughAPlantedLink();
    void failureHalfwayUndoes_data();
    void failureHalfwayUndoes();
    void refusedTargetChangesNothing();
};

// Rows pin down the rounding: bytes are divided by 1024 and an exact half goes to the even
// neighbour. So 512 (0.5) gives 0, 1536 (1.5) gives 2, 2560 (2.5) gives 2 and 513 gives 1.
void tst_PackAndGo::kilobytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("kb");

    QTest::newRow("empty") << qint64(0) << qint64(0);
    QTest::newRow("511") << qint64(511) << qint64(0);
    QTest::newRow("512, half to even 0") << qint64(512) << qint64(0);
    QTest::newRow("513") << qint64(513) << qint64(1);
    QTest::newRow("1023") << qint64(1023) << qint64(1);
    QTest::newRow("1536, half to even 2") << qint64(1536) << qint64(2);
    QTest::newRow("2560, half to even 2") << qint64(2560) << qint64(2);
    QTest::newRow("3584, half to even 4") << qint64(3584) << qint64(4);
    // 33553920 bytes is 32767.5 KB. 32767 is odd, so the half rounds up to 32768, one past the
    // largest signed 16-bit value.
    QTest::newRow("33553920, past 16 bits") << qint64(33553920) << qint64(32768);
    // The first factor is already qint64, so the product is formed in 64 bits and does not
    // overflow int.
    QTest::newRow("5 GB") << qint64(5) * 1024 * 1024 * 1024 << qint64(5) * 1024 * 1024;
}

void tst_PackAndGo::kilobytes()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, kb);
    QCOMPARE(PackAndGo::kilobytes(bytes), kb);
}

// The second argument picks the source: false measures the named file, and true asks freeSpace
// about the named folder.
void tst_PackAndGo::showFileSize()
{
    NotesFixture f;
    ScriptedPrompter prompter;
    PackAndGo pg(&prompter);
    // 1536 bytes is 1.5 KB, which rounds to the even 2.
    writeSized(f.path("note0.rtf"), 1536);
    QCOMPARE(pg.ShowFileSize(f.path("note0.rtf"), false), qint64(2));
    QString asked;
    // freeSpace is a replaceable function member. This lambda records the path it is asked about
    // and reports 5.5 KB, which rounds to 6 because 5 is odd.
    pg.freeSpace = [&asked](const QString &path) {
        asked = path;
        return qint64(5 * 1024 + 512);
    };
    QCOMPARE(pg.ShowFileSize(f.drive.path(), true), qint64(6));
    // The hook must receive the drive path unchanged.
    QCOMPARE(asked, f.drive.path());
}

// Every row packs a store whose note files have the given sizes (the index
// stays below 512 bytes) onto a disk with the given free bytes.
void tst_PackAndGo::pack_data()
{
    // The sizes go to note0.rtf, note1.rtf and so on. The command needs the sum of each file
    // rounded to KB, and that sum is set against the free bytes, also rounded.
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("earlierNotes");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("copied");

    const QList<qint64> mixed{512, 1536, 2560};
    // 100 and 511 bytes each round to 0 KB, and the index does too, so even a disk with no free
    // bytes is enough.
    QTest::newRow("all below 512 bytes fit a full disk")
        << QList<qint64>{100, 511} << qint64(0) << int(Prompter::Yes) << 0 << QStringList{PackConfirm} << true;
    // 512 rounds to 0, 1536 to 2 and 2560 to 2, for 4 KB in all; 4096 free bytes is exactly 4 KB.
    QTest::newRow("512, 1536 and 2560 bytes need 4 KB; 4 KB free is enough")
        << mixed << qint64(4096) << int(Prompter::Yes) << 0 << QStringList{PackConfirm} << true;
    // 3072 free bytes is 3 KB, below the 4 KB needed, so the error follows the confirmation and
    // nothing is copied.
    QTest::newRow("one KB short") << mixed << qint64(3072) << int(Prompter::Yes) << 0
                                  << QStringList{PackConfirm, tooLittleRoom(4)} << false;
    // 4607 bytes is about 4.499 KB, which rounds down to 4 KB, so the pack still fits.
    QTest::newRow("free space rounds too") << mixed << qint64(4607) << int(Prompter::Yes) << 0
                                           << QStringList{PackConfirm} << true;
    // The first answer is No, so only the confirmation is shown, even with a megabyte free.
    QTest::newRow("No writes nothing") << mixed << qint64(1 << 20) << int(Prompter::No) << 0
                                       << QStringList{PackConfirm} << false;
    // 40000000 bytes is 39062.5 KB; 39062 is even, so it stays, and the 100-byte note adds 0.
    QTest::newRow("a size beyond 16 bits is shown whole")
        << QList<qint64>{40000000, 100} << qint64(0) << int(Prompter::Yes) << 0
        << QStringList{PackConfirm, tooLittleRoom(39062)} << false;
    // Ten earlier 2000-byte notes sit on the disk. Their room is not counted as freed by the
    // replacements, so two 2 KB notes (4 KB) do not fit in 3 KB.
    QTest::newRow("an earlier larger pack gives back no room")
        << QList<qint64>{2048, 2048} << qint64(3 * 1024) << int(Prompter::Yes) << 10
        << QStringList{PackConfirm, tooLittleRoom(4)} << false;
    // With 4 KB free the pack succeeds. Only note0.rtf, note1.rtf and notes.ini are replaced, and
    // the earlier note2.rtf to note9.rtf stay on the disk.
    QTest::newRow("an earlier larger pack keeps its later files")
        << QList<qint64>{2048, 2048} << qint64(4 * 1024) << int(Prompter::Yes) << 10 << QStringList{PackConfirm}
        << true;
}

void tst_PackAndGo::pack()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(qint64, freeBytes);
    QFETCH(int, answer);
    QFETCH(int, earlierNotes);
    QFETCH(QStringList, asked);
    QFETCH(bool, copied);

    NotesFixture f;
    QStringList names;
    for (int k = 0; k < sizes.size(); ++k)
        names << QStringLiteral("Note %1").arg(k);
    f.seed(names);
    for (int k = 0; k < sizes.size(); ++k)
        writeSized(f.path(NotesFixture::noteName(k)), sizes.at(k));
    // Seeds an earlier pack on the drive, then overwrites each of its note files with 2000 bytes.
    if (earlierNotes > 0) {
        QStringList earlier;
        for (int k = 0; k < earlierNotes; ++k)
            earlier << QStringLiteral("Earlier %1").arg(k);
        NotesFixture::seedIn(f.drive.path(), earlier);
        for (int k = 0; k < earlierNotes; ++k)
            writeSized(f.drive.filePath(NotesFixture::noteName(k)), 2000);
    }
    const QMap<QString, QByteArray> local = contents(f.home.path());
    const QMap<QString, QByteArray> diskBefore = contents(f.drive.path());

    ScriptedPrompter prompter;
    // The single queued answer replies to the confirmation prompt.
    prompter.answers.enqueue(answer);
    PackAndGo pg(&prompter);
    // The real free space of the temporary folder is replaced, so each row decides the room.
    pg.freeSpace = [freeBytes](const QString &) { return freeBytes; };
    // pack takes the index of the last note, so the number of notes minus one.
    const PackAndGo::Outcome outcome = pg.pack(int(sizes.size()) - 1);

    // texts() lists every shown text in order, so this also proves that no other prompt appeared.
    QCOMPARE(prompter.texts(), asked);
    QCOMPARE(prompter.shown.at(0).caption, QStringLiteral("Pack and Go!"));
    QCOMPARE(prompter.shown.at(0).buttons, int(Prompter::YesNo));
    if (asked.size() > 1) {
        QCOMPARE(prompter.shown.at(1).caption, QStringLiteral("Error"));
        QCOMPARE(prompter.shown.at(1).icon, int(Prompter::Critical));
    }
    // Packing never touches the home store, whatever the outcome.
    QCOMPARE(contents(f.home.path()), local);
    QMap<QString, QByteArray> expected = diskBefore;
    if (copied) {
        QCOMPARE(outcome, PackAndGo::Outcome::Packed);
        // Copies replace their namesakes; other files on the disk stay.
        for (auto it = local.cbegin(); it != local.cend(); ++it)
            expected.insert(it.key(), it.value());
    } else {
        // Any outcome other than Packed must leave the disk byte for byte as it was.
        QVERIFY(outcome != PackAndGo::Outcome::Packed);
    }
    QCOMPARE(contents(f.drive.path()), expected);
}

// With note1.rtf removed, the single prompt shown is the error. No confirmation is asked first,
// the error names the missing path, and the disk stays empty.
void tst_PackAndGo::packRefusesMissingNoteFile()
{
    NotesFixture f;
    f.seed({"A", "B", "C"});
    QVERIFY(QFile::remove(f.path("note1.rtf")));
    ScriptedPrompter prompter;
    PackAndGo pg(&prompter);
    QCOMPARE(pg.pack(2), PackAndGo::Outcome::Failed);
    QCOMPARE(prompter.count("error"), 1);
    QCOMPARE(prompter.shown.size(), 1);
    QVERIFY(prompter.shown.at(0).text.contains(f.path("note1.rtf")));
    QVERIFY(NotesFixture::filesIn(f.drive.path()).isEmpty());
}

void tst_PackAndGo::diskWaitLoopAsksUntilDiskIsThere()
{
    NotesFixture f;
    f.seed({"A"});
    // Drive A is pointed through the environment at a folder that does not exist yet.
    const QString drive = f.drive.filePath("floppy");
    qputenv("QUORVANE_DRIVE_A", QFile::encodeName(drive));
    ScriptedPrompter prompter;
    int asks = 0;
    // The handler creates the drive folder during the third Insert Disk prompt. It answers Yes to
    // Yes/No prompts and Ok to the rest, so the wait loop must ask exactly three times and then go
    // on.
    prompter.onMessage = [&](const ScriptedPrompter::Shown &shown) {
        if (shown.text == InsertDisk && ++asks == 3)
            QDir().mkpath(drive);
        return shown.buttons == Prompter::YesNo ? int(Prompter::Yes) : int(Prompter::Ok);
    };
    PackAndGo pg(&prompter);
    QCOMPARE(pg.pack(0), PackAndGo::Outcome::Packed);

    QCOMPARE(prompter.texts(), (QStringList{PackConfirm, InsertDisk, InsertDisk, InsertDisk}));
    QCOMPARE(prompter.shown.at(1).caption, QStringLiteral("Insert Disk"));
    QCOMPARE(prompter.shown.at(1).icon, int(Prompter::Critical));
    QCOMPARE(prompter.shown.at(1).buttons, int(Prompter::OkCancel));
    // The detail line tells the user which folder stands for drive A:.
    QCOMPARE(prompter.shown.at(1).detail, "Drive A: is the folder " + drive + ".");
    // Once the folder appears, the single note and its index are copied into it.
    QCOMPARE(NotesFixture::filesIn(drive), QStringList({"note0.rtf", "notes.ini"}));
}

void tst_PackAndGo::diskWaitLoopCancelChangesNothing_data()
{
    QTest::addColumn<bool>("packing");
    QTest::newRow("Pack and Go") << true;
    QTest::newRow("Unpack") << false;
}

// Cancelling the Insert Disk prompt must end either command with Cancelled. The drive folder is
// not created, the home store is unchanged, and lastNote keeps its -1.
void tst_PackAndGo::diskWaitLoopCancelChangesNothing()
{
    QFETCH(bool, packing);
    NotesFixture f;
    f.seed({"A", "B"});
    const QString drive = f.drive.filePath("floppy");
    qputenv("QUORVANE_DRIVE_A", QFile::encodeName(drive));
    const QMap<QString, QByteArray> before = contents(f.home.path());
    ScriptedPrompter prompter;
    prompter.onMessage = [&](const ScriptedPrompter::Shown &shown) {
        if (shown.text == InsertDisk)
            return int(Prompter::Cancel); // Esc and the close button give Cancel too
        return shown.buttons == Prompter::YesNo ? int(Prompter::Yes) : int(Prompter::Ok);
    };
    PackAndGo pg(&prompter);
    int lastNote = -1;
    QCOMPARE(packing ? pg.pack(1) : pg.unpack(&lastNote), PackAndGo::Outcome::Cancelled);

    QCOMPARE(prompter.texts(), (QStringList{packing ? PackConfirm : UnpackConfirm, InsertDisk}));
    QCOMPARE(prompter.shown.at(1).buttons, int(Prompter::OkCancel));
    QCOMPARE(prompter.shown.at(1).detail, "Drive A: is the folder " + drive + ".");
    // The unpack confirmation itself names the drive folder in its detail; the pack confirmation
    // is not checked for this.
    if (!packing)
        QCOMPARE(prompter.shown.at(0).detail, "Drive A: is the folder " + drive + ".");
    QCOMPARE(contents(f.home.path()), before);
    QVERIFY(!QFileInfo::exists(drive));
    QCOMPARE(lastNote, -1);
}

void tst_PackAndGo::diskFolderIsAskedForOnceAndKept()
{
    NotesFixture f;
    f.seed({"A"});
    // With no drive A in the environment, the command asks for a disk folder through the
    // prompter's folder dialog.
    qunsetenv("QUORVANE_DRIVE_A");
    const QString settings = f.path("quorvane.conf");

    // Cancelling the folder dialog ends the command before any question.
    ScriptedPrompter cancelled;
    // This prompter has no queued folder, so the dialog is cancelled. The command shows nothing
    // more, and no settings file is written.
    QCOMPARE(PackAndGo(&cancelled).pack(0), PackAndGo::Outcome::Cancelled);
    QCOMPARE(cancelled.count("folder"), 1);
    QCOMPARE(cancelled.shown.size(), 1);
    QCOMPARE(cancelled.shown.at(0).caption, DiskFolder::title());
    QCOMPARE(cancelled.shown.at(0).text, DiskFolder::startFolder());
    QVERIFY(!QFileInfo::exists(settings));
    int lastNote = -1;
    // Unpack also asks for the folder once more and shows no message at all.
    QCOMPARE(PackAndGo(&cancelled).unpack(&lastNote), PackAndGo::Outcome::Cancelled);
    QCOMPARE(cancelled.count("folder"), 2);
    QCOMPARE(cancelled.count("message"), 0);

    ScriptedPrompter prompter;
    // The queued folder answers the dialog. texts() then holds the dialog's start folder before
    // the confirmation, and the choice is saved under SettingsKey::DiskFolder.
    prompter.folders.enqueue(f.drive.path());
    QCOMPARE(PackAndGo(&prompter).pack(0), PackAndGo::Outcome::Packed);
    QCOMPARE(prompter.texts(), (QStringList{DiskFolder::startFolder(), PackConfirm}));
    QCOMPARE(NotesFixture::filesIn(f.drive.path()), QStringList({"note0.rtf", "notes.ini"}));
    AppSettings kept(settings);
    QVERIFY(kept.load());
    QCOMPARE(kept.value(SettingsKey::DiskFolder), f.drive.path());

    // A new run finds the choice in the settings file and asks no more.
    ScriptedPrompter later;
    // A fresh prompter with no queued folders: unpack reads the saved folder and shows only its
    // confirmation. lastNote still holds -1 from the cancelled unpack.
    QCOMPARE(PackAndGo(&later).unpack(&lastNote), PackAndGo::Outcome::Unpacked);
    QCOMPARE(later.texts(), QStringList{UnpackConfirm});
    QCOMPARE(later.shown.at(0).detail, "Drive A: is the folder " + f.drive.path() + ".");
}

void tst_PackAndGo::unusableDiskFolderIsAskedForAgain_data()
{
    QTest::addColumn<QString>("kind");
    // When true, the bad path is written to the settings as the kept choice. When false, it is the
    // first answer of the folder dialog.
    QTest::addColumn<bool>("saved"); // the kept choice, else one given in the dialog
    QTest::addColumn<QString>("complaint");

    // "gone" creates nothing at the bad path, so the kept folder does not exist.
    QTest::newRow("a kept folder that has disappeared") << "gone" << true << "no longer exists";
    QTest::newRow("a kept file, not a folder") << "file" << true << "is not a folder";
    QTest::newRow("a kept folder on a read-only medium") << "readonly" << true << "cannot be written to";
    QTest::newRow("a file chosen in the dialog") << "file" << false << "is not a folder";
    QTest::newRow("a read-only folder chosen in the dialog") << "readonly" << false << "cannot be written to";
}

void tst_PackAndGo::unusableDiskFolderIsAskedForAgain()
{
    QFETCH(QString, kind);
    QFETCH(bool, saved);
    QFETCH(QString, complaint);

    NotesFixture f;
    f.seed({"A"});
    qunsetenv("QUORVANE_DRIVE_A");
    QTemporaryDir place;
    QString bad = place.filePath("disk");
    // Lazily unmounts a tmpfs on scope exit, and only when a path was mounted. It is declared
    // after `place`, so it is destroyed first and the unmount runs before the temporary folder is
    // removed.
    struct Mount {
        QString path;
        ~Mount()
        {
            if (!path.isEmpty())
                QProcess::execute("umount", {"-l", path});
        }
    } mount;
    if (kind == "file") {
        NotesFixture::writeFile(bad, "not a disk");
    } else if (kind == "readonly") {
        // Mounting needs root, so the read-only rows are skipped otherwise.
        if (geteuid() != 0)
            QSKIP("mounting a read-only tmpfs needs root");
        QVERIFY(QDir().mkpath(bad));
        // A read-only tmpfs gives a folder that exists but cannot be written to.
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "ro,size=16k", "tmpfs", bad}) != 0)
            QSKIP("mount -t tmpfs -o ro failed");
        mount.path = bad;
    }
    ScriptedPrompter prompter;
    if (saved)
        QVERIFY(AppSettings(f.path("quorvane.conf")).setValue(SettingsKey::DiskFolder, bad));
    else
        prompter.folders.enqueue(bad);
    // The usable drive folder is always queued last, as the answer after the bad one is refused.
    prompter.folders.enqueue(f.drive.path());

    // The bad folder is refused with exactly one error that names it and says why, with a
    // non-empty detail. The dialog is then shown once more, the pack completes there, and the good
    // folder replaces the bad one in the settings.
    QCOMPARE(PackAndGo(&prompter).pack(0), PackAndGo::Outcome::Packed);
    QCOMPARE(prompter.count("error"), 1);
    const QString error = prompter.texts("error").at(0);
    QVERIFY2(error.contains(bad) && error.contains(complaint), qPrintable(error));
    // texts() and shown share indices, so the error's position in texts() finds its full record.
    QVERIFY(!prompter.shown.at(prompter.texts().indexOf(error)).detail.isEmpty());
    // A kept choice is checked before any dialog, so only the replacement is asked; a dialog
    // choice means two dialogs.
    QCOMPARE(prompter.count("folder"), saved ? 1 : 2);
    QCOMPARE(prompter.texts("message"), QStringList{PackConfirm});
    QCOMPARE(NotesFixture::filesIn(f.drive.path()), QStringList({"note0.rtf", "notes.ini"}));
    AppSettings kept(f.path("quorvane.conf"));
    QVERIFY(kept.load());
    QCOMPARE(kept.value(SettingsKey::DiskFolder), f.drive.path());
}

void tst_PackAndGo::diskFolderItemChangesTheChoice()
{
    NotesFixture f;
    f.seed({"A"});
    qunsetenv("QUORVANE_DRIVE_A");
    ScriptedPrompter prompter;
    NotesWindow window(&prompter);
    window.open();
    auto *menu = window.findChild<QMenu *>("mnuPackGo");
    QVERIFY(menu);
    QCOMPARE(menu->actions().constLast()->objectName(), QStringLiteral("mnuDiskFolder"));
    // The item text ends in U+2026, a single ellipsis character.
    QCOMPARE(menu->actions().constLast()->text(), QStringLiteral("&Disk folder\u2026"));

    prompter.folders.enqueue(f.drive.path());
    // Triggering the item opens the folder dialog and saves the queued answer.
    menu->actions().constLast()->trigger();
    QCOMPARE(prompter.count("folder"), 1);
    AppSettings kept(f.path("quorvane.conf"));
    QVERIFY(kept.load());
    QCOMPARE(kept.value(SettingsKey::DiskFolder), f.drive.path());

    // Cancelled, the choice stays; Pack and Go then uses it without asking.
    menu->actions().constLast()->trigger();
    QVERIFY(kept.load());
    QCOMPARE(kept.value(SettingsKey::DiskFolder), f.drive.path());
    // Clearing the record makes texts() begin at the pack's own prompts.
    prompter.shown.clear();
    window.findChild<QAction *>("mnuPack")->trigger();
    // The pack asks no folder question and ends with a summary that counts the notes and names the
    // folder.
    QCOMPARE(prompter.texts(), QStringList({PackConfirm, "1 note packed to " + f.drive.path() + "."}));
    QCOMPARE(NotesFixture::filesIn(f.drive.path()), QStringList({"note0.rtf", "notes.ini"}));
}

void tst_PackAndGo::defaultDriveNeedsMountedMedium()
{
    qunsetenv("QUORVANE_DRIVE_A");
    // Without the environment variable, drive A defaults to this path.
    QCOMPARE(PackAndGo::driveA(), QStringLiteral("/media/floppy0"));
    QTemporaryDir plain;
    // A plain temporary folder is not a mount point. The root always is, and /proc is too where
    // procfs is present, which /proc/self shows.
    QVERIFY(!PackAndGo::isMountPoint(plain.path()));
    QVERIFY(PackAndGo::isMountPoint(QStringLiteral("/")));
    if (QFileInfo(QStringLiteral("/proc/self")).exists())
        QVERIFY(PackAndGo::isMountPoint(QStringLiteral("/proc")));
}

void tst_PackAndGo::repackSmallerStoreThenUnpack()
{
    NotesFixture f;
    QStringList ten;
    for (int k = 0; k < 10; ++k)
        ten << QStringLiteral("Note %1").arg(k);
    f.seed(ten);
    ScriptedPrompter prompter;
    PackAndGo pg(&prompter);
    // The same PackAndGo packs ten notes, then the store is reseeded with its first five and
    // packed again.
    QCOMPARE(pg.pack(9), PackAndGo::Outcome::Packed);
    f.seed(ten.mid(0, 5));
    QCOMPARE(pg.pack(4), PackAndGo::Outcome::Packed);

    // The second pack writes the five-note index but does not remove note5.rtf to note9.rtf left
    // by the first.
    QCOMPARE(NotesFixture::readAll(f.drive.filePath("notes.ini")), NotesFixture::indexBytes(ten.mid(0, 5)));
    QVERIFY(QFile::exists(f.drive.filePath("note9.rtf")));
    int lastNote = -1;
    // Unpack takes its last note from the disk's index, so it gives 4, not 9.
    QCOMPARE(pg.unpack(&lastNote), PackAndGo::Outcome::Unpacked);
    QCOMPARE(lastNote, 4);
    QCOMPARE(prompter.texts(), (QStringList{PackConfirm, PackConfirm, UnpackConfirm}));
}

void tst_PackAndGo::unpack_data()
{
    QTest::addColumn<QStringList>("disk"); // empty: nothing on the disk
    QTest::addColumn<QString>("missing");  // a note file removed from the disk
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("outcome");

    const QStringList xy{"X", "Y"};
    // The disk holds two notes against four local ones; Ok restores them.
    QTest::newRow("restores a smaller store") << xy << QString() << int(Prompter::Ok) << QStringList{UnpackConfirm}
                                              << int(PackAndGo::Outcome::Unpacked);
    QTest::newRow("Cancel changes nothing") << xy << QString() << int(Prompter::Cancel) << QStringList{UnpackConfirm}
                                            << int(PackAndGo::Outcome::Cancelled);
    // With nothing on the disk, Ok leads to the NoInformation error and the NoIndex outcome.
    QTest::newRow("an empty disk holds no information")
        << QStringList() << QString() << int(Prompter::Ok) << QStringList{UnpackConfirm, NoInformation}
        << int(PackAndGo::Outcome::NoIndex);
    // The disk index names note1.rtf, but the file is gone. Only the confirmation counts as a
    // message; the error is counted apart.
    QTest::newRow("a note file missing on the disk changes nothing")
        << xy << "note1.rtf" << int(Prompter::Ok) << QStringList{UnpackConfirm} << int(PackAndGo::Outcome::Failed);
}

void tst_PackAndGo::unpack()
{
    QFETCH(QStringList, disk);
    QFETCH(QString, missing);
    QFETCH(int, answer);
    QFETCH(QStringList, asked);
    QFETCH(int, outcome);

    NotesFixture f;
    const QStringList local{"A", "B", "C", "D"};
    f.seed(local);
    if (!disk.isEmpty())
        NotesFixture::seedIn(f.drive.path(), disk);
    if (!missing.isEmpty())
        QVERIFY(QFile::remove(f.drive.filePath(missing)));
    const QMap<QString, QByteArray> before = contents(f.home.path());
    const QMap<QString, QByteArray> onDisk = contents(f.drive.path());

    ScriptedPrompter prompter;
    prompter.answers.enqueue(answer);
    PackAndGo pg(&prompter);
    int lastNote = -1;
    QCOMPARE(int(pg.unpack(&lastNote)), outcome);

    // texts("message") keeps only message prompts, so errors are left out of this comparison.
    QCOMPARE(prompter.texts("message"), asked);
    QCOMPARE(prompter.shown.at(0).caption, QStringLiteral("Unpack"));
    QCOMPARE(prompter.shown.at(0).buttons, int(Prompter::OkCancel));
    // Unpacking never changes the disk, whatever the outcome.
    QCOMPARE(contents(f.drive.path()), onDisk);
    if (outcome == int(PackAndGo::Outcome::Unpacked)) {
        // lastNote is the index of the disk's last note: two disk notes give 1.
        QCOMPARE(lastNote, int(disk.size()) - 1);
        // Each disk file, index included, replaces its namesake at home; note2.rtf and note3.rtf
        // are not on the disk and stay.
        QMap<QString, QByteArray> expected = before;
        for (auto it = onDisk.cbegin(); it != onDisk.cend(); ++it)
            expected.insert(it.key(), it.value());
        QCOMPARE(contents(f.home.path()), expected);
        // Local notes above the restored last note stay in place.
        QCOMPARE(f.body(3), NotesFixture::bodyOf("D"));
    } else {
        QCOMPARE(contents(f.home.path()), before);
    }
    // Only the empty disk shows a second prompt, and it is a critical error.
    if (outcome == int(PackAndGo::Outcome::NoIndex)) {
        QCOMPARE(prompter.shown.at(1).caption, QStringLiteral("Error"));
        QCOMPARE(prompter.shown.at(1).icon, int(Prompter::Critical));
    }
    // The missing file gives one error that names its full disk path.
    if (!missing.isEmpty()) {
        QCOMPARE(prompter.count("error"), 1);
        QVERIFY(prompter.texts("error").at(0).contains(f.drive.filePath(missing)));
    }
}

void tst_PackAndGo::unpackFailingCopyChangesNothing()
{
    NotesFixture f;
    f.seed({"A", "B", "C"});
    NotesFixture::seedIn(f.drive.path(), {"X", "Y", "Z"});
    // The copy of note 1 cannot land: something is in the way.
    NotesFixture::blockWrites(f.path("note1.rtf.part"));
    const QMap<QString, QByteArray> before = contents(f.home.path());

    ScriptedPrompter prompter;
    PackAndGo pg(&prompter);
    int lastNote = -1;
    // note0.rtf could already have been copied, yet the home folder must be exactly as before, so
    // the unpack is all or nothing, and lastNote stays -1.
    QCOMPARE(pg.unpack(&lastNote), PackAndGo::Outcome::Failed);
    QCOMPARE(prompter.count("error"), 1);
    QCOMPARE(contents(f.home.path()), before);
    QCOMPARE(lastNote, -1);
}

void tst_PackAndGo::unpackShowsTheRestoredNotes()
{
    NotesFixture f;
    f.seed({"A", "B", "C"});
    NotesFixture::seedIn(f.drive.path(), {"X", "Y"});
    ScriptedPrompter prompter;
    NotesWindow window(&prompter);
    window.open();
    auto *list = window.findChild<QListWidget *>("lstMain");
    auto *editor = window.findChild<RichTextBox *>("rtbMain");
    // Selecting row 2 and typing leaves an unsaved edit, which textChanged confirms.
    list->setCurrentRow(2);
    QTest::keyClicks(editor->viewport(), "Pending ");
    QVERIFY(window.textChanged());

    window.findChild<QAction *>("mnuUnpack")->trigger();

    // No question about the pending edits: they are dropped, not written
    // over a restored note. The local note 2, which the restored index does
    // not name, is kept and shown as a recovered note.
    // The window shows again at once, and says where the notes came from.
    QCOMPARE(prompter.texts().size(), 3);
    QCOMPARE(prompter.texts().at(0), UnpackConfirm);
    QVERIFY(prompter.texts().at(1).contains(QLatin1String("note2.rtf")));
    QCOMPARE(prompter.texts().at(2), "2 notes unpacked from " + f.drive.path() + ".");
    QCOMPARE(prompter.shown.at(2).caption, QStringLiteral("Unpack"));
    QVERIFY(window.isVisible());
    QVERIFY(window.isLoaded());
    // The pending text never reached note2.rtf: it still holds C's body.
    QCOMPARE(f.body(2), NotesFixture::bodyOf("C"));
    // The restored index names two notes and note2.rtf is added as a third under a recovered name,
    // so the last note is 2 and that note is current.
    QCOMPARE(window.store().lastNote(), 2);
    QCOMPARE(window.store().noteNames().at(2), QStringLiteral("Recovered from note2.rtf"));
    QCOMPARE(window.store().currentNote(), 2);
    QCOMPARE(window.listIndex(), -1);
    // The label and editor show the recovered note, and the edit flag is cleared because the
    // editor now matches the file.
    QCOMPARE(window.findChild<QLabel *>("lblName")->text(), QStringLiteral("Recovered from note2.rtf"));
    QCOMPARE(editor->text(), NotesFixture::bodyOf("C"));
    QVERIFY(!window.textChanged());
    // The list shows all three names, the restored X and Y first.
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(1)->text(), QStringLiteral("Y"));
    // The home index is rewritten with the recovered name appended.
    QCOMPARE(NotesFixture::readAll(f.path("notes.ini")), NotesFixture::indexBytes({"X", "Y", "Recovered from note2.rtf"}));
}

void tst_PackAndGo::packTakesSavedNotesOnly()
{
    NotesFixture f;
    f.seed({"A", "B"});
    ScriptedPrompter prompter;
    NotesWindow window(&prompter);
    window.open();
    // Typing marks the first note as changed without saving it.
    QTest::keyClicks(window.findChild<RichTextBox *>("rtbMain")->viewport(), "Unsaved ");

    // The real free space of the temporary folder.
    window.findChild<QAction *>("mnuPack")->trigger();
    // The summary is captioned "Pack and Go", while the confirmation is captioned "Pack and Go!".
    QCOMPARE(prompter.texts(), QStringList({PackConfirm, "2 notes packed to " + f.drive.path() + "."}));
    QCOMPARE(prompter.shown.at(1).caption, QStringLiteral("Pack and Go"));
    // The disk copy holds the saved body, not the typed text, and the disk matches the home folder
    // exactly.
    QCOMPARE(NotesFixture::textOf(f.drive.filePath("note0.rtf")), NotesFixture::bodyOf("A"));
    QCOMPARE(contents(f.drive.path()), contents(f.home.path()));
    // Packing does not save or clear the pending edit.
    QVERIFY(window.textChanged());
}

// A planted link noteN.rtf.part -> some file must leave that file untouched:
// the copy is made exclusively, never through a link.
void tst_PackAndGo::packNeverWritesThroughAPlantedLink()
{
    NotesFixture f;
    f.seed({"A", "B"});
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("precious.txt");
    NotesFixture::writeFile(victim, "precious");
    // The link sits at the staging name of note1.rtf on the disk.
    QVERIFY(QFile::link(victim, f.drive.filePath("note1.rtf.part")));
    // A stale copy from a killed run goes too.
    NotesFixture::writeFile(f.drive.filePath("note0.rtf.part"), "stale");

    ScriptedPrompter prompter;
    PackAndGo pg(&prompter);
    QCOMPARE(pg.pack(1), PackAndGo::Outcome::Packed);
    // The linked file is unchanged and no .part file is left, because the disk equals home.
    // note1.rtf itself is a regular file, not the planted link.
    QCOMPARE(NotesFixture::readAll(victim), QByteArray("precious"));
    QCOMPARE(contents(f.drive.path()), contents(f.home.path()));
    QVERIFY(!QFileInfo(f.drive.filePath("note1.rtf")).isSymLink());
}

// A copy that fails half-way (an immutable file in the way) puts every file
// back: the disk or the notes hold what they held, nothing .part or .old stays,
// and the window's names are those of the files.
void tst_PackAndGo::failureHalfwayUndoes_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Pack and Go") << "pack";
    QTest::newRow("Unpack") << "unpack";
}

void tst_PackAndGo::failureHalfwayUndoes()
{
    QFETCH(QString, command);
    NotesFixture f;
    f.seed({"A", "B", "C", "D"});
    NotesFixture::seedIn(f.drive.path(), {"W", "X", "Y", "Z"});
    // The stuck file is in the command's target: the disk for pack, home for unpack. Index 2 lets
    // earlier files be copied before the failure.
    const QString stuckPath = (command == "pack" ? f.drive.path() : f.home.path()) + "/note2.rtf";
    Immutable stuck(stuckPath);
    // stuck.set reports whether the file could be made immutable; otherwise the test is skipped.
    if (!stuck.set)
        QSKIP("this file system cannot make a file immutable (needs root and ext4 or tmpfs)");
    const QMap<QString, QByteArray> home = contents(f.home.path());
    const QMap<QString, QByteArray> disk = contents(f.drive.path());

    ScriptedPrompter prompter;
    NotesWindow window(&prompter);
    window.open();
    window.findChild<QAction *>(command == "pack" ? "mnuPack" : "mnuUnpack")->trigger();

    // One error names the stuck path, both folders hold exactly what they held, and the window
    // keeps its four names, stays visible and lists four rows.
    QCOMPARE(prompter.count("error"), 1);
    QVERIFY(prompter.texts("error").at(0).contains(stuckPath));
    QCOMPARE(contents(f.home.path()), home);
    QCOMPARE(contents(f.drive.path()), disk);
    QCOMPARE(window.store().noteNames(), QStringList({"A", "B", "C", "D"}));
    QVERIFY(window.isVisible());
    QCOMPARE(window.findChild<QListWidget *>("lstMain")->count(), 4);
}

// A target that is not a file (a folder) is refused before anything changes.
void tst_PackAndGo::refusedTargetChangesNothing()
{
    NotesFixture f;
    f.seed({"A", "B", "C", "D"});
    NotesFixture::seedIn(f.drive.path(), {"W", "X", "Y", "Z"});
    NotesFixture::blockWrites(f.drive.filePath("note3.rtf"));
    const QMap<QString, QByteArray> disk = contents(f.drive.path());

    ScriptedPrompter prompter;
    PackAndGo pg(&prompter);
    // The refusal comes before any copy: even note0.rtf to note2.rtf on the disk keep their old
    // bytes.
    QCOMPARE(pg.pack(3), PackAndGo::Outcome::Failed);
    QCOMPARE(prompter.count("error"), 1);
    QVERIFY(prompter.texts("error").at(0).contains(f.drive.filePath("note3.rtf")));
    QCOMPARE(contents(f.drive.path()), disk);
    QVERIFY(QFileInfo(f.drive.filePath("note3.rtf")).isDir());
}

void tst_PackAndGo::recoveryActsOnlyWhereTheCopyWasMade_data()
{
    QTest::addColumn<QString>("operation");
    // OTHER is an absolute foreign folder, RELATIVE is that folder's bare name, HOME is the data
    // folder and DRIVE is the disk folder.
    QTest::addColumn<QString>("folder"); // OTHER, RELATIVE, HOME or DRIVE
    QTest::addColumn<QByteArray>("marker"); // on the disk folder; empty for none

    QTest::newRow("Pack, another folder") << "pack" << "OTHER" << QByteArray();
    QTest::newRow("Pack, a relative folder") << "pack" << "RELATIVE" << QByteArray();
    QTest::newRow("Pack, the data folder") << "pack" << "HOME" << QByteArray();
    QTest::newRow("Unpack, another folder") << "unpack" << "OTHER" << QByteArray();
    QTest::newRow("Pack, another disk without a marker") << "pack" << "DRIVE" << QByteArray();
    // The marker's id, "another", differs from the journal's id, "mine", and the DRIVE placeholder
    // is replaced with the drive path before writing.
    QTest::newRow("Pack, another disk with another marker")
        << "pack" << "DRIVE" << QByteArray("id=another\r\noperation=pack\r\nfolder=DRIVE\r\n");
}

// A journal is acted on only in the folder its copy was made in, and for
// Pack and Go only on the disk that carries its marker: anything else is
// kept as it is and reported.
void tst_PackAndGo::recoveryActsOnlyWhereTheCopyWasMade()
{
    QFETCH(QString, operation);
    QFETCH(QString, folder);
    QFETCH(QByteArray, marker);

    NotesFixture f;
    QTemporaryDir other;
    const QStringList names{"One", "Two", "Three"};
    f.seed(names);
    NotesFixture::seedIn(other.path(), {"Theirs 0", "Theirs 1", "Theirs 2"});
    NotesFixture::seedIn(f.drive.path(), {"Disk B 0", "Disk B 1", "Disk B 2"});
    // A leftover .old file sits in the foreign folder and on the disk, so a recovery that acted
    // there would have something to change.
    NotesFixture::writeFile(other.filePath("note1.rtf.old"), "older");
    NotesFixture::writeFile(f.drive.filePath("note1.rtf.old"), "older");
    const QString cwd = QDir::currentPath();
    // The current folder becomes the parent of `other`, so the RELATIVE name resolves to that
    // foreign folder. It is set back after recover.
    QVERIFY(QDir::setCurrent(QFileInfo(other.path()).path()));
    const QString named = folder == "OTHER"      ? other.path()
                          : folder == "RELATIVE" ? QFileInfo(other.path()).fileName()
                          : folder == "HOME"     ? f.home.path()
                                                 : f.drive.path();
    if (!marker.isEmpty())
        NotesFixture::writeFile(f.drive.filePath("notes.marker"), marker.replace("DRIVE", f.drive.path().toUtf8()));
    // The undo of a copy whose every target was new removes them all.
    const QByteArray journal = "id=mine\r\noperation=" + operation.toUtf8() + "\r\nphase=undo\r\nfolder="
                               + named.toUtf8() + "\r\nlast=2\r\nfresh=0-3\r\n";
    // The journal is written in the home folder, where recover looks for it.
    NotesFixture::writeFile(f.path("notes.journal"), journal);
    const QMap<QString, QByteArray> home = contents(f.home.path());
    const QMap<QString, QByteArray> theirs = contents(other.path());
    const QMap<QString, QByteArray> disk = contents(f.drive.path());

    const NoteJournal::Recovery recovery = NoteJournal::recover(f.home.path());
    QVERIFY(QDir::setCurrent(cwd));
    // Every row expects no notice and exactly one problem that names the journal's folder, while
    // all three folders stay byte for byte as they were, .old files included.
    QCOMPARE(recovery.notice, QString());
    QCOMPARE(recovery.problems.size(), 1);
    QVERIFY(recovery.problems.at(0).what.contains(named));
    QVERIFY(contents(f.home.path()) == home);
    QVERIFY(contents(other.path()) == theirs);
    QVERIFY(contents(f.drive.path()) == disk);
}

// QTEST_MAIN supplies main and runs the class. The moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(tst_PackAndGo)
#include "tst_packandgo.moc"

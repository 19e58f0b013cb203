#include "fulldisk.h"
#include "instancelock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Every file under `folder` with a digest of its bytes.
QStringList snapshot(const QString &folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QByteArray digest;
        if (file.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
        entries << QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + QString::fromLatin1(digest);
    }
    entries.sort();
    return entries;
}

} // namespace

// The lock against the real program, each copy its own process.
class tst_InstanceLock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void runningProgramHoldsItsFolder();
    void killedProgramsLockIsTakenOver();
    void normalEndReleasesTheLock();
    void damagedLockIsTakenOver_data();
    void damagedLockIsTakenOver();
    void noLockWhereNoneCanBeMade();
    void oddLockFilesNeverKeepALoneUserOut_data();
    void oddLockFilesNeverKeepALoneUserOut();
    void fullFolderStillLocks();

private:
    // The program in the test's folder; QUORVANE_QUIT_AFTER_SHOW ends it right after its start.
    std::unique_ptr<QProcess> run(bool quitAfterShow);
    QString lockPath() const { return m_dir->filePath(InstanceLock::FileName); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_first;
};

void tst_InstanceLock::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_InstanceLock::cleanup()
{
    if (m_first && m_first->state() != QProcess::NotRunning) {
        m_first->kill();
        m_first->waitForFinished();
    }
    m_first.reset();
    m_dir.reset();
}

std::unique_ptr<QProcess> tst_InstanceLock::run(bool quitAfterShow)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVANE_HOME"), m_dir->path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (quitAfterShow)
        env.insert(QStringLiteral("QUORVANE_QUIT_AFTER_SHOW"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("QUORVANE_QUIT_AFTER_SHOW"));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QStringLiteral(QUORVANE_APP), QStringList());
    return process;
}

void tst_InstanceLock::runningProgramHoldsItsFolder()
{
    m_first = run(false);
    QVERIFY(m_first->waitForStarted());
    // Started: the lock is taken before the settings file is made.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_dir->filePath(QStringLiteral("QV.ini"))), 15000);
    QVERIFY(QFileInfo::exists(lockPath()));
    const QStringList before = snapshot(m_dir->path());

    InstanceLock second(m_dir->path());
    QCOMPARE(second.acquire(), InstanceLock::Result::HeldElsewhere);
    QCOMPARE(second.holder(), m_first->processId());
    QVERIFY(!second.isLocked());
    QVERIFY2(second.heldElsewhereMessage().contains(QDir::toNativeSeparators(m_dir->path())),
             qPrintable(second.heldElsewhereMessage()));
    // Trying changed nothing in the folder.
    QCOMPARE(snapshot(m_dir->path()), before);
    QCOMPARE(m_first->state(), QProcess::Running);
}

void tst_InstanceLock::killedProgramsLockIsTakenOver()
{
    m_first = run(false);
    QVERIFY(m_first->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_dir->filePath(QStringLiteral("QV.ini"))), 15000);
    const qint64 killed = m_first->processId();
    m_first->kill(); // SIGKILL: no chance to remove its lock
    QVERIFY(m_first->waitForFinished());
    QVERIFY(QFileInfo::exists(lockPath()));

    // A new start goes on as usual (a second copy would wait on its message
    // box here) and ends normally, taking its lock with it.
    std::unique_ptr<QProcess> next = run(true);
    QVERIFY(next->waitForStarted());
    QVERIFY2(next->waitForFinished(15000), "the new start did not take the stale lock over");
    QCOMPARE(next->exitStatus(), QProcess::NormalExit);
    QCOMPARE(next->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(lockPath()));

    // The same for the class itself.
    m_first = run(false);
    QVERIFY(m_first->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lockPath()), 15000);
    QTRY_VERIFY(InstanceLock(m_dir->path()).holder() == m_first->processId());
    m_first->kill();
    QVERIFY(m_first->waitForFinished());
    InstanceLock mine(m_dir->path());
    QCOMPARE(mine.acquire(), InstanceLock::Result::Acquired);
    QCOMPARE(mine.holder(), QCoreApplication::applicationPid());
    QVERIFY(killed != mine.holder());
}

void tst_InstanceLock::normalEndReleasesTheLock()
{
    std::unique_ptr<QProcess> once = run(true);
    QVERIFY(once->waitForStarted());
    QVERIFY(once->waitForFinished(15000));
    QCOMPARE(once->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(lockPath()));

    {
        InstanceLock lock(m_dir->path());
        QCOMPARE(lock.acquire(), InstanceLock::Result::Acquired);
        QVERIFY(QFileInfo::exists(lockPath()));
    }
    QVERIFY(!QFileInfo::exists(lockPath()));
}

void tst_InstanceLock::damagedLockIsTakenOver_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("robustness: an empty lock file (a power cut)") << QByteArray();
    QTest::newRow("robustness: a lock file naming no process") << QByteArray("garbage\n");
}

void tst_InstanceLock::damagedLockIsTakenOver()
{
    QFETCH(QByteArray, contents);
    {
        QFile file(lockPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(contents), contents.size());
    }
    // The program starts as usual rather than waiting on "already running".
    std::unique_ptr<QProcess> once = run(true);
    QVERIFY(once->waitForStarted());
    QVERIFY2(once->waitForFinished(15000), "a damaged lock file kept the program out");
    QCOMPARE(once->exitCode(), 0);
    QVERIFY(!QFileInfo::exists(lockPath()));
}

void tst_InstanceLock::noLockWhereNoneCanBeMade()
{
    InstanceLock lock(m_dir->filePath(QStringLiteral("no/such/folder")));
    QCOMPARE(lock.acquire(), InstanceLock::Result::Failed);
    QVERIFY(!lock.errorString().isEmpty());
    QVERIFY(!lock.isLocked());
}

void tst_InstanceLock::oddLockFilesNeverKeepALoneUserOut_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("spare"); // the lock file is worked around, and said so

    QTest::newRow("a FIFO") << "fifo" << true;
    QTest::newRow("a device") << "device" << true;
    QTest::newRow("a folder") << "folder" << true;
    QTest::newRow("a dangling link") << "dangling" << true;
    QTest::newRow("a link to a file elsewhere") << "link" << true;
    QTest::newRow("a stale lock that cannot be removed") << "immutable" << true;
    QTest::newRow("a live process that is not Quorvane") << "reused" << false;
}

// A lone user always gets in, and the start never waits on the lock file;
// a second copy still finds the folder held.
void tst_InstanceLock::oddLockFilesNeverKeepALoneUserOut()
{
    QFETCH(QString, kind);
    QFETCH(bool, spare);

    QTemporaryDir elsewhere;
    const QByteArray path = QFile::encodeName(lockPath());
    bool immutable = false;
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == QLatin1String("device")) {
        if (::mknod(path.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            QSKIP("making a device node needs root");
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(lockPath()));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("gone")), lockPath()));
    } else if (kind == QLatin1String("link")) {
        QFile target(elsewhere.filePath(QStringLiteral("theirs")));
        QVERIFY(target.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(target.fileName(), lockPath()));
    } else {
        QFile file(lockPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Process 1 is alive, and holds no lock on this file.
        file.write(kind == QLatin1String("reused") ? "1\nlocalhost\nquorvane\n" : "99999999\nlocalhost\nquorvane\n");
        file.close();
        if (kind == QLatin1String("immutable")) {
            immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), lockPath()}) == 0;
            if (!immutable)
                QSKIP("this file system has no immutable files");
        }
    }
    const auto unlock = qScopeGuard([&] {
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), lockPath()});
    });
    struct stat before {};
    QCOMPARE(::lstat(path.constData(), &before), 0);

    // The program starts and ends as usual.
    std::unique_ptr<QProcess> once = run(true);
    QVERIFY(once->waitForStarted());
    QVERIFY2(once->waitForFinished(15000), "the start waited on the lock file");
    QCOMPARE(once->exitCode(), 0);

    {
        InstanceLock first(m_dir->path());
        QCOMPARE(first.acquire(), InstanceLock::Result::Acquired);
        QCOMPARE(!first.notice().isEmpty(), spare);
        InstanceLock second(m_dir->path());
        QCOMPARE(second.acquire(), InstanceLock::Result::HeldElsewhere);
    }
    // The odd file is left as it was (a stale lock may be taken over).
    struct stat after {};
    QCOMPARE(::lstat(path.constData(), &after), kind == QLatin1String("reused") ? -1 : 0);
    if (kind != QLatin1String("reused"))
        QCOMPARE(after.st_mode, before.st_mode);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(InstanceLock::SpareFileName)));
}

// A full data folder at the very first start still gets its lock, made
// before anything else is written: a second copy stays out.
void tst_InstanceLock::fullFolderStillLocks()
{
    FullDisk disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.skipReason()));
    QVERIFY(disk.fill());
    m_dir = std::make_unique<QTemporaryDir>(disk.filePath(QStringLiteral("home-XXXXXX")));
    if (!m_dir->isValid()) { // the folder itself may not fit: make room for it alone
        disk.empty();
        m_dir = std::make_unique<QTemporaryDir>(disk.filePath(QStringLiteral("home-XXXXXX")));
        QVERIFY(disk.fill());
    }
    QVERIFY(m_dir->isValid());

    m_first = run(false);
    QVERIFY(m_first->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lockPath()) || m_first->state() == QProcess::NotRunning, 15000);
    if (m_first->state() == QProcess::NotRunning) {
        // No lock could be made: it said so and left, writing nothing.
        QCOMPARE(m_first->exitCode(), 1);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        return;
    }
    InstanceLock second(m_dir->path());
    QCOMPARE(second.acquire(), InstanceLock::Result::HeldElsewhere);
    m_first->kill();
    m_first->waitForFinished();
    m_first.reset();
    m_dir.reset();
}

QTEST_MAIN(tst_InstanceLock)
#include "tst_instancelock.moc"

#include "instancelock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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

QTEST_MAIN(tst_InstanceLock)
#include "tst_instancelock.moc"

// One draft write of a post of each size: the RTF of the whole post written
// crash-safely into the drafts folder, as the keeper's timer does it.

#include "draftkeeper.h"
#include "postgenerator.h"
#include "rtfreader.h"

#include <QTemporaryDir>
#include <QTest>

class BenchDrafts : public QObject
{
    Q_OBJECT

private slots:
    void writePost_data();
    void writePost();
};

void BenchDrafts::writePost_data()
{
    QTest::addColumn<qsizetype>("bytes");
    QTest::newRow("a post of 10 KB") << qsizetype(10'000);
    QTest::newRow("a post of 100 KB") << qsizetype(100'000);
    QTest::newRow("a post of 1 MB") << qsizetype(1'000'000);
}

void BenchDrafts::writePost()
{
    QFETCH(qsizetype, bytes);
    QTextDocument post;
    RtfReader reader;
    QVERIFY(reader.read(PostGenerator::rtf(bytes), &post).ok);
    QTemporaryDir dir;
    DraftKeeper keeper(dir.filePath(QStringLiteral("drafts")));
    keeper.start();
    int written = 0;
    connect(&keeper, &DraftKeeper::written, this, [&written] { ++written; });
    QBENCHMARK {
        keeper.postChanged(&post);
        keeper.flush();
    }
    QVERIFY(written > 0);
}

QTEST_MAIN(BenchDrafts)
#include "bench_drafts.moc"

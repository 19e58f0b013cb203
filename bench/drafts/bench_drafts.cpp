// One draft write of a post of each size: the RTF of the whole post written
// crash-safely into the drafts folder, as the keeper's timer does it; and the
// parts of it, to see what must stay on the GUI thread and what can leave it.

#include "draftkeeper.h"
#include "postgenerator.h"
#include "rtfreader.h"
#include "rtfwriter.h"
#include "textfile.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <utility>

class BenchDrafts : public QObject
{
    Q_OBJECT

private slots:
    void writePost_data();
    void writePost();
    void serialize_data();
    void serialize();
    void snapshot_data();
    void snapshot();
    void keptSnapshot_data();
    void keptSnapshot();
    void clone_data();
    void clone();
    void saveBytes_data();
    void saveBytes();
};

static void sizes()
{
    QTest::addColumn<qsizetype>("bytes");
    QTest::newRow("a post of 10 KB") << qsizetype(10'000);
    QTest::newRow("a post of 100 KB") << qsizetype(100'000);
    QTest::newRow("a post of 1 MB") << qsizetype(1'000'000);
}

static void readPost(qsizetype bytes, QTextDocument *post)
{
    RtfReader reader;
    QVERIFY(reader.read(PostGenerator::rtf(bytes), post).ok);
}

void BenchDrafts::writePost_data()
{
    sizes();
}

// The whole write, until the file is on the disk (most of it on the worker).
void BenchDrafts::writePost()
{
    QFETCH(qsizetype, bytes);
    QTextDocument post;
    readPost(bytes, &post);
    QTemporaryDir dir;
    DraftKeeper keeper(dir.filePath(QStringLiteral("drafts")));
    keeper.start();
    QSignalSpy written(&keeper, &DraftKeeper::written);
    QBENCHMARK {
        keeper.postChanged(&post);
        keeper.flush();
        keeper.waitForWrites();
    }
    QVERIFY(written.size() > 0);
}

void BenchDrafts::serialize_data()
{
    sizes();
}

// The RTF of the post into memory, snapshot included.
void BenchDrafts::serialize()
{
    QFETCH(qsizetype, bytes);
    QTextDocument post;
    readPost(bytes, &post);
    QBENCHMARK {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        RtfWriter writer(post);
        QVERIFY(writer.write(&buffer));
    }
}

void BenchDrafts::snapshot_data()
{
    sizes();
}

// What the writer needs of the document, taken for another thread: the part a
// draft write costs the GUI thread.
void BenchDrafts::snapshot()
{
    QFETCH(qsizetype, bytes);
    QTextDocument post;
    readPost(bytes, &post);
    QBENCHMARK {
        const RtfWriter::Snapshot shot = RtfWriter::snapshot(post);
        QVERIFY(!shot.paragraphs.isEmpty());
    }
}

void BenchDrafts::keptSnapshot_data()
{
    QTest::addColumn<double>("where"); // of the post's length
    QTest::addColumn<bool>("take");
    for (const auto &[place, where] : {std::pair{"start", 0.0}, std::pair{"middle", 0.5}, std::pair{"end", 1.0}}) {
        QTest::newRow(qPrintable(QStringLiteral("1 MB: a key at the %1").arg(QLatin1String(place)))) << where << false;
        QTest::newRow(qPrintable(QStringLiteral("1 MB: a key at the %1, then the snapshot").arg(QLatin1String(place))))
            << where << true;
    }
}

// The snapshot drafts take while typing: kept up to date with the post, it
// reads again only the paragraph a key changed. The key itself (the
// document's own work) is timed alone too: the difference is the snapshot's.
void BenchDrafts::keptSnapshot()
{
    QFETCH(double, where);
    QFETCH(bool, take);
    QTextDocument post;
    readPost(1'000'000, &post);
    KeptSnapshot kept;
    kept.follow(&post);
    kept.take();
    QTextCursor cursor(&post);
    cursor.setPosition(int((post.characterCount() - 1) * where));
    QBENCHMARK {
        cursor.insertText(QStringLiteral("x"));
        if (take) {
            const RtfWriter::Snapshot shot = kept.take();
            QVERIFY(!shot.paragraphs.isEmpty());
        }
    }
    QVERIFY(!take || !kept.lastTakeWasWhole());
}

void BenchDrafts::clone_data()
{
    sizes();
}

// A copy of the document, another way to hand it to another thread.
void BenchDrafts::clone()
{
    QFETCH(qsizetype, bytes);
    QTextDocument post;
    readPost(bytes, &post);
    QBENCHMARK {
        delete post.clone();
    }
}

void BenchDrafts::saveBytes_data()
{
    sizes();
}

// The crash-safe write of bytes already made: the part that waits on the disk.
void BenchDrafts::saveBytes()
{
    QFETCH(qsizetype, bytes);
    QTextDocument post;
    readPost(bytes, &post);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(RtfWriter(post).write(&buffer));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("post.rtf"));
    QBENCHMARK {
        QString error;
        QVERIFY2(TextFile::writeBytes(path, buffer.data(), &error), qPrintable(error));
    }
}

QTEST_MAIN(BenchDrafts)
#include "bench_drafts.moc"

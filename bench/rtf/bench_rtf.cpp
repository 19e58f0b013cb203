#include "postgenerator.h"
#include "rtfreader.h"
#include "rtfwriter.h"

#include <QBuffer>
#include <QTest>
#include <QTextDocument>

// RTF load and save of long generated posts.
class BenchRtf : public QObject
{
    Q_OBJECT

private slots:
    void load_data();
    void load();
    void save_data();
    void save();
};

static void sizes()
{
    QTest::addColumn<qsizetype>("bytes");
    QTest::newRow("1 MB") << qsizetype(1024 * 1024);
    QTest::newRow("8 MB") << qsizetype(8 * 1024 * 1024);
}

void BenchRtf::load_data()
{
    sizes();
}

void BenchRtf::load()
{
    QFETCH(qsizetype, bytes);
    const QByteArray rtf = PostGenerator::rtf(bytes);
    QBENCHMARK {
        QTextDocument document;
        RtfReader reader;
        QVERIFY(reader.read(rtf, &document).ok);
    }
}

void BenchRtf::save_data()
{
    sizes();
}

void BenchRtf::save()
{
    QFETCH(qsizetype, bytes);
    QTextDocument document;
    RtfReader reader;
    QVERIFY(reader.read(PostGenerator::rtf(bytes), &document).ok);
    QBENCHMARK {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        RtfWriter writer(document);
        QVERIFY(writer.write(&buffer));
    }
}

QTEST_MAIN(BenchRtf)
#include "bench_rtf.moc"

/*
 * Benchmarks RtfReader and RtfWriter with QtTest on generated posts. load parses each generated
 * post into a fresh QTextDocument on every iteration. save parses once outside the timed block and
 * times only writing to an in-memory buffer. loadList times one long bulleted list against the
 * same number of plain lines. Each _data slot supplies the rows its benchmark runs once per row.
 */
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
    void loadList_data();
    void loadList();
};

// Shared row table for load and save, so both measure the same byte sizes.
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
    // Parsed outside QBENCHMARK so that only writing is timed.
    QVERIFY(reader.read(PostGenerator::rtf(bytes), &document).ok);
    QBENCHMARK {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        RtfWriter writer(document);
        QVERIFY(writer.write(&buffer));
    }
}

void BenchRtf::loadList_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<bool>("bullets");
    QTest::newRow("40,000 items") << 40'000 << true;
    QTest::newRow("500,000 items") << 500'000 << true;
    QTest::newRow("500,000 lines without bullets, for comparison") << 500'000 << false;
}

// One long bullet list, as the program writes it (rich edit \pn bullets).
void BenchRtf::loadList()
{
    QFETCH(int, items);
    QFETCH(bool, bullets);
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\fnil\\fcharset2 Symbol;}}\r\n";
    if (bullets)
        rtf += "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}"
               "\\fi-360\\li360 ";
    // The first item's pntext group comes from the header above, so only later items repeat it.
    for (int i = 0; i < items; ++i) {
        if (i > 0 && bullets)
            rtf += "{\\pntext\\f1\\'B7\\tab}";
        rtf += "item " + QByteArray::number(i) + "\\par\r\n";
    }
    rtf += "}\r\n";
    // Each item ends with \par, so the comparison expects exactly one block per item, e.g. 40,000
    // for the first row; it also checks that the closing brace adds no further block.
    QBENCHMARK {
        QTextDocument document;
        RtfReader reader;
        QVERIFY(reader.read(rtf, &document).ok);
        QCOMPARE(document.blockCount(), items);
    }
}

QTEST_MAIN(BenchRtf)
#include "bench_rtf.moc"

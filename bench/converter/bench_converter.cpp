/*
 * Times MarkupConverter::convert on generated RTF posts of 1 MB and 8 MB in every markup format.
 * Each post is read into a QTextDocument once per size and cached, so every format converts the
 * same document. The first call for a size and format prints one timed conversion with its
 * throughput and the growth in peak resident memory; the calls QBENCHMARK repeats only run the
 * benchmark loop.
 */
#include "markupconverter.h"
#include "postgenerator.h"
#include "rtfreader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QFile>
#include <QTest>

Q_DECLARE_METATYPE(MarkupFormat)

namespace {

constexpr double TitleColour = MarkupConverter::DefaultTitleColour;

// Peak resident memory of this process in kB; writing 5 to clear_refs resets it.
qint64 peakKb()
{
    // Linux only: if the file cannot be opened, -1 comes back, and a growth of -1 minus -1 is
    // reported as 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    // If the open fails, the peak is not reset, and the growth is measured from whatever peak the
    // process already had.
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace

class BenchConverter : public QObject
{
    Q_OBJECT

private slots:
    void convert_data();
    void convert();
};

void BenchConverter::convert_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<MarkupFormat>("format");
    for (MarkupFormat format : MarkupFormats::all()) {
        const QByteArray name = MarkupFormats::name(format).toLatin1();
        QTest::newRow(QByteArray("1 MB RTF post, " + name).constData()) << qint64(1) * 1024 * 1024 << format;
        QTest::newRow(QByteArray("8 MB RTF post, " + name).constData()) << qint64(8) * 1024 * 1024 << format;
    }
}

void BenchConverter::convert()
{
    QFETCH(qint64, size);
    QFETCH(MarkupFormat, format);
    // QBENCHMARK runs this function again until the timing settles; measure once.
    static QList<QPair<qint64, MarkupFormat>> reported;
    // The list is static, so the first call for a pair reports and each repeat finds the pair and
    // goes straight to the benchmark loop.
    const bool report = !reported.contains({size, format});
    reported.append({size, format});
    // The same post for every format.
    static QHash<qint64, std::shared_ptr<QTextDocument>> posts;
    // Indexing a new size inserts an empty pointer, so an empty pointer marks the first use of
    // that size.
    std::shared_ptr<QTextDocument> &post = posts[size];
    if (!post) {
        post = std::make_shared<QTextDocument>();
        QVERIFY(RtfReader().read(PostGenerator::rtf(size), post.get()).ok);
    }
    const QTextDocument &doc = *post;
    QString markup = MarkupConverter::convert(doc, TitleColour, format); // warm-up
    if (!report) {
        QBENCHMARK {
            markup = MarkupConverter::convert(doc, TitleColour, format);
        }
        return;
    }
    // QString holds UTF-16, two bytes a QChar: 1,000,000 markup characters are 2,000,000 bytes,
    // shown as 1953 kB.
    const qint64 markupBytes = markup.size() * qint64(sizeof(QChar));
    markup.clear();
    markup.squeeze();

    resetPeak();
    const qint64 before = peakKb();
    QElapsedTimer timer;
    timer.start();
    markup = MarkupConverter::convert(doc, TitleColour, format);
    const qint64 ns = timer.nsecsElapsed();
    const qint64 growth = peakKb() - before;
    // The rate is document characters, not bytes: 1,048,576 characters converted in 50 ms give 20
    // MB/s.
    qInfo("%lld characters -> %lld markup characters: %.1f ms, %.0f MB/s of text; "
          "peak memory growth %lld kB (markup itself %lld kB)",
          qint64(doc.characterCount()), qint64(markup.size()), ns / 1e6,
          (doc.characterCount() / 1048576.0) / (ns / 1e9), growth, markupBytes / 1024);

    QBENCHMARK {
        markup = MarkupConverter::convert(doc, TitleColour, format);
    }
}

QTEST_MAIN(BenchConverter)
#include "bench_converter.moc"

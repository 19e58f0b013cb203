#include "markupconverter.h"
#include "markupreader.h"
#include "postgenerator.h"
#include "rtfreader.h"

#include <QHash>
#include <QTest>

Q_DECLARE_METATYPE(MarkupFormat)

namespace {

constexpr double TitleColour = MarkupConverter::DefaultTitleColour;

} // namespace

// Reading each format's markup back next to writing it, on the 1 MB and 8 MB
// posts: the rows "write" and "read" of one size and format go together.
class BenchMarkupReader : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
};

void BenchMarkupReader::run_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<MarkupFormat>("format");
    QTest::addColumn<bool>("reading");
    for (MarkupFormat format : MarkupFormats::all()) {
        const QByteArray name = MarkupFormats::name(format).toLatin1();
        for (qint64 mb : {1, 8}) {
            const QByteArray size = QByteArray::number(mb) + " MB post, " + name;
            QTest::newRow(QByteArray(size + ", write").constData()) << mb * 1024 * 1024 << format << false;
            QTest::newRow(QByteArray(size + ", read").constData()) << mb * 1024 * 1024 << format << true;
        }
    }
}

void BenchMarkupReader::run()
{
    QFETCH(qint64, size);
    QFETCH(MarkupFormat, format);
    QFETCH(bool, reading);
    static QHash<qint64, std::shared_ptr<QTextDocument>> posts;
    std::shared_ptr<QTextDocument> &post = posts[size];
    if (!post) {
        post = std::make_shared<QTextDocument>();
        QVERIFY(RtfReader().read(PostGenerator::rtf(size), post.get()).ok);
    }
    const QString markup = MarkupConverter::convert(*post, TitleColour, format);
    if (!reading) {
        QString written;
        QBENCHMARK {
            written = MarkupConverter::convert(*post, TitleColour, format);
        }
        QCOMPARE(written.size(), markup.size());
        return;
    }
    QTextDocument read;
    QBENCHMARK {
        MarkupReader::read(markup, format, TitleColour, &read);
    }
    QCOMPARE(read.characterCount(), post->characterCount());
}

QTEST_MAIN(BenchMarkupReader)
#include "bench_markupreader.moc"

#include "markupformat.h"
#include "markupreader.h"
#include "previewwindow.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(MarkupFormat)

namespace {

// A post that names `path` as an image, in each format's own way.
QString imagePost(MarkupFormat format, const QString &path)
{
    switch (format) {
    case MarkupFormat::Original:
    case MarkupFormat::Html:
        return u"a <img src=\"%1\"> b"_s.arg(path);
    case MarkupFormat::BBCode:
        return u"a [img]%1[/img] b"_s.arg(path);
    case MarkupFormat::Markdown:
        return u"a ![x](%1) b <img src=\"%1\">"_s.arg(path);
    }
    return QString();
}

// Runs `action` with a writer waiting on the FIFO at `path`: whoever opens
// it for reading gets one byte and the end of the pipe, so a reader that
// should not be there cannot hang the test. True when `action` never opened
// it: the byte is then still there for the test's own reader.
bool fifoUntouched(const QString &path, const std::function<void()> &action)
{
    const QByteArray native = QFile::encodeName(path);
    std::thread writer([native] {
        const int fd = ::open(native.constData(), O_WRONLY);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, "x", 1);
            ::close(fd);
        }
    });
    action();
    const int own = ::open(native.constData(), O_RDONLY | O_NONBLOCK);
    writer.join();
    char byte = 0;
    const ssize_t n = ::read(own, &byte, 1);
    ::close(own);
    return n == 1 && byte == 'x';
}

// Lays the document out and paints it, which is when Qt asks for images.
void layOut(QTextDocument *document)
{
    document->setTextWidth(400);
    document->documentLayout()->documentSize();
    QImage canvas(400, 400, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    document->drawContents(&painter);
}

} // namespace

// Nothing a post names is opened: not in the preview, whatever its format,
// nor while markup or pasted HTML is read.
class TestNoResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void previewOpensNothing_data();
    void previewOpensNothing();
    void readingOpensNothing_data();
    void readingOpensNothing();

private:
    QTemporaryDir m_dir;
    QString m_fifo;
    QString m_picture;
};

void TestNoResources::initTestCase()
{
    std::signal(SIGPIPE, SIG_IGN);
    QVERIFY(m_dir.isValid());
    m_fifo = m_dir.filePath(u"pipe"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(m_fifo).constData(), 0600), 0);
    // A picture far larger than the placeholder of an image that is not there.
    m_picture = m_dir.filePath(u"big.png"_s);
    QImage big(300, 300, QImage::Format_RGB32);
    big.fill(Qt::red);
    QVERIFY(big.save(m_picture));
}

void TestNoResources::previewOpensNothing_data()
{
    QTest::addColumn<MarkupFormat>("format");
    for (MarkupFormat format : MarkupFormats::all())
        QTest::newRow(MarkupFormats::name(format).toLatin1().constData()) << format;
}

void TestNoResources::previewOpensNothing()
{
    QFETCH(MarkupFormat, format);
    PreviewWindow preview;
    preview.show();
    QTextDocument *document = preview.browser()->document();
    QVERIFY(fifoUntouched(m_fifo, [&] {
        preview.setMarkup(imagePost(format, m_fifo), format);
        layOut(document);
        preview.grab();
    }));

    preview.setMarkup(imagePost(format, m_picture), format);
    layOut(document);
    preview.grab();
    QVERIFY2(document->documentLayout()->documentSize().height() < 150,
             "the picture was read from the disk");
}

void TestNoResources::readingOpensNothing_data()
{
    QTest::addColumn<MarkupFormat>("format");
    QTest::newRow("HTML") << MarkupFormat::Html;
    QTest::newRow("Markdown") << MarkupFormat::Markdown;
}

void TestNoResources::readingOpensNothing()
{
    QFETCH(MarkupFormat, format);
    QTextDocument document;
    QVERIFY(fifoUntouched(m_fifo, [&] {
        const QString post = imagePost(format, m_fifo)
                             + u"<link rel=\"stylesheet\" href=\"%1\"><style>@import \"%1\";</style>"_s.arg(m_fifo);
        QVERIFY(MarkupReader::read(post, format, 16724736, &document).ok);
        layOut(&document);
    }));
    QVERIFY(document.toPlainText().startsWith(u"a "_s));
}

QTEST_MAIN(TestNoResources)
#include "tst_noresources.moc"

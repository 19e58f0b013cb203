#include "markupconverter.h"
#include "markupreader.h"
#include "postgenerator.h"
#include "rtfreader.h"

#include <QHash>
#include <QTest>

#include <cmark.h>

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
    void shapes_data();
    void shapes();
    void detect_data();
    void detect();
    void tooManyLines_data();
    void tooManyLines();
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

// 1 MB Markdown inputs of the shapes that are costly to read (one block per
// few bytes, long lists, many escapes), each written by the program in the
// other formats, so every format reads the same post. Rows side by side per
// shape: cmark parsing and rendering it to HTML (what the `cmark` command
// does), the floor (a QTextDocument given the read post's text, with as many
// blocks, by setPlainText), then the program reading each format, and HTML
// once more the older way, through Qt's document.
namespace {

enum class ShapeRow { Cmark, Floor, Read, HtmlThroughQt };

struct Shape {
    const char *name;
    QString piece;
};

const QList<Shape> &shapeList()
{
    static const QList<Shape> shapes = {
        {"list", QStringLiteral("- item\n")},
        {"short list", QStringLiteral("- a\n")},
        {"numbered list", QStringLiteral("1. item\n")},
        {"formatted list", QStringLiteral("- some **bold** and *italic* [link](https://a.org/)\n")},
        {"hard breaks", QStringLiteral("line\\\n")},
        {"short hard breaks", QStringLiteral("a\\\n")},
        {"paragraphs", QStringLiteral("Some **bold** and *italic* words in a paragraph.\n\n")},
        {"escapes in one paragraph", QStringLiteral("\\*")},
        {"quotes and code", QStringLiteral("> **Ann wrote:**\n>\n> a [link](https://a.org/)\n\nx `y`\n\n```\nz\n```\n\n")},
    };
    return shapes;
}

// The shape's markup in `format`, made once: the Markdown as given, the
// others as the program writes the post it reads from it.
const QString &shapeMarkup(int shape, MarkupFormat format)
{
    static QHash<QPair<int, int>, QString> made;
    QString &markup = made[{shape, int(format)}];
    if (markup.isEmpty()) {
        constexpr int Size = 1024 * 1024;
        const QString &piece = shapeList().at(shape).piece;
        const QString markdown = piece.repeated(Size / piece.size());
        if (format == MarkupFormat::Markdown) {
            markup = markdown;
        } else {
            QTextDocument post;
            MarkupReader::read(markdown, MarkupFormat::Markdown, TitleColour, &post);
            markup = MarkupConverter::convert(post, TitleColour, format);
        }
    }
    return markup;
}

} // namespace

Q_DECLARE_METATYPE(ShapeRow)

void BenchMarkupReader::shapes_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<ShapeRow>("row");
    QTest::addColumn<MarkupFormat>("format");
    for (int shape = 0; shape < shapeList().size(); ++shape) {
        const QByteArray name = shapeList().at(shape).name;
        QTest::newRow(QByteArray(name + ": cmark").constData()) << shape << ShapeRow::Cmark << MarkupFormat::Markdown;
        QTest::newRow(QByteArray(name + ": floor").constData()) << shape << ShapeRow::Floor << MarkupFormat::Markdown;
        for (MarkupFormat format : MarkupFormats::all())
            QTest::newRow(QByteArray(name + ": " + MarkupFormats::name(format).toLatin1()).constData())
                << shape << ShapeRow::Read << format;
        QTest::newRow(QByteArray(name + ": html through Qt's document").constData())
            << shape << ShapeRow::HtmlThroughQt << MarkupFormat::Html;
    }
}

void BenchMarkupReader::shapes()
{
    QFETCH(int, shape);
    QFETCH(ShapeRow, row);
    QFETCH(MarkupFormat, format);
    const QString &markup = shapeMarkup(shape, format);
    if (row == ShapeRow::Cmark) {
        const QByteArray utf8 = markup.toUtf8();
        size_t length = 0;
        QBENCHMARK {
            cmark_node *root = cmark_parse_document(utf8.constData(), size_t(utf8.size()), CMARK_OPT_DEFAULT);
            char *html = cmark_render_html(root, CMARK_OPT_DEFAULT);
            length = strlen(html);
            free(html);
            cmark_node_free(root);
        }
        QVERIFY(length > 0);
        return;
    }
    if (row == ShapeRow::Floor) {
        QTextDocument read;
        QVERIFY(MarkupReader::read(markup, format, TitleColour, &read).ok);
        const QString text = read.toPlainText();
        QTextDocument bare;
        QBENCHMARK {
            bare.setPlainText(text);
        }
        QCOMPARE(bare.blockCount(), read.blockCount());
        return;
    }
    QTextDocument read;
    if (row == ShapeRow::HtmlThroughQt) {
        QBENCHMARK {
            QVERIFY(MarkupReader::readHtmlThroughQt(markup, TitleColour, &read).ok);
        }
    } else {
        QBENCHMARK {
            QVERIFY(MarkupReader::read(markup, format, TitleColour, &read).ok);
        }
    }
    QVERIFY(read.characterCount() > 1);
}

// Finding the format of 1 MB inputs of the shapes that once made it slow.
void BenchMarkupReader::detect_data()
{
    QTest::addColumn<QString>("markup");
    constexpr int Size = 1024 * 1024;
    const auto fill = [](const QString &piece) { return piece.repeated(Size / piece.size()); };
    QTest::newRow("Markdown fences") << fill(QStringLiteral("```\na\n```\n"));
    QTest::newRow("Markdown code spans") << fill(QStringLiteral("`a` "));
    QTest::newRow("BBCode quotes") << fill(QStringLiteral("[quote=\"a\"]b[/quote]\n"));
    QTest::newRow("HTML quotes") << fill(QStringLiteral("<blockquote>b</blockquote>\n"));
}

void BenchMarkupReader::detect()
{
    QFETCH(QString, markup);
    std::optional<MarkupFormat> format;
    QBENCHMARK {
        format = MarkupReader::detect(markup);
    }
    QVERIFY(format.has_value());
}

// Inputs whose tags make more lines than Open allows, against reading the
// 1 MB post of the same format: the refusal should cost about one read.
void BenchMarkupReader::tooManyLines_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<MarkupFormat>("format");
    QTest::addColumn<bool>("refused");
    QString post;
    for (const MarkupFormat format : {MarkupFormat::Original, MarkupFormat::BBCode, MarkupFormat::Html}) {
        QTextDocument document;
        QVERIFY(RtfReader().read(PostGenerator::rtf(1024 * 1024), &document).ok);
        const QByteArray name = MarkupFormats::name(format).toLatin1();
        QTest::newRow(QByteArray("1 MB post, " + name).constData())
            << MarkupConverter::convert(document, TitleColour, format) << format << false;
    }
    QTest::newRow("3,000,000 <br>, original") << QStringLiteral("<br>").repeated(3'000'000) << MarkupFormat::Original
                                              << true;
    QTest::newRow("3,000,000 [*], bbcode") << QStringLiteral("[list]") + QStringLiteral("[*]a").repeated(3'000'000)
                                           << MarkupFormat::BBCode << true;
    QTest::newRow("3,000,000 <br>, html") << QStringLiteral("<p>") + QStringLiteral("<br>").repeated(3'000'000)
                                          << MarkupFormat::Html << true;
    QTest::newRow("3,000,000 <li>, html") << QStringLiteral("<ul>") + QStringLiteral("<li>a").repeated(3'000'000)
                                          << MarkupFormat::Html << true;
}

void BenchMarkupReader::tooManyLines()
{
    QFETCH(QString, markup);
    QFETCH(MarkupFormat, format);
    QFETCH(bool, refused);
    QTextDocument read;
    QBENCHMARK {
        QCOMPARE(MarkupReader::read(markup, format, TitleColour, &read).ok, !refused);
    }
}

QTEST_MAIN(BenchMarkupReader)
#include "bench_markupreader.moc"

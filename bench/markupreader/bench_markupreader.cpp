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

// 1 MB inputs of the shapes that once made reading quadratic, each read by
// the program and, as the floor, parsed and rendered to HTML by cmark (what
// the `cmark` command does), rows side by side.
void BenchMarkupReader::shapes_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<MarkupFormat>("format");
    QTest::addColumn<bool>("floor");
    constexpr int Size = 1024 * 1024;
    const auto fill = [](const QString &piece) { return piece.repeated(Size / piece.size()); };
    const struct {
        const char *name;
        QString markup;
        MarkupFormat format;
    } shapes[] = {
        {"Markdown list", fill(QStringLiteral("- item\n")), MarkupFormat::Markdown},
        {"Markdown escapes in one paragraph", fill(QStringLiteral("\\*")), MarkupFormat::Markdown},
        {"Markdown hard breaks", fill(QStringLiteral("line\\\n")), MarkupFormat::Markdown},
        {"Markdown paragraphs", fill(QStringLiteral("Some **bold** and *italic* words in a paragraph.\n\n")),
         MarkupFormat::Markdown},
        {"BBCode list", QStringLiteral("[list]\r\n") + fill(QStringLiteral("[*]item\r\n")) + QStringLiteral("[/list]"),
         MarkupFormat::BBCode},
        {"original tags list", QStringLiteral("<UL>\r\n") + fill(QStringLiteral("<LI>item</LI>\r\n"))
                                   + QStringLiteral("</UL>\r\n"),
         MarkupFormat::Original},
        {"HTML list", QStringLiteral("<ul>") + fill(QStringLiteral("<li>item</li>")) + QStringLiteral("</ul>"),
         MarkupFormat::Html},
        {"HTML numbered list", QStringLiteral("<ol>") + fill(QStringLiteral("<li>item</li>")) + QStringLiteral("</ol>"),
         MarkupFormat::Html},
        {"HTML quotes and code",
         fill(QStringLiteral("<blockquote><cite>Ann wrote:</cite><br>a <a href=\"https://a.org/\">link</a></blockquote>"
                             "<p>x <code>y</code></p><pre>z\n</pre>")),
         MarkupFormat::Html},
        {"BBCode quotes and code",
         fill(QStringLiteral("[quote=\"Ann\"]a [url=https://a.org/]link[/url][/quote]\r\nx [code]y[/code]\r\n"
                             "[code]z[/code]\r\n")),
         MarkupFormat::BBCode},
    };
    for (const auto &shape : shapes) {
        QTest::newRow(QByteArray(shape.name + QByteArray(", read")).constData()) << shape.markup << shape.format << false;
        if (shape.format == MarkupFormat::Markdown)
            QTest::newRow(QByteArray(shape.name + QByteArray(", cmark")).constData())
                << shape.markup << shape.format << true;
    }
}

void BenchMarkupReader::shapes()
{
    QFETCH(QString, markup);
    QFETCH(MarkupFormat, format);
    QFETCH(bool, floor);
    if (floor) {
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
    QTextDocument read;
    QBENCHMARK {
        QVERIFY(MarkupReader::read(markup, format, TitleColour, &read).ok);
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

QTEST_MAIN(BenchMarkupReader)
#include "bench_markupreader.moc"

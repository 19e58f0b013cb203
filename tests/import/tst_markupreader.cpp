#include "markupconverter.h"
#include "markdownwriter.h"
#include "markupformat.h"
#include "markupreader.h"
#include "postmodel.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextDocument>

using namespace PostModel;

namespace {

constexpr quint32 TitleColour = 0x00FF3300; // #0033FF

// A random post: runs of bold, italic and title text that overlap, bullets
// first and last, empty items and lines, and the characters the formats read
// as syntax. Title text is bold, as the Title toggle makes it.
Post randomPost(QRandomGenerator &random, const QString &alphabet)
{
    Post post;
    const int paragraphs = random.bounded(1, 9);
    for (int p = 0; p < paragraphs; ++p) {
        Paragraph paragraph;
        paragraph.bullet = random.bounded(100) < 35;
        const int length = random.bounded(100) < 20 ? 0 : random.bounded(1, 14);
        quint8 flags = 0;
        for (int i = 0; i < length; ++i) {
            if (random.bounded(100) < 30)
                flags ^= quint8(1 << random.bounded(3));
            paragraph.text += alphabet[random.bounded(int(alphabet.size()))];
            paragraph.flags.push_back(flags & Title ? quint8(flags | Bold) : flags);
        }
        post << paragraph;
    }
    return post;
}

QString write(const Post &post, MarkupFormat format)
{
    QTextDocument document;
    build(post, TitleColour, &document);
    return MarkupConverter::convert(document, double(TitleColour), format);
}

Post read(const QString &markup, std::optional<MarkupFormat> format)
{
    QTextDocument document;
    MarkupReader::read(markup, format, double(TitleColour), &document);
    return fromDocument(document, TitleColour);
}

QString readDescribed(const QString &markup, std::optional<MarkupFormat> format)
{
    return describe(read(markup, format));
}

// What Markdown holds of a post: title text is bold only; a run of empty
// lines between paragraphs is one paragraph break, and empty lines at the
// start and end of the post, next to a list, or in a list go (an empty item
// stays an item); the emphasis of each line is what CommonMark reads of it.
Post markdownHeld(Post post)
{
    for (Paragraph &paragraph : post)
        for (quint8 &flags : paragraph.flags)
            flags &= quint8(~Title);
    Post held;
    for (qsizetype p = 0; p < post.size(); ++p) {
        const Paragraph &paragraph = post[p];
        if (!paragraph.bullet && paragraph.text.isEmpty()) {
            const bool afterText = !held.isEmpty() && !held.last().bullet && !held.last().text.isEmpty();
            qsizetype next = p + 1;
            while (next < post.size() && !post[next].bullet && post[next].text.isEmpty())
                ++next;
            const bool beforeText = next < post.size() && !post[next].bullet;
            if (afterText && beforeText)
                held << paragraph;
            p = next - 1;
            continue;
        }
        held << paragraph;
    }
    // A document always has a paragraph.
    if (held.isEmpty())
        held << Paragraph();
    // Emphasis per line: a line ends in a hard break when a paragraph line
    // follows it directly.
    for (qsizetype p = 0; p < held.size(); ++p) {
        Paragraph &paragraph = held[p];
        const bool hardBreak = !paragraph.bullet && p + 1 < held.size() && !held[p + 1].bullet
                               && !held[p + 1].text.isEmpty() && !paragraph.text.isEmpty();
        std::vector<quint8> emphasis;
        for (quint8 flags : paragraph.flags)
            emphasis.push_back(quint8((flags & Italic ? MarkdownWriter::Italic : 0)
                                      | (flags & Bold ? MarkdownWriter::Strong : 0)));
        emphasis = MarkdownWriter::heldEmphasis(paragraph.text, emphasis, hardBreak);
        for (size_t i = 0; i < emphasis.size(); ++i)
            paragraph.flags[i] = quint8((emphasis[i] & MarkdownWriter::Italic ? Italic : 0)
                                        | (emphasis[i] & MarkdownWriter::Strong ? Bold : 0));
    }
    return held;
}

} // namespace

class TestMarkupReader : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
};

void TestMarkupReader::roundTrip_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("alphabet");
    // The tag formats have no escape: their text never spells a tag, so the
    // letters here are none of b, i, l, u, c; every other syntax character is in.
    const QString tags = QStringLiteral("ax <>[]/=*\"#&;\\");
    const QString syntax = QStringLiteral("ax  *_#[]<>&;\\`-+.1!()~=|\"'");
    QTest::newRow("original tags") << int(MarkupFormat::Original) << tags;
    QTest::newRow("BBCode") << int(MarkupFormat::BBCode) << tags;
    QTest::newRow("HTML") << int(MarkupFormat::Html) << syntax;
    QTest::newRow("Markdown") << int(MarkupFormat::Markdown) << syntax;
}

void TestMarkupReader::roundTrip()
{
    QFETCH(int, format);
    QFETCH(QString, alphabet);
    const auto markupFormat = MarkupFormat(format);
    QRandomGenerator random(20261216 + quint32(format));
    int checked = 0;
    for (int n = 0; n < 3000; ++n) {
        const Post post = randomPost(random, alphabet);
        const QString markup = write(post, markupFormat);
        if (markupFormat == MarkupFormat::BBCode && markup.contains(QLatin1String("[*]"))) {
            bool spelled = false;
            for (const Paragraph &paragraph : post)
                spelled = spelled || paragraph.text.contains(QLatin1String("[*]"));
            if (spelled)
                continue; // "[*]" in the text is an item
        }
        Post written = post;
        // A post of one empty paragraph writes nothing, bullet or not; the
        // original tags write an empty last paragraph's bullet only when the
        // one before it is bulleted too.
        if (written.size() == 1 && written[0].text.isEmpty())
            written[0].bullet = false;
        if (markupFormat == MarkupFormat::Original && written.size() > 1 && written.last().text.isEmpty()
            && !written[written.size() - 2].bullet)
            written.last().bullet = false;
        const Post expected = markupFormat == MarkupFormat::Markdown ? markdownHeld(written) : written;
        const QString got = readDescribed(markup, markupFormat);
        if (got != describe(expected)) {
            qWarning().noquote() << "post" << n << "\n" << describe(post) << "\nmarkup:\n" << markup;
            QCOMPARE(got, describe(expected));
        }
        ++checked;
    }
    QVERIFY(checked > 2000);
}

QTEST_MAIN(TestMarkupReader)
#include "tst_markupreader.moc"

/*
 * Checks MarkupConverter against exact expected markup. Each convert row builds a QTextDocument
 * from a bracket-tagged source text through DocBuilder, then compares the converted markup, made
 * with the default title colour, to a fixed string. The reverse rows check how a numeric colour
 * becomes six hex digits, and a last test passes the title colour as whole, fractional and
 * non-finite numbers.
 */
#include "docbuilder.h"
#include "markupconverter.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestMarkupConverter : public QObject
{
    Q_OBJECT

private slots:
    void convert_data();
    void convert();
    void reverse_data();
    void reverse();
    void titleColourIsComparedNumerically();
};

// Expected opening tag for title-coloured text, shared by the rows that use it; its digits must
// match what reverse gives for the default title colour row.
static const QString F = QStringLiteral("<FONT color=\"#0033FF\">");

// The expected strings fix several rules: B closes before FONT and FONT before I; each line break
// becomes "<br>\r\n"; text characters are copied unescaped; and colours other than the title
// colour get no tag.
void TestMarkupConverter::convert_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("markup");

    QTest::newRow("empty editor") << QString() << QString();
    QTest::newRow("plain two lines") << u"ab\ncd"_s << u"ab<br>\r\ncd"_s;
    QTest::newRow("bold letter inside a word") << u"x[b]y[b]z"_s << u"x<B>y</B>z"_s;
    QTest::newRow("picker's name line")
        << u"[b][t]Name\n[b][t]text"_s << u"<B>"_s + F + u"Name<br>\r\n</B></FONT>text"_s;
    QTest::newRow("two bullets then text")
        << u"[*]A\n[*]B\nC"_s << u"<UL>\r\n<LI>A</LI>\r\n<LI>B</LI>\r\n</UL>\r\nC"_s;
    QTest::newRow("italic across a break") << u"[i]ab\ncd"_s << u"<I>ab<br>\r\ncd</I>"_s;
    QTest::newRow("italic break reporting upright")
        << u"[i]ab[i]\n[i]cd"_s << u"<I>ab</I><br>\r\n<I>cd</I>"_s;
    QTest::newRow("empty line") << u"a\n\nb"_s << u"a<br>\r\n<br>\r\nb"_s;
    QTest::newRow("text ending in a break") << u"a\n"_s << u"a<br>\r\n"_s;
    QTest::newRow("closing order B FONT I")
        << u"[b][i][t]x"_s << u"<B>"_s + F + u"<I>x</B></FONT></I>"_s;
    QTest::newRow("bold then italic") << u"[b]a[b][i]b"_s << u"<B>a</B><I>b</I>"_s;
    QTest::newRow("list last in the text") << u"[*]A"_s << u"<UL>\r\n<LI>A</LI>\r\n</UL>\r\n"_s;
    QTest::newRow("empty bullet between items")
        << u"[*]A\n[*]\n[*]B"_s
        << u"<UL>\r\n<LI>A</LI>\r\n<LI></LI>\r\n<LI>B</LI>\r\n</UL>\r\n"_s;
    QTest::newRow("characters pass unescaped")
        << u"<a href=\"x\">&amp;</a>"_s << u"<a href=\"x\">&amp;</a>"_s;
    QTest::newRow("other colour gets no tag") << u"a[c]b[c]c"_s << u"abc"_s;
    QTest::newRow("title colour without bold") << u"a[t]b[t]c"_s << u"a"_s + F + u"b</FONT>c"_s;
    QTest::newRow("bold title name, FONT closes after B")
        << u"[b][t]Name[b][t] says"_s << u"<B>"_s + F + u"Name</B></FONT> says"_s;
    QTest::newRow("list ends at a plain paragraph mid-text")
        << u"[*]A\nB\n[*]C"_s
        << u"<UL>\r\n<LI>A</LI>\r\n</UL>\r\nB<br>\r\n<UL>\r\n<LI>C</LI>\r\n</UL>\r\n"_s;
    QTest::newRow("bold opens before the list at one position")
        << u"[*][b]A\n[*]B"_s << u"<B><UL>\r\n<LI>A</LI>\r\n<LI>B</B></LI>\r\n</UL>\r\n"_s;
    QTest::newRow("non-ASCII letters") << u"Zoë [b]Ωμέγα"_s << u"Zoë <B>Ωμέγα</B>"_s;
}

void TestMarkupConverter::convert()
{
    QFETCH(QString, document);
    QFETCH(QString, markup);
    QTextDocument doc;
    DocBuilder::build(&doc, document);
    // The comparison is exact, so any change to line endings or tag order in the converter fails
    // these rows.
    QCOMPARE(MarkupConverter::convert(doc, MarkupConverter::DefaultTitleColour), markup);
}

// Each row reads the colour as 0xBBGGRR and expects its low three bytes in reverse order, red
// first. Example: 16724736 is 0xFF3300, so the bytes 00, 33 and FF give "0033FF". Bits above the
// low 24 are dropped.
void TestMarkupConverter::reverse_data()
{
    QTest::addColumn<qint64>("colour");
    QTest::addColumn<QString>("digits");
    QTest::newRow("default title colour") << qint64(16724736) << u"0033FF"_s;
    QTest::newRow("pure red") << qint64(255) << u"FF0000"_s;
    QTest::newRow("pure green") << qint64(0xFF00) << u"00FF00"_s;
    QTest::newRow("black") << qint64(0) << u"000000"_s;
    QTest::newRow("red only, one digit") << qint64(18) << u"120000"_s;
    QTest::newRow("two bytes") << qint64(291) << u"230100"_s;
    QTest::newRow("high byte ignored") << qint64(0x7F123456) << u"563412"_s;
}

void TestMarkupConverter::reverse()
{
    QFETCH(qint64, colour);
    QFETCH(QString, digits);
    QCOMPARE(MarkupConverter::reverse(colour), digits);
}

void TestMarkupConverter::titleColourIsComparedNumerically()
{
    // With the text colour equal to the title colour, all text stands in one tag;
    // black text matches a title colour of 0 (an unset title colour).
    QTextDocument doc;
    DocBuilder::build(&doc, QStringLiteral("ab\ncd"));
    // One FONT tag wraps both lines and the break between them, so a matching colour run is not
    // reopened on each line.
    QCOMPARE(MarkupConverter::convert(doc, 0),
             QStringLiteral("<FONT color=\"#000000\">ab<br>\r\ncd</FONT>"));
    // 0.5 is numerically unequal to 0, so black text no longer matches and no FONT tag is written.
    QCOMPARE(MarkupConverter::convert(doc, 0.5), QStringLiteral("ab<br>\r\ncd"));
    // Title colours no whole number holds match nothing and give no digits.
    for (double odd : {qInf(), -qInf(), qQNaN(), 1e300})
        QCOMPARE(MarkupConverter::convert(doc, odd), QStringLiteral("ab<br>\r\ncd"));
}

QTEST_MAIN(TestMarkupConverter)
#include "tst_markupconverter.moc"

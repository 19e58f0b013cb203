#include "markupreader.h"

#include "documentbuilder.h"
#include "tagreader.h"
#include "textformat.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QVariant>

#include <cmath>

namespace {

// Qt's HTML and Markdown readers ask the document for images and style
// sheets; a pasted post must never make the program open a file or the network.
class NoResourceDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

quint32 colourValue(double titleColour)
{
    const double rounded = std::nearbyint(titleColour);
    if (!(rounded >= 0 && rounded <= 0xFFFFFF))
        return 0;
    return quint32(rounded);
}

bool isUnordered(const QTextList *list)
{
    const QTextListFormat::Style style = list->format().style();
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
           || style == QTextListFormat::ListSquare;
}

// Qt's Markdown reader (6.4) makes a hard break a paragraph of its own, as
// if an empty line stood there, drops empty list items, and folds the
// space that "&#32;" writes at a line's edge. Before it reads, each of these
// becomes a punctuation mark the text does not hold (CommonMark's emphasis
// rules see the same class of character), put back once it has read.
struct MarkdownMarks {
    QChar hardBreak, emptyItem, space, tab;
    bool usable = false;
};

MarkdownMarks chooseMarks(QStringView markdown)
{
    static const char16_t candidates[] = {0x2E3A, 0x2E3B, 0x2E40, 0x2E41, 0x2E42, 0x2E43,
                                          0x2E44, 0x2E45, 0x2E46, 0x2E47, 0x2E48, 0x2E49};
    QList<QChar> free;
    for (char16_t c : candidates)
        if (!markdown.contains(QChar(c)))
            free << QChar(c);
    if (free.size() < 4)
        return {};
    return {free[0], free[1], free[2], free[3], true};
}

bool isBlankLine(QStringView line)
{
    return line.trimmed().isEmpty();
}

// "-", "*" or "+" alone on a line, indented at most three spaces.
qsizetype emptyItemMarker(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line[i] == u' ')
        ++i;
    if (i >= line.size() || (line[i] != u'-' && line[i] != u'*' && line[i] != u'+'))
        return -1;
    return isBlankLine(line.mid(i + 1)) ? i : -1;
}

bool isItemLine(QStringView line)
{
    if (line.endsWith(u'\r'))
        line.chop(1);
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line[i] == u' ')
        ++i;
    return i < line.size() && (line[i] == u'-' || line[i] == u'*' || line[i] == u'+')
           && (i + 1 == line.size() || line[i + 1] == u' ' || line[i + 1] == u'\t');
}

QString markMarkdown(const QString &markdown, const MarkdownMarks &marks)
{
    QString out;
    out.reserve(markdown.size() + 16);
    const QList<QStringView> lines = QStringView(markdown).split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QStringView line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const bool previousAllows = n == 0 || isBlankLine(lines[n - 1]) || isItemLine(lines[n - 1]);
        const qsizetype marker = emptyItemMarker(line);
        if (marker >= 0 && previousAllows) {
            out += line.left(marker + 1);
            out += QLatin1Char(' ');
            out += marks.emptyItem;
        } else {
            qsizetype slashes = 0;
            while (slashes < line.size() && line[line.size() - 1 - slashes] == u'\\')
                ++slashes;
            const bool hardBreak = slashes % 2 == 1 && n + 1 < lines.size() && !isBlankLine(lines[n + 1]);
            QString text = (hardBreak ? line.chopped(1) : line).toString();
            text.replace(QLatin1String("&#32;"), QString(marks.space));
            text.replace(QLatin1String("&#9;"), QString(marks.tab));
            out += text;
            if (hardBreak)
                out += marks.hardBreak;
        }
        if (n + 1 < lines.size())
            out += QLatin1Char('\n');
    }
    return out;
}

// Puts back what markMarkdown() replaced in one block's text.
QString unmarkMarkdown(QString text, const MarkdownMarks &marks)
{
    text.remove(marks.emptyItem);
    text.replace(marks.space, QLatin1Char(' '));
    text.replace(marks.tab, QLatin1Char('\t'));
    // The soft break after the mark reads as a space.
    text.replace(QString(marks.hardBreak) + QLatin1Char(' '), QString(QChar::LineSeparator));
    text.replace(marks.hardBreak, QChar::LineSeparator);
    return text;
}

// Maps what Qt read from HTML or Markdown to the editor's conventions: bold,
// italic, the title colour when it is exactly that colour, unordered lists
// as bullets; headings become bold lines, an ordered item keeps its number
// as text; images and other objects have no text and go.
// `blankBetweenParagraphs`: Markdown's paragraphs stand apart by an empty line.
void mapDocument(const QTextDocument &source, quint32 titleColour, bool blankBetweenParagraphs,
                 DocumentBuilder *builder, const MarkdownMarks &marks = {})
{
    bool first = true;
    bool previousParagraph = false;
    for (QTextBlock block = source.begin(); block.isValid(); block = block.next()) {
        // A block of images alone has no text to keep.
        if (!block.text().isEmpty() && block.text().count(QChar::ObjectReplacementCharacter) == block.text().size())
            continue;
        const QTextList *list = block.textList();
        const bool bulleted = list && isUnordered(list);
        const bool heading = block.blockFormat().headingLevel() > 0;
        if (!first) {
            const bool paragraph = !list;
            if (blankBetweenParagraphs && paragraph && previousParagraph) {
                builder->paragraph({});
            }
            builder->paragraph({});
        }
        builder->setBulleted(bulleted);
        if (list && !bulleted)
            builder->text(QString(list->itemText(block) + QLatin1Char(' ')), {});
        // HTML shows no empty line for a <br> that ends a block.
        const QString blockText = block.text();
        qsizetype dropAt = -1;
        if (!blankBetweenParagraphs && blockText.endsWith(QChar::LineSeparator))
            dropAt = blockText.size() - 1;
        qsizetype offset = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool title = format.hasProperty(QTextFormat::ForegroundBrush)
                               && TextFormat::colour(format) == titleColour;
            const DocumentBuilder::Style style{heading || title || TextFormat::isBold(format),
                                               TextFormat::isItalic(format), title ? titleColour : 0};
            QString text = fragment.text();
            if (marks.usable)
                text = unmarkMarkdown(text, marks);
            if (dropAt >= offset && dropAt < offset + text.size())
                text.remove(dropAt - offset, 1);
            offset += fragment.length();
            text.remove(QChar::ObjectReplacementCharacter);
            text.replace(QChar::Nbsp, QLatin1Char(' '));
            const bool wasBulleted = bulleted;
            // A line break inside an item stays in the item's paragraph flag.
            qsizetype start = 0;
            for (qsizetype i = 0; i <= text.size(); ++i) {
                if (i < text.size() && text[i] != QChar::LineSeparator)
                    continue;
                builder->text(QStringView(text).mid(start, i - start), style);
                if (i < text.size()) {
                    builder->paragraph(style);
                    builder->setBulleted(wasBulleted);
                }
                start = i + 1;
            }
        }
        previousParagraph = !list;
        first = false;
    }
}

// ---- detection ----

// Markdown's code (fenced blocks and `spans`) and Windows paths hold what
// looks like markup and is not: they are blanked out before tags are looked
// for. `code` tells whether there was any Markdown code.
QString maskCodeAndPaths(QStringView markup, bool *code)
{
    QString text = markup.toString();
    *code = false;
    const auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (text[i] != u'\n')
                text[i] = u' ';
    };
    // Fences: a line of three or more ` or ~ up to a line of the same, or
    // the end.
    static const QRegularExpression fence(QStringLiteral("^ {0,3}(`{3,}|~{3,})[^\\n]*$"),
                                          QRegularExpression::MultilineOption);
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch open = fence.match(text, from);
        if (!open.hasMatch())
            break;
        *code = true;
        const QString marker = open.captured(1);
        qsizetype end = text.size();
        for (auto it = fence.globalMatch(text, open.capturedEnd()); it.hasNext();) {
            const QRegularExpressionMatch close = it.next();
            if (close.captured(1).startsWith(marker) && close.captured().trimmed() == close.captured(1)) {
                end = close.capturedEnd();
                break;
            }
        }
        blank(open.capturedStart(), end);
        from = end;
    }
    // Spans: a run of backticks up to the next run of the same length,
    // within a paragraph. Runs without a partner are looked past in one go,
    // so a line of backticks stays linear.
    QHash<qsizetype, qsizetype> noPartnerFrom; // run length -> where none is left
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != u'`') {
            ++i;
            continue;
        }
        qsizetype run = i;
        while (run < text.size() && text[run] == u'`')
            ++run;
        const qsizetype length = run - i;
        if (noPartnerFrom.value(length, text.size() + 1) <= run) {
            i = run;
            continue;
        }
        qsizetype j = run, close = -1;
        while (j < text.size()) {
            if (text[j] == u'\n' && j + 1 < text.size() && text[j + 1] == u'\n')
                break;
            if (text[j] != u'`') {
                ++j;
                continue;
            }
            qsizetype k = j;
            while (k < text.size() && text[k] == u'`')
                ++k;
            if (k - j == length) {
                close = j;
                break;
            }
            j = k;
        }
        if (close < 0) {
            if (j >= text.size())
                noPartnerFrom.insert(length, run);
            i = run;
            continue;
        }
        *code = true;
        blank(i, close + length);
        i = close + length;
    }
    // A path from its drive ("C:\", "\\server") to the last word with a
    // backslash on its line.
    static const QRegularExpression path(QStringLiteral("(^|[\\s\"'(=])([A-Za-z]:\\\\|\\\\\\\\\\w)[^\\n]*"),
                                         QRegularExpression::MultilineOption);
    for (auto it = path.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype from = m.capturedStart(2);
        const QStringView line = QStringView(text).mid(from, m.capturedEnd() - from);
        qsizetype to = line.lastIndexOf(u'\\');
        while (to < line.size() && !line[to].isSpace())
            ++to;
        blank(from, from + to);
    }
    return text;
}

// Tags of each kind, counted on the masked text.
struct TagCounts {
    int original = 0;
    int bbcode = 0;
    int html = 0;
};

// A "<" or "[" after a backslash is Markdown's escaped character, no tag.
bool escaped(QStringView text, qsizetype at)
{
    return at > 0 && text[at - 1] == u'\\';
}

// The original tags are upper case, of its four kinds: <B>, <I>, <FONT
// color=...>, <UL>/<LI> (its "<br>" is HTML's too and tells nothing).
// HTML is any other tag HTML has, in any case.
void countAngleTags(QStringView text, TagCounts *counts)
{
    static const QRegularExpression original(
        QStringLiteral("<(/?(B|I|UL|LI|FONT)>|FONT\\s+color\\s*=[^>\\n]{1,40}>)"));
    static const QRegularExpression html(
        QStringLiteral("<(/?(strong|em|b|i|u|s|span|div|p|a|ul|ol|li|table|tr|td|th|html|body|head|h[1-6]|img|"
                       "blockquote|pre|code|hr|br|sup|sub|small|big|font|strike|del|ins|mark|kbd)"
                       "(\\s[^<>\\n]{0,200})?/?)>"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = original.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!escaped(text, m.capturedStart()))
            ++counts->original;
    }
    for (auto it = html.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (escaped(text, m.capturedStart()) || m.captured() == u"<br>"
            || original.match(m.captured()).hasMatch())
            continue;
        ++counts->html;
    }
}

// BBCode counts only as pairs: a known tag opened and later closed.
void countBBCodePairs(QStringView text, TagCounts *counts)
{
    static const QRegularExpression tag(
        QStringLiteral("\\[(/?)(b|i|u|s|list|color|url|quote|code|img|size|font|center|email|spoiler|php|noparse|nobbc)"
                       "(=[^\\[\\]\\n]{1,80})?\\]"),
        QRegularExpression::CaseInsensitiveOption);
    QHash<QString, int> open;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (escaped(text, m.capturedStart()))
            continue;
        const QString name = m.captured(2).toLower();
        if (m.capturedView(1).isEmpty()) {
            ++open[name];
        } else if (open.value(name) > 0 && m.capturedView(3).isEmpty()) {
            --open[name];
            counts->bbcode += 2;
        }
    }
}

// Signs only Markdown gives: emphasis that CommonMark reads as such, links,
// block markers at a line's start, escapes and the writer's references.
bool hasMarkdownSigns(QStringView text)
{
    static const QRegularExpression signs(QStringLiteral(
        "(^|[\\s\\p{P}])(\\*\\*|__)(?=\\S)[^\\n]{0,200}?\\S\\2(?=$|[\\s\\p{P}])"
        "|(^|[\\s\\p{P}])([*_])(?=[^\\s*_])[^\\n]{0,200}?[^\\s*_\\\\]\\4(?=$|[\\s\\p{P}])"
        "|\\]\\([^)\\s]+\\)"
        "|^ {0,3}(#{1,6} \\S|[-*+] \\S|\\d{1,9}[.)] \\S|> )"
        "|\\\\[!-/:-@\\[-`{-~]"
        "|&#\\d{1,7};"),
        QRegularExpression::MultilineOption);
    return signs.match(text).hasMatch();
}

} // namespace

// Tags decide first: the kind with the most tags wins (ties in the order
// original tags, BBCode, HTML). Without tags, Markdown's signs or code make
// Markdown, and then HTML's entities alone make HTML. Anything else is plain
// text. Code and Windows paths are masked before anything is counted.
std::optional<MarkupFormat> MarkupReader::detect(QStringView markup)
{
    bool code = false;
    const QString text = maskCodeAndPaths(markup, &code);
    TagCounts counts;
    countAngleTags(text, &counts);
    countBBCodePairs(text, &counts);
    const int most = std::max({counts.original, counts.bbcode, counts.html});
    if (most > 0) {
        if (counts.original == most)
            return MarkupFormat::Original;
        if (counts.bbcode == most)
            return MarkupFormat::BBCode;
        return MarkupFormat::Html;
    }
    if (code || hasMarkdownSigns(text))
        return MarkupFormat::Markdown;
    static const QRegularExpression entity(QStringLiteral("&([a-zA-Z]{2,8}|#x[0-9a-fA-F]{1,6});"));
    if (entity.match(text).hasMatch())
        return MarkupFormat::Html;
    return std::nullopt;
}

void MarkupReader::read(const QString &markup, std::optional<MarkupFormat> format, double titleColour,
                        QTextDocument *document)
{
    const quint32 title = colourValue(titleColour);
    DocumentBuilder builder(document);
    if (!format) {
        builder.text(markup, {});
        return;
    }
    switch (*format) {
    case MarkupFormat::Original:
        TagReader(TagReader::Syntax::Original, title).read(markup, &builder);
        return;
    case MarkupFormat::BBCode:
        TagReader(TagReader::Syntax::BBCode, title).read(markup, &builder);
        return;
    case MarkupFormat::Markdown: {
        NoResourceDocument source;
        // Raw HTML in Markdown stays text: nothing from it is loaded or lost.
        const MarkdownMarks marks = chooseMarks(markup);
        source.setMarkdown(marks.usable ? markMarkdown(markup, marks) : markup,
                           QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectCommonMark
                                                           | QTextDocument::MarkdownNoHTML));
        mapDocument(source, title, true, &builder, marks);
        return;
    }
    case MarkupFormat::Html: {
        NoResourceDocument source;
        source.setHtml(markup);
        mapDocument(source, title, false, &builder);
        return;
    }
    }
}

QString MarkupReader::detectName()
{
    return QStringLiteral("detect");
}

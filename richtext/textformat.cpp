/*
 * Reads and writes the program's formatting conventions on Qt's character and block formats, so
 * every caller tests bold, colour, lists, quotes, code and links the same way. Getters turn absent
 * properties into a neutral value (0, false, empty, ListKind::None); the quote, code block and
 * inline code setters clear their properties when turned off instead of storing an off value. Link
 * addresses pass through isSafeLink whenever they are read.
 */
#include "textformat.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextList>

namespace TextFormat {

bool isBold(const QTextCharFormat &format)
{
    return format.fontWeight() >= QFont::DemiBold;
}

bool isItalic(const QTextCharFormat &format)
{
    return format.fontItalic();
}

quint32 toColourValue(const QColor &c)
{
    // Red in the low byte, then green, then blue: red 0x12, green 0x34, blue 0x56 give 0x563412;
    // alpha is dropped. fromColourValue undoes the packing.
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

QColor fromColourValue(quint32 value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

quint32 colour(const QTextCharFormat &format)
{
    // A missing foreground and an explicit NoBrush both read as 0, the same value as black.
    if (!format.hasProperty(QTextFormat::ForegroundBrush))
        return 0;
    const QBrush brush = format.foreground();
    if (brush.style() == Qt::NoBrush)
        return 0;
    return toColourValue(brush.color());
}

void setColour(QTextCharFormat &format, quint32 value)
{
    format.setForeground(fromColourValue(value));
}

bool isBulleted(const QTextBlock &block)
{
    return block.textList() != nullptr;
}

// Decimal, alphabetic and roman styles count as numbered; every other style, custom values
// included, reads as a bullet list.
bool isNumberedStyle(int style)
{
    switch (style) {
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        return true;
    default:
        return false;
    }
}

ListKind listKind(const QTextBlock &block)
{
    const QTextList *list = block.textList();
    if (!list)
        return ListKind::None;
    return isNumberedStyle(list->format().style()) ? ListKind::Numbered : ListKind::Bullet;
}

Paragraph paragraph(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    Paragraph p;
    p.list = listKind(block);
    p.quote = quoteLevel(format);
    // The author is read only for quoted blocks, so a stray QuoteAuthor on an unquoted block does
    // not make two Paragraphs compare unequal.
    if (p.quote > 0)
        p.author = quoteAuthor(format);
    p.code = isCodeBlock(format);
    return p;
}

namespace {
constexpr qreal QuoteIndent = 24;
}

void setQuote(QTextBlockFormat &format, int level, const QString &author)
{
    // A level of zero or less removes the quote, its author and its left margin, so the block goes
    // back to no indent.
    if (level <= 0) {
        format.clearProperty(QTextFormat::BlockQuoteLevel);
        format.clearProperty(QuoteAuthor);
        format.clearProperty(QTextFormat::BlockLeftMargin);
        return;
    }
    format.setProperty(QTextFormat::BlockQuoteLevel, level);
    if (author.isEmpty())
        format.clearProperty(QuoteAuthor);
    else
        format.setProperty(QuoteAuthor, author);
    // The indent grows with the nesting: level 2 gives a left margin of 48.
    format.setLeftMargin(QuoteIndent * level);
}

void setCodeBlock(QTextBlockFormat &format, bool code)
{
    if (!code) {
        format.clearProperty(QTextFormat::BlockCodeFence);
        format.clearBackground();
        return;
    }
    format.setProperty(QTextFormat::BlockCodeFence, QString(QLatin1Char('`')));
    format.setBackground(QColor(0xEE, 0xEE, 0xEE));
}

int quoteLevel(const QTextBlockFormat &format)
{
    // Negative stored levels read as 0, the value for no quote.
    return qMax(0, format.intProperty(QTextFormat::BlockQuoteLevel));
}

QString quoteAuthor(const QTextBlockFormat &format)
{
    return format.stringProperty(QuoteAuthor);
}

bool isCodeBlock(const QTextBlockFormat &format)
{
    return format.hasProperty(QTextFormat::BlockCodeFence);
}

bool isSafeLink(QStringView address)
{
    static constexpr QLatin1StringView schemes[] = {QLatin1StringView("http://"), QLatin1StringView("https://"),
                                                    QLatin1StringView("mailto:")};
    bool known = false;
    qsizetype rest = 0;
    for (const QLatin1StringView scheme : schemes) {
        if (address.startsWith(scheme, Qt::CaseInsensitive)) {
            known = true;
            rest = address.size() - scheme.size();
            break;
        }
    }
    if (!known || rest <= 0)
        return false;
    for (const QChar c : address) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control
            || TextFormat::readsAsLineEnd(c.unicode()))
            return false;
    }
    return true;
}

QString link(const QTextCharFormat &format)
{
    if (!format.isAnchor())
        return QString();
    QString href = format.anchorHref();
    // An anchor whose address fails isSafeLink reads as no link, so callers treat its text as
    // plain.
    return isSafeLink(href) ? href : QString();
}

void setLink(QTextCharFormat &format, const QString &address)
{
    format.setAnchor(true);
    format.setAnchorHref(address);
    format.setFontUnderline(true);
}

void clearLink(QTextCharFormat &format)
{
    // Clears every property setLink sets, plus the anchor name and underline style, so the text
    // also loses its underline.
    format.clearProperty(QTextFormat::IsAnchor);
    format.clearProperty(QTextFormat::AnchorHref);
    format.clearProperty(QTextFormat::AnchorName);
    format.clearProperty(QTextFormat::TextUnderlineStyle);
    format.clearProperty(QTextFormat::FontUnderline);
}

bool isCode(const QTextCharFormat &format)
{
    return format.fontFixedPitch();
}

void setCode(QTextCharFormat &format, bool code)
{
    if (!code) {
        format.clearProperty(QTextFormat::FontFixedPitch);
        format.clearProperty(QTextFormat::FontFamilies);
        return;
    }
    format.setFontFixedPitch(true);
    format.setFontFamilies({QStringLiteral("monospace")});
}

QTextCharFormat separatorFormat(const QTextBlock &block)
{
    const QTextBlock next = block.next();
    return next.isValid() ? next.charFormat() : QTextCharFormat();
}

} // namespace TextFormat

#pragma once

#include <QTextCharFormat>
#include <QtGlobal>

class QTextBlock;

// How the program's documents carry their formatting, in one place for the
// editor, the converter and the RTF codec:
// - one QTextBlock per line; a line break is a block separator (never U+2028);
// - bold is a font weight of at least DemiBold;
// - colour is the foreground brush, as 0x00BBGGRR; no brush reads as black (0);
// - a bulleted paragraph is a block in a QTextList (any list counts); a list
//   of a decimal style is numbered, any other is a bullet list;
// - a link is an anchor with an address (anchorHref), underlined; only http,
//   https and mailto addresses count as links, anything else reads as text;
// - code is a fixed-pitch character format (fontFixedPitch); a code block is
//   a block with BlockCodeFence set, one block per line, all of it code;
// - a quote is a block with BlockQuoteLevel >= 1 (its nesting depth); the
//   quoted person's name, if any, is the block's QuoteAuthor. Consecutive
//   blocks with the same level and author are one quote.
namespace TextFormat {

bool isBold(const QTextCharFormat &format);
bool isItalic(const QTextCharFormat &format);
quint32 colour(const QTextCharFormat &format);
void setColour(QTextCharFormat &format, quint32 colour);
bool isBulleted(const QTextBlock &block);

enum class ListKind : quint8 { None, Bullet, Numbered };
ListKind listKind(const QTextBlock &block);
bool isNumberedStyle(int listStyle);

// The block-level kind of a paragraph, beside its text.
struct Paragraph {
    ListKind list = ListKind::None;
    int quote = 0;
    QString author;
    bool code = false;

    bool operator==(const Paragraph &) const = default;
};
Paragraph paragraph(const QTextBlock &block);

// Quote and code block marks on a block format, with how they show: a quote
// indented by level, a code block on a shaded background. Lists are QTextList
// objects and are not set here.
inline constexpr int QuoteAuthor = QTextFormat::UserProperty + 1;
void setQuote(QTextBlockFormat &format, int level, const QString &author = QString());
void setCodeBlock(QTextBlockFormat &format, bool code);
int quoteLevel(const QTextBlockFormat &format);
QString quoteAuthor(const QTextBlockFormat &format);
bool isCodeBlock(const QTextBlockFormat &format);

// Links. `isSafeLink` is the one gate for addresses: http://, https:// or
// mailto: (any case) followed by at least one character, no control
// characters or spaces. `link` is the address of a safe link, else empty.
bool isSafeLink(QStringView address);
QString link(const QTextCharFormat &format);
void setLink(QTextCharFormat &format, const QString &address);
void clearLink(QTextCharFormat &format);

// Inline code (and every character of a code block).
bool isCode(const QTextCharFormat &format);
void setCode(QTextCharFormat &format, bool code);

quint32 toColourValue(const QColor &colour);
QColor fromColourValue(quint32 colour);

// Text read from a file: U+2028 and U+2029 end a line like CR LF; Qt's own
// frame markers (U+FDD0, U+FDD1) and C0 control characters other than tab are
// not text and are dropped, so that no character starts a paragraph the line
// count does not see.
inline bool readsAsLineEnd(char16_t c)
{
    return c == 0x2028 || c == 0x2029;
}
inline bool readsAsNothing(char16_t c)
{
    return (c < 0x20 && c != '\t') || c == 0xFDD0 || c == 0xFDD1;
}

// Qt lays out a word wider than the line in quadratic time when it breaks at
// word boundaries where it can (seconds for a pasted blob of a few hundred
// thousand characters): a text with a word longer than this wraps anywhere.
inline constexpr qsizetype LongWord = 2048;
inline bool hasLongWord(QStringView text)
{
    qsizetype run = 0;
    for (const QChar c : text) {
        if (c.isSpace())
            run = 0;
        else if (++run > LongWord)
            return true;
    }
    return false;
}

// The format of the block separator that ends `block`: Qt keeps it as the
// next block's charFormat(). Invalid for the last block.
QTextCharFormat separatorFormat(const QTextBlock &block);

} // namespace TextFormat

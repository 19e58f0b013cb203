#pragma once

#include <QTextCharFormat>
#include <QtGlobal>

class QTextBlock;

// How the program's documents carry their formatting, in one place for the
// editor, the converter and the RTF codec:
// - one QTextBlock per line; a line break is a block separator (never U+2028);
// - bold is a font weight of at least DemiBold;
// - colour is the foreground brush, as 0x00BBGGRR; no brush reads as black (0);
// - a bulleted paragraph is a block in a QTextList (any list counts).
namespace TextFormat {

bool isBold(const QTextCharFormat &format);
bool isItalic(const QTextCharFormat &format);
quint32 colour(const QTextCharFormat &format);
void setColour(QTextCharFormat &format, quint32 colour);
bool isBulleted(const QTextBlock &block);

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

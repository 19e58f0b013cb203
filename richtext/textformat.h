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

// The format of the block separator that ends `block`: Qt keeps it as the
// next block's charFormat(). Invalid for the last block.
QTextCharFormat separatorFormat(const QTextBlock &block);

} // namespace TextFormat

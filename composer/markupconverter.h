#pragma once

#include <QString>

class QTextDocument;

// Turns a formatted post into forum markup: bold, italic, the title colour as a
// FONT tag, bullet lists and line breaks. Every other attribute is ignored and
// the characters are copied unescaped.
class MarkupConverter
{
public:
    // The default title colour, 0x00FF3300 (#0033FF).
    static constexpr double DefaultTitleColour = 16724736;

    // A character gets the FONT tag when its colour (0x00BBGGRR) equals
    // `titleColour` numerically.
    static QString convert(const QTextDocument &document, double titleColour);

    // Six upper-case hex digits, red green blue, from a 0x00BBGGRR colour.
    static QString reverse(qint64 colour);
};

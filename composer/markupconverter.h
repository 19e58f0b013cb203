#pragma once

#include "markupformat.h"

#include <QString>

class QTextDocument;

// Turns a formatted post into forum markup: bold, italic, the title colour,
// bullet lists and line breaks. Every other attribute is ignored. One walk over
// the post hands its runs and breaks to the writer of the chosen format; the
// original tags (a FONT tag for the title colour, characters unescaped) stay
// the default.
class MarkupConverter
{
public:
    // The default title colour, 0x00FF3300 (#0033FF).
    static constexpr double DefaultTitleColour = 16724736;

    // A character gets the FONT tag when its colour (0x00BBGGRR) equals
    // `titleColour` numerically.
    static QString convert(const QTextDocument &document, double titleColour,
                           MarkupFormat format = MarkupFormat::Original);

    // The walk itself, for any writer; returns what the writer finishes with.
    static QString convert(const QTextDocument &document, double titleColour, MarkupWriter &writer);

    // Six upper-case hex digits, red green blue, from a 0x00BBGGRR colour.
    static QString reverse(qint64 colour);
};

#pragma once

#include "markupwriter.h"

#include <QString>

#include <array>

// The inline tags of a nesting markup (BBCode, HTML), kept well nested: a tag
// that must close takes the tags opened after it along, and those open again.
class TagStack
{
public:
    enum Tag { Bold, Title, Italic };

    // Opening and closing pieces per tag, indexed by Tag.
    using Pieces = std::array<QString, 3>;
    TagStack(const Pieces &opening, const Pieces &closing);

    // Closes and opens so that exactly the style's tags are open.
    void apply(const MarkupWriter::Style &style, QString *out);
    void closeAll(QString *out);

private:
    Pieces m_opening;
    Pieces m_closing;
    Tag m_open[3];
    int m_depth = 0;
};

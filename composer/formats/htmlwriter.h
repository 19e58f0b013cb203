#pragma once

#include "markupwriter.h"
#include "tagstack.h"

#include <QList>

// An HTML fragment for web editors and mail: <strong>, <em>, the title colour
// as <span style="color:#RRGGBB">, <ul><li> lists and <br> between lines.
// Tags are always well nested and close at the end of every paragraph. Text
// is escaped (&amp; &lt; &gt; &quot;), a space that HTML would fold away (at
// a line's start or end, or after other white space) is written &nbsp;, and
// tabs stand in a span with white-space:pre, the only way they keep their
// width. Other kinds of space are never folded and stay as they are.
//
// A line ends in <br> except before a list and at the end of the post; a
// list needs no <br> around it, and the lines after a list stand in a <div>. A run of lines that ends in an empty line
// gets one more <br>, since a browser shows no line for a <br> that closes a
// block. An empty item is <li><br></li>, which every reader keeps. No white
// space stands between list tags: readers differ on where it belongs.
class HtmlWriter : public MarkupWriter
{
public:
    explicit HtmlWriter(const QString &colourDigits);

    void text(const Style &style, const Block &block, QStringView text) override;
    void lineBreak(const Style &style, const Block &block, const Block &next) override;
    QString finish() override;

private:
    struct Run {
        Style style;
        QStringView text;
    };

    void beginParagraph(bool bulleted);
    void endParagraph();
    void closeLines();
    QChar appendEscaped(QStringView text, QChar previous, qsizetype first, qsizetype length);

    QString m_out;
    TagStack m_tags;
    QList<Run> m_runs; // the paragraph being written
    qsizetype m_paragraphLength = 0;
    bool m_inParagraph = false;
    bool m_bulleted = false;
    bool m_started = false;
    bool m_inList = false;
    bool m_inDiv = false;
    bool m_lastLineEmpty = false; // the last plain paragraph was empty
};

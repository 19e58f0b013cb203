#pragma once

#include "markupwriter.h"
#include "tagstack.h"

#include <QList>
#include <QStringList>

// An HTML fragment for web editors and mail: <strong>, <em>, the title colour
// as <span style="color:#RRGGBB">, <a href>, <code>, <ul><li> and <ol><li>
// lists, <blockquote> (with <cite>NAME wrote:</cite> and a <br> first when it
// names an author), <pre> for a code block and <br> between lines. Tags are
// always well nested and inline tags close at the end of every paragraph.
// Text is escaped (&amp; &lt; &gt; &quot;), a space that HTML would fold away
// (at a line's start or end, or after other white space) is written &nbsp;,
// and tabs stand in a span with white-space:pre, the only way they keep their
// width. Other kinds of space are never folded and stay as they are. A code
// block's lines stand in <pre> as they are, only &, < and > escaped; a
// line feed after <pre> is dropped by HTML, so a block whose first line is
// empty starts with one more, and one whose last line is empty ends with one
// more. An address has its quotes, angle brackets and hidden characters
// percent-encoded and & as &amp;.
//
// A line ends in <br> except before a block (a list, quote or code block)
// and at the end of the post or a quote; a block needs no <br> around it, and
// lines after a block stand in a <div>. A run of lines that ends in an empty line
// gets one more <br>, since a browser shows no line for a <br> that closes a
// block. An empty item is <li><br></li>, which every reader keeps. No white
// space stands between block tags: readers differ on where it belongs.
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
    using Inner = TagMarkup::Inner;

    void beginParagraph(const Block &block);
    void endParagraph();
    void enter(const Block &block);
    void closeInner();
    void closeLines();
    QChar appendEscaped(QStringView text, QChar previous, qsizetype first, qsizetype length);

    QString m_out;
    TagStack m_tags;
    QList<Run> m_runs; // the paragraph being written
    qsizetype m_paragraphLength = 0;
    bool m_inParagraph = false;
    Block m_block; // the paragraph's
    Inner m_inner = Inner::None;
    QStringList m_quotes; // the open quotes' authors, outermost first
    // The run of lines open in the innermost block.
    bool m_inLines = false;
    int m_lines = 0;
    bool m_inDiv = false;
    bool m_lastLineEmpty = false;
    bool m_afterBlock = false; // a block ended in the innermost open one
    int m_codeLines = 0;
    bool m_lastCodeLineEmpty = false;
};

#pragma once

#include "markupwriter.h"

#include <QStringList>

// The program's own tags: <B>, <I>, <FONT color="#RRGGBB">, <UL><LI>, <br>.
// Each attribute opens and closes on its own, in the order bold, colour,
// italic, bullet, so tags may cross ("<B><FONT ...>Name</B></FONT>"); forums
// and other copies of the program rely on exactly these bytes. Text is copied
// unescaped.
//
// The later elements in the same upper-case style: <A HREF="ADDRESS">,
// <CODE>, <OL> laid out as <UL>, <BLOCKQUOTE> (with <CITE>NAME wrote:</CITE>
// and a <br> first when it names an author) and <PRE> for a code block.
// Links and code never cross another tag: code closes and opens again around
// any other tag, a link around one opened before it. Inline tags close at
// the edges of a quote, a numbered list and a code block. Lines are joined by <br> as ever, a code block's by line
// ends alone. What would break these tags is escaped where typed text is
// not: an address has its quotes, angle brackets and hidden characters
// percent-encoded and & as &amp;; code has &, < and > as entities (inside
// <PRE> a line feed right after the tag is dropped, so a block whose first
// line is empty starts with one more, and one whose last line is empty ends
// with one more). An author's name is text and stays unescaped.
class OriginalWriter : public MarkupWriter
{
public:
    explicit OriginalWriter(const QString &colourDigits);

    void text(const Style &style, const Block &block, QStringView text) override;
    void lineBreak(const Style &style, const Block &block, const Block &next) override;
    QString finish() override;

    // Room for the markup of a post of `characters` characters.
    void reserve(qsizetype characters);

private:
    void attributes(const Style &style, const Block &block);
    template<typename Opening>
    void toggle(bool set, bool &open, const Opening &opening, QLatin1String closing);
    void closeInline();
    void closeToggles();
    void closeList();
    void closeCode();
    bool enter(const Block &block);
    void flushCodeLine();
    void openLink(const QString &address);

    QString m_out;
    QString m_fontOpen;
    bool m_bold = false;
    bool m_font = false;
    bool m_italic = false;
    bool m_list = false;
    TextFormat::ListKind m_listKind = TextFormat::ListKind::None;
    QString m_link; // the open link's address
    // Which of bold, colour and italic opened inside the open link.
    bool m_boldInLink = false;
    bool m_fontInLink = false;
    bool m_italicInLink = false;
    bool m_code = false; // inline code open
    bool m_codeBlock = false;
    int m_codeLines = 0; // lines of the open code block written
    bool m_lastCodeLineEmpty = false;
    bool m_inCodeLine = false; // a code block's line is being written
    QString m_codeLine;
    QStringList m_quotes; // the open quotes' authors, outermost first
    bool m_newParagraph = true; // nothing of the paragraph is written yet
};

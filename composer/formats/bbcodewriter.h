#pragma once

#include "markupwriter.h"
#include "tagstack.h"

#include <QList>
#include <QStringList>

// BBCode as phpBB, MyBB, SMF, vBulletin and XenForo read it: [b], [i], the
// title colour as [color=#RRGGBB], links as [url=ADDRESS]text[/url] or
// [url]ADDRESS[/url] (mail addresses as [email=ADDRESS]text[/email] or
// [email]ADDRESS[/email], without "mailto:": boards' [url] takes no mail
// links), code as [code]. Blocks stand on lines of their own:
// a [list] or [list=1] line, one [*]item line per item and a [/list] line;
// [quote] or [quote="NAME"] and [/quote] lines around the quoted lines;
// [code] and [/code] lines around a code block's lines. Lines end in CR LF as
// the original's do. Inline tags close at the end of every paragraph, so none
// crosses a line, an item or a block edge, and they are always well nested.
//
// BBCode has no escape that every board reads ([noparse] is not phpBB's), so
// a typed "[" that could start a tag (before a letter, "/" or "*": "[b]",
// "[/url]", "[*]", "[color=red]") gets an empty tag pair after it: "[[b][/b]b]". Every parser then
// sees a "[" that opens no tag, an empty bold and the rest as text, and
// shows what was typed; a zero-width space would do the same but stay in
// the text a reader copies. Everything else is copied unchanged.
//
// Inside [code] boards read no tags but the closing one, and an empty tag
// pair would show: a typed "[/code]" in code gets a zero-width space after
// its "[", the one way it shows as typed and keeps the code whole. Inline code
// stands outside the other tags (boards take [code] for a block and leave a
// [b] around it as text). An address has its brackets, quotes and hidden
// characters percent-encoded. A quote's author that a board could misread
// (holding a quote mark, a bracket or a backslash) is written as the quote's
// first line, "[b]NAME wrote:[/b]", instead.
class BBCodeWriter : public MarkupWriter
{
public:
    explicit BBCodeWriter(const QString &colourDigits);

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
    void newLine();
    void appendText(QStringView text, qsizetype position, QStringView context);
    void appendCode(QStringView code);

    QString m_out;
    TagStack m_tags;
    bool m_started = false; // a line has begun
    bool m_inParagraph = false;
    Block m_block; // the paragraph's
    Inner m_inner = Inner::None;
    QStringList m_quotes; // the open quotes' authors, outermost first
    // The paragraph being written: slices of the post, alive until finish().
    // A typed tag may span runs.
    QList<Run> m_runs;
    QString m_paragraph;
};

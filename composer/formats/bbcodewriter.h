#pragma once

#include "markupwriter.h"
#include "tagstack.h"

#include <QList>

// BBCode as phpBB, MyBB, SMF, vBulletin and XenForo read it: [b], [i], the
// title colour as [color=#RRGGBB], lists as a [list] line, one [*]item line
// per item and a [/list] line. Lines end in CR LF as the original's do.
// Inline tags close at the end of every paragraph, so none crosses a line,
// an item or a list edge, and they are always well nested.
//
// BBCode has no escape that every board reads ([noparse] is not phpBB's), so
// a typed "[" that could start a tag (before a letter, "/" or "*": "[b]",
// "[/url]", "[*]", "[color=red]") gets an empty tag pair after it: "[[b][/b]b]". Every parser then
// sees a "[" that opens no tag, an empty bold and the rest as text, and
// shows what was typed; a zero-width space would do the same but stay in
// the text a reader copies. Everything else is copied unchanged.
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

    void beginParagraph(bool bulleted);
    void endParagraph();

    QString m_out;
    TagStack m_tags;
    bool m_started = false; // a paragraph has begun
    bool m_inParagraph = false;
    bool m_inList = false;
    // The paragraph being written: slices of the post, alive until finish().
    // A typed tag may span runs.
    QList<Run> m_runs;
    QString m_paragraph;
};

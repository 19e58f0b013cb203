#pragma once

#include "markupwriter.h"
#include "tagstack.h"

// BBCode as phpBB, MyBB, SMF, vBulletin and XenForo read it: [b], [i], the
// title colour as [color=#RRGGBB], lists as a [list] line, one [*]item line
// per item and a [/list] line. Lines end in CR LF as the original's do.
// Inline tags close at the end of every paragraph, so none crosses a line,
// an item or a list edge, and they are always well nested. Text is copied
// unchanged: BBCode has no escape that every board reads.
class BBCodeWriter : public MarkupWriter
{
public:
    explicit BBCodeWriter(const QString &colourDigits);

    void text(const Style &style, bool bulleted, QStringView text) override;
    void lineBreak(const Style &style, bool bulleted, bool nextBulleted) override;
    QString finish() override;

private:
    void beginParagraph(bool bulleted);

    QString m_out;
    TagStack m_tags;
    bool m_started = false; // a paragraph has begun
    bool m_inParagraph = false;
    bool m_inList = false;
};

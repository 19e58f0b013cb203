#include "tagstack.h"

TagStack::TagStack(const Pieces &opening, const Pieces &closing)
    : m_opening(opening)
    , m_closing(closing)
    , m_open{Bold, Bold, Bold}
{
}

void TagStack::apply(const MarkupWriter::Style &style, QString *out)
{
    const bool wanted[3] = {style.bold, style.title, style.italic};
    // Everything above the first unwanted tag closes with it.
    int keep = 0;
    while (keep < m_depth && wanted[m_open[keep]])
        ++keep;
    while (m_depth > keep)
        *out += m_closing[m_open[--m_depth]];
    for (Tag tag : {Bold, Title, Italic}) {
        if (!wanted[tag])
            continue;
        bool open = false;
        for (int i = 0; i < m_depth; ++i)
            open = open || m_open[i] == tag;
        if (!open) {
            *out += m_opening[tag];
            m_open[m_depth++] = tag;
        }
    }
}

void TagStack::closeAll(QString *out)
{
    while (m_depth > 0)
        *out += m_closing[m_open[--m_depth]];
}

#include "markupconverter.h"

#include "textformat.h"

#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

namespace {

const QLatin1String CrLf("\r\n");

// The walk over positions, kept as the four open flags. A run of characters
// with the same attributes needs the attribute steps only once, so the walk
// goes by fragments and appends each fragment's text whole.
class Walk
{
public:
    Walk(double titleColour, QString *out)
        : m_titleColour(titleColour)
        , m_out(out)
    {
        m_fontOpen = QLatin1String("<FONT color=\"#")
                     + MarkupConverter::reverse(qint64(std::nearbyint(titleColour)))
                     + QLatin1String("\">");
    }

    // Bold, colour, italic, bullet, in this order, before the position's text.
    void attributes(const QTextCharFormat &format, bool bullet)
    {
        toggle(TextFormat::isBold(format), m_bold, QLatin1String("<B>"), QLatin1String("</B>"));
        toggle(double(TextFormat::colour(format)) == m_titleColour, m_font, m_fontOpen,
               QLatin1String("</FONT>"));
        toggle(TextFormat::isItalic(format), m_italic, QLatin1String("<I>"), QLatin1String("</I>"));
        if (bullet && !m_list) {
            *m_out += QLatin1String("<UL>\r\n<LI>");
            m_list = true;
        } else if (!bullet && m_list) {
            *m_out += QLatin1String("\r\n</UL>\r\n");
            m_list = false;
        }
    }

    // The second position of a CR LF writes the break; the first writes nothing.
    void lineBreak(bool nextBullet)
    {
        if (!m_list) {
            *m_out += QLatin1String("<br>\r\n");
            return;
        }
        *m_out += QLatin1String("</LI>");
        if (nextBullet)
            *m_out += QLatin1String("\r\n<LI>");
    }

    void close()
    {
        if (m_bold)
            *m_out += QLatin1String("</B>");
        if (m_font)
            *m_out += QLatin1String("</FONT>");
        if (m_italic)
            *m_out += QLatin1String("</I>");
        if (m_list)
            *m_out += QLatin1String("</LI>\r\n</UL>\r\n");
    }

private:
    void toggle(bool set, bool &open, const QString &opening, QLatin1String closing)
    {
        if (set && !open)
            *m_out += opening;
        else if (!set && open)
            *m_out += closing;
        open = set;
    }

    double m_titleColour;
    QString *m_out;
    QString m_fontOpen;
    bool m_bold = false;
    bool m_font = false;
    bool m_italic = false;
    bool m_list = false;
};

} // namespace

QString MarkupConverter::reverse(qint64 colour)
{
    const quint32 c = quint32(colour) & 0xFFFFFF;
    return QStringLiteral("%1%2%3")
        .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString MarkupConverter::convert(const QTextDocument &document, double titleColour)
{
    QString out;
    // Markup is the text plus tags; a third more covers typical posts.
    out.reserve(document.characterCount() + document.characterCount() / 3 + 16);
    Walk walk(titleColour, &out);

    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const bool bullet = TextFormat::isBulleted(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            walk.attributes(fragment.charFormat(), bullet);
            out += fragment.text();
        }
        const QTextBlock next = block.next();
        if (!next.isValid())
            break;
        // Both positions of the break report the separator's character format
        // and the bullet flag of the paragraph it ends.
        walk.attributes(next.charFormat(), bullet);
        walk.lineBreak(TextFormat::isBulleted(next));
    }
    walk.close();
    return out;
}

#include "markupconverter.h"

#include "textformat.h"

#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

namespace {

// The title colour as a whole number for its digits; a value no 64-bit
// number holds (inf, nan, 1e300) has no digits to give and counts as 0.
qint64 wholeColour(double colour)
{
    const double rounded = std::nearbyint(colour);
    if (!(rounded > -9.2e18 && rounded < 9.2e18))
        return 0;
    return qint64(rounded);
}

// The three character attributes the markup knows, as seen at one position.
struct Attributes {
    bool bold = false;
    bool title = false;
    bool italic = false;
};

// Attributes per character format index: a post uses a handful of formats,
// so each is read once rather than once per run.
class AttributeCache
{
public:
    AttributeCache(const QTextDocument &document, double titleColour)
        : m_formats(document.allFormats())
        , m_titleColour(titleColour)
        , m_known(m_formats.size(), false)
        , m_values(m_formats.size())
    {
    }

    const Attributes &at(int formatIndex)
    {
        if (formatIndex < 0 || formatIndex >= int(m_values.size()))
            return m_none;
        if (!m_known[formatIndex]) {
            const QTextCharFormat format = m_formats.at(formatIndex).toCharFormat();
            m_values[formatIndex] = {TextFormat::isBold(format),
                                     double(TextFormat::colour(format)) == m_titleColour,
                                     TextFormat::isItalic(format)};
            m_known[formatIndex] = true;
        }
        return m_values[formatIndex];
    }

private:
    const QList<QTextFormat> m_formats;
    const double m_titleColour;
    std::vector<bool> m_known;
    std::vector<Attributes> m_values;
    const Attributes m_none;
};

// The walk over positions, kept as the four open flags. A run of characters
// with the same attributes needs the attribute steps only once, so the walk
// goes by fragments and appends each fragment's text whole.
class Walk
{
public:
    Walk(double titleColour, QString *out)
        : m_out(out)
    {
        m_fontOpen = QLatin1String("<FONT color=\"#")
                     + MarkupConverter::reverse(wholeColour(titleColour))
                     + QLatin1String("\">");
    }

    // Bold, colour, italic, bullet, in this order, before the position's text.
    void attributes(const Attributes &a, bool bullet)
    {
        toggle(a.bold, m_bold, QLatin1String("<B>"), QLatin1String("</B>"));
        toggle(a.title, m_font, m_fontOpen, QLatin1String("</FONT>"));
        toggle(a.italic, m_italic, QLatin1String("<I>"), QLatin1String("</I>"));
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
    template<typename Opening>
    void toggle(bool set, bool &open, const Opening &opening, QLatin1String closing)
    {
        if (set && !open)
            *m_out += opening;
        else if (!set && open)
            *m_out += closing;
        open = set;
    }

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
    // One copy of the text; each run is appended as a slice of it.
    const QString raw = document.toRawText();
    QString out;
    // Markup is the text plus tags; a third more covers typical posts.
    out.reserve(raw.size() + raw.size() / 3 + 16);
    AttributeCache attributes(document, titleColour);
    Walk walk(titleColour, &out);

    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const bool bullet = TextFormat::isBulleted(block);
        // Fragments follow each other; counting their lengths saves asking
        // the document for each one's position.
        qsizetype position = block.position();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int length = fragment.length();
            walk.attributes(attributes.at(fragment.charFormatIndex()), bullet);
            out += QStringView(raw).mid(position, length);
            position += length;
        }
        const QTextBlock next = block.next();
        if (!next.isValid())
            break;
        // Both positions of the break report the separator's character format
        // (kept as the next block's) and the bullet flag of the paragraph it ends.
        walk.attributes(attributes.at(next.charFormatIndex()), bullet);
        walk.lineBreak(TextFormat::isBulleted(next));
    }
    walk.close();
    return out;
}

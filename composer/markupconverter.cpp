#include "markupconverter.h"

#include "markupwriter.h"
#include "originalwriter.h"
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

using Attributes = MarkupWriter::Style;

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

QString MarkupConverter::convert(const QTextDocument &document, double titleColour, MarkupFormat format)
{
    const QString digits = reverse(wholeColour(titleColour));
    if (format == MarkupFormat::Original) {
        OriginalWriter writer(digits);
        writer.reserve(document.characterCount());
        return convert(document, titleColour, writer);
    }
    return convert(document, titleColour, *MarkupFormats::writer(format, digits));
}

QString MarkupConverter::convert(const QTextDocument &document, double titleColour, MarkupWriter &writer)
{
    // One copy of the text; each run is handed over as a slice of it.
    const QString raw = document.toRawText();
    AttributeCache attributes(document, titleColour);

    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const bool bullet = TextFormat::isBulleted(block);
        // Fragments follow each other; counting their lengths saves asking
        // the document for each one's position.
        qsizetype position = block.position();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int length = fragment.length();
            writer.text(attributes.at(fragment.charFormatIndex()), bullet, QStringView(raw).mid(position, length));
            position += length;
        }
        const QTextBlock next = block.next();
        if (!next.isValid())
            break;
        // The break reports the separator's character format (kept as the
        // next block's) and the bullet flag of the paragraph it ends.
        writer.lineBreak(attributes.at(next.charFormatIndex()), bullet, TextFormat::isBulleted(next));
    }
    return writer.finish();
}

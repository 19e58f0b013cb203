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
                                     TextFormat::isItalic(format), TextFormat::isCode(format),
                                     TextFormat::link(format)};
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

    // Paragraph kinds as the writers see them; a code block's runs are all
    // code, whatever their own format says.
    auto kindOf = [](const QTextBlock &block) {
        const TextFormat::Paragraph p = TextFormat::paragraph(block);
        MarkupWriter::Block kind;
        kind.list = p.list;
        kind.quote = p.quote;
        kind.author = p.author;
        kind.code = p.code;
        return kind;
    };
    // Items are numbered along a run of consecutive numbered paragraphs,
    // whichever QTextList objects hold them (long lists are built in parts).
    auto continues = [](const MarkupWriter::Block &before, const MarkupWriter::Block &kind) {
        return before.list == kind.list && before.quote == kind.quote && before.author == kind.author
            && before.code == kind.code;
    };

    MarkupWriter::Block current = kindOf(document.begin());
    if (current.bulleted())
        current.number = 1;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Fragments follow each other; counting their lengths saves asking
        // the document for each one's position.
        qsizetype position = block.position();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int length = fragment.length();
            const QStringView text = QStringView(raw).mid(position, length);
            const Attributes &style = attributes.at(fragment.charFormatIndex());
            if (current.code && !style.code) {
                Attributes code = style;
                code.code = true;
                writer.text(code, current, text);
            } else {
                writer.text(style, current, text);
            }
            position += length;
        }
        const QTextBlock next = block.next();
        if (!next.isValid())
            break;
        MarkupWriter::Block following = kindOf(next);
        if (following.bulleted())
            following.number = continues(current, following) ? current.number + 1 : 1;
        // The break reports the separator's character format (kept as the
        // next block's) and the kinds of the paragraphs on both sides.
        writer.lineBreak(attributes.at(next.charFormatIndex()), current, following);
        current = std::move(following);
    }
    return writer.finish();
}

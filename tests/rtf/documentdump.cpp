/*
 * Renders a QTextDocument as compact text for test comparisons. dump walks each block: it writes
 * the paragraph prefixes from TextFormat::paragraph, merges neighbouring fragments whose flag
 * strings match into one run, and appends the format of the break before the next block. fonts
 * walks the same fragments and collects each distinct family and size. flags is the encoder that
 * turns a character format into letters, for both the runs and the break.
 */
#include "documentdump.h"

#include "textformat.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

namespace DocumentDump {

namespace {

// Builds the flags in a fixed order (b, i, #colour, c, @link), so equal formats give equal strings
// and dump can merge runs by comparing strings. A colour value of 0 counts as no colour. A colour
// is written as its QColor name without the '#', upper-cased and prefixed again, so a name of
// "#0033ff" becomes "#0033FF".
QString flags(const QTextCharFormat &format)
{
    QString f;
    if (TextFormat::isBold(format))
        f += QLatin1Char('b');
    if (TextFormat::isItalic(format))
        f += QLatin1Char('i');
    const quint32 colour = TextFormat::colour(format);
    if (colour != 0)
        f += QLatin1Char('#') + TextFormat::fromColourValue(colour).name().mid(1).toUpper();
    if (TextFormat::isCode(format))
        f += QLatin1Char('c');
    const QString link = TextFormat::link(format);
    if (!link.isEmpty())
        f += QLatin1Char('@') + link;
    return f;
}

} // namespace

// Prefixes come in a fixed order: one "> " per quote level, then the author, the code marker and
// the list marker. A quoted bullet at level 2 by author X therefore starts "> > (X) * ".
QString dump(const QTextDocument &document)
{
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const TextFormat::Paragraph kind = TextFormat::paragraph(block);
        QString line;
        for (int level = 0; level < kind.quote; ++level)
            line += QStringLiteral("> ");
        if (!kind.author.isEmpty())
            line += QLatin1Char('(') + kind.author + QStringLiteral(") ");
        if (kind.code)
            line += QStringLiteral("``` ");
        if (kind.list == TextFormat::ListKind::Bullet)
            line += QStringLiteral("* ");
        else if (kind.list == TextFormat::ListKind::Numbered)
            line += QStringLiteral("# ");
        // runFlags and runText hold the run being gathered. flush writes it bare when it has no
        // flags, and empties only the text, leaving runFlags for the next fragment's comparison.
        QString runFlags;
        QString runText;
        auto flush = [&] {
            if (runText.isEmpty())
                return;
            line += runFlags.isEmpty() ? runText : QLatin1Char('[') + runFlags + QLatin1Char('|') + runText + QLatin1Char(']');
            runText.clear();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString f = flags(it.fragment().charFormat());
            // Only a change of flags ends a run, so two bold fragments "a" and "b" print as one
            // [b|ab].
            if (f != runFlags)
                flush();
            runFlags = f;
            runText += it.fragment().text();
        }
        // The block's last run is still pending when the fragment loop ends.
        flush();
        // The last block is skipped, so only the break between two paragraphs is ever shown.
        if (block.next().isValid()) {
            const QString f = flags(TextFormat::separatorFormat(block));
            if (!f.isEmpty())
                line += QLatin1Char('{') + f + QLatin1Char('}');
        }
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

// A fragment with no family or point size of its own falls back to the document's default font, so
// changing that font changes the listing. Entries read like "Family 12", with no fraction for a
// whole size, and are kept once each in order of first appearance.
QString fonts(const QTextDocument &document)
{
    QStringList seen;
    const QFont base = document.defaultFont();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QStringList families = format.fontFamilies().toStringList();
            const QString family = families.isEmpty() ? base.family() : families.first();
            const double size = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize()
                                                                               : base.pointSizeF();
            const QString entry = family + QLatin1Char(' ') + QString::number(size);
            if (!seen.contains(entry))
                seen.append(entry);
        }
    }
    return seen.join(QStringLiteral("; "));
}

} // namespace DocumentDump

/*
 * Gives each MarkupFormat its settings and command-line name, its menu caption and a new writer.
 * fromName reverses name by scanning all(), so the two stay consistent only while name returns a
 * distinct value for each format. In every switch, Original breaks out to the return after it,
 * which also serves any value outside the enum.
 */
#include "markupformat.h"

#include "bbcodewriter.h"
#include "htmlwriter.h"
#include "markdownwriter.h"
#include "originalwriter.h"

namespace MarkupFormats {

const QList<MarkupFormat> &all()
{
    static const QList<MarkupFormat> formats = {MarkupFormat::Original, MarkupFormat::BBCode,
                                                MarkupFormat::Markdown, MarkupFormat::Html};
    return formats;
}

QString name(MarkupFormat format)
{
    switch (format) {
    case MarkupFormat::BBCode:
        return QStringLiteral("bbcode");
    case MarkupFormat::Markdown:
        return QStringLiteral("markdown");
    case MarkupFormat::Html:
        return QStringLiteral("html");
    case MarkupFormat::Original:
        break;
    }
    return QStringLiteral("original");
}

QString caption(MarkupFormat format)
{
    switch (format) {
    case MarkupFormat::BBCode:
        return QStringLiteral("BBCode");
    case MarkupFormat::Markdown:
        return QStringLiteral("Markdown");
    case MarkupFormat::Html:
        return QStringLiteral("HTML");
    case MarkupFormat::Original:
        break;
    }
    return QStringLiteral("Original tags");
}

std::optional<MarkupFormat> fromName(const QString &text)
{
    // The match is exact and case-sensitive: "markdown" gives Markdown, but "Markdown" or
    // "markdown " gives nullopt.
    for (MarkupFormat format : all())
        if (name(format) == text)
            return format;
    return std::nullopt;
}

std::unique_ptr<MarkupWriter> writer(MarkupFormat format, const QString &colourDigits)
{
    switch (format) {
    case MarkupFormat::BBCode:
        return std::make_unique<BBCodeWriter>(colourDigits);
    case MarkupFormat::Markdown:
        // colourDigits is not passed here, because Markdown has no colour form for title text.
        return std::make_unique<MarkdownWriter>();
    case MarkupFormat::Html:
        return std::make_unique<HtmlWriter>(colourDigits);
    case MarkupFormat::Original:
        break;
    }
    return std::make_unique<OriginalWriter>(colourDigits);
}

} // namespace MarkupFormats

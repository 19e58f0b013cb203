#pragma once

#include "markupformat.h"

#include <QString>
#include <QStringView>

#include <optional>

class QTextDocument;

// Reads forum markup back into a post with the editor's conventions: bold,
// italic, the title colour (title text is bold in it), bullet lists and
// line breaks. Any text reads; nothing in it is lost: a tag the editor cannot
// show stays in the text as written, and for HTML and Markdown the text of
// what cannot be shown stays.
class MarkupReader
{
public:
    // The format whose tags `markup` holds; nothing for plain text.
    static std::optional<MarkupFormat> detect(QStringView markup);

    // Replaces `document`'s content with the post `markup` holds in `format`;
    // no format reads it as plain text, one paragraph per line. `titleColour`
    // is 0x00BBGGRR, as the converter takes it.
    // A post beyond the limits of Open (its size, its number of lines) is
    // refused with Open's reason, and the document is left empty.
    struct Result {
        bool ok = false;
        QString error;
    };
    static Result read(const QString &markup, std::optional<MarkupFormat> format, double titleColour,
                       QTextDocument *document);

    // HTML read the older way, through Qt's document and a mapping of it:
    // the reference the own HTML reader is held to, and its fallback.
    static Result readHtmlThroughQt(const QString &markup, double titleColour, QTextDocument *document);

    // The names --from takes: the formats' own and "detect".
    static QString detectName();

private:
    enum class HtmlPath { Own, Qt };
    static Result read(const QString &markup, std::optional<MarkupFormat> format, double titleColour,
                       QTextDocument *document, HtmlPath html);
};

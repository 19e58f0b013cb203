#pragma once

// A post as the markup formats see it: paragraphs with their kind (bullet or
// numbered item, quote level and author, code block) and per character bold,
// italic, title colour, inline code and link, read from and built into
// documents, and written as one line per paragraph for comparing in tests.
#include "textformat.h"

#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <vector>

namespace PostModel {

enum Flag : quint8 { Bold = 1, Italic = 2, Title = 4, Code = 8 };

struct Paragraph {
    bool bullet = false; // an item of either kind
    bool numbered = false;
    int quote = 0;
    QString author;
    bool code = false;
    QString text;
    std::vector<quint8> flags; // per character
    std::vector<QString> links; // per character; empty when the post has none
};
using Post = QList<Paragraph>;

// Other colours than the title's count as none: no format writes them.
inline Post fromDocument(const QTextDocument &document, quint32 titleColour)
{
    Post post;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        Paragraph paragraph;
        const TextFormat::Paragraph kind = TextFormat::paragraph(block);
        paragraph.bullet = TextFormat::isBulleted(block);
        paragraph.numbered = kind.list == TextFormat::ListKind::Numbered;
        paragraph.quote = kind.quote;
        paragraph.author = kind.author;
        paragraph.code = kind.code;
        bool linked = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            quint8 flags = 0;
            if (TextFormat::isBold(format))
                flags |= Bold;
            if (TextFormat::isItalic(format))
                flags |= Italic;
            if (TextFormat::colour(format) == titleColour)
                flags |= Title;
            if (TextFormat::isCode(format))
                flags |= Code;
            const QString text = it.fragment().text();
            const QString link = TextFormat::link(format);
            if (!link.isEmpty() && !linked) {
                paragraph.links.resize(paragraph.text.size());
                linked = true;
            }
            paragraph.text += text;
            paragraph.flags.insert(paragraph.flags.end(), size_t(text.size()), flags);
            if (linked)
                paragraph.links.insert(paragraph.links.end(), size_t(text.size()), link);
        }
        post << paragraph;
    }
    return post;
}

inline void build(const Post &post, quint32 titleColour, QTextDocument *document)
{
    document->clear();
    QTextCursor cursor(document);
    QTextList *list = nullptr;
    for (qsizetype p = 0; p < post.size(); ++p) {
        const Paragraph &paragraph = post[p];
        if (p > 0)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        for (qsizetype i = 0; i < paragraph.text.size(); ++i) {
            QTextCharFormat format;
            const quint8 flags = paragraph.flags[size_t(i)];
            format.setFontWeight(flags & Bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(flags & Italic);
            if (flags & Title)
                TextFormat::setColour(format, titleColour);
            if (flags & Code)
                TextFormat::setCode(format, true);
            if (size_t(i) < paragraph.links.size() && !paragraph.links[size_t(i)].isEmpty())
                TextFormat::setLink(format, paragraph.links[size_t(i)]);
            cursor.insertText(QString(paragraph.text[i]), format);
        }
        if (paragraph.quote > 0 || paragraph.code) {
            QTextBlockFormat format = cursor.blockFormat();
            TextFormat::setQuote(format, paragraph.quote, paragraph.author);
            TextFormat::setCodeBlock(format, paragraph.code);
            cursor.setBlockFormat(format);
        }
        if (paragraph.bullet) {
            if (list && p > 0 && post[p - 1].bullet && post[p - 1].numbered == paragraph.numbered) {
                list->add(cursor.block());
            } else {
                QTextListFormat format;
                format.setStyle(paragraph.numbered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
                list = cursor.createList(format);
            }
        }
    }
}

// One line per paragraph: before it ">" per quote level and the author in
// brackets, "| " for a code block, "* " for a bulleted item, "# " for a
// numbered one; a formatted stretch as {b|...}, {i|...}, {t|...}, {c|...}
// (code) or combined, e.g. {bit|...}; a link as {@ADDRESS|...}, {b@ADDRESS|...}.
inline QString describe(const Post &post)
{
    QString out;
    for (const Paragraph &paragraph : post) {
        if (paragraph.quote > 0) {
            out += QString(QLatin1Char('>')).repeated(paragraph.quote);
            if (!paragraph.author.isEmpty())
                out += QLatin1Char('[') + paragraph.author + QLatin1Char(']');
            out += QLatin1Char(' ');
        }
        if (paragraph.code)
            out += QLatin1String("| ");
        if (paragraph.bullet)
            out += QLatin1String(paragraph.numbered ? "# " : "* ");
        const auto linkAt = [&](qsizetype i) {
            return size_t(i) < paragraph.links.size() ? paragraph.links[size_t(i)] : QString();
        };
        // In a code block all is code.
        const auto flagsAt = [&](qsizetype i) {
            return quint8(paragraph.code ? paragraph.flags[size_t(i)] & ~Code : paragraph.flags[size_t(i)]);
        };
        qsizetype i = 0;
        while (i < paragraph.text.size()) {
            const quint8 flags = flagsAt(i);
            const QString link = linkAt(i);
            qsizetype end = i;
            while (end < paragraph.text.size() && flagsAt(end) == flags && linkAt(end) == link)
                ++end;
            const QString run = paragraph.text.mid(i, end - i);
            if (flags == 0 && link.isEmpty()) {
                out += run;
            } else {
                out += QLatin1Char('{');
                if (flags & Bold)
                    out += QLatin1Char('b');
                if (flags & Italic)
                    out += QLatin1Char('i');
                if (flags & Title)
                    out += QLatin1Char('t');
                if (flags & Code)
                    out += QLatin1Char('c');
                if (!link.isEmpty())
                    out += QLatin1Char('@') + link;
                out += QLatin1Char('|') + run + QLatin1Char('}');
            }
            i = end;
        }
        out += QLatin1Char('\n');
    }
    return out;
}

inline QString describe(const QTextDocument &document, quint32 titleColour)
{
    return describe(fromDocument(document, titleColour));
}

} // namespace PostModel

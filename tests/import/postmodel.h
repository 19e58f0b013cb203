#pragma once

// A post as the markup formats see it: paragraphs with a bullet flag and per
// character bold, italic and title colour, read from and built into documents,
// and written as one line per paragraph for comparing in tests.
#include "textformat.h"

#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <vector>

namespace PostModel {

enum Flag : quint8 { Bold = 1, Italic = 2, Title = 4 };

struct Paragraph {
    bool bullet = false;
    QString text;
    std::vector<quint8> flags; // per character
};
using Post = QList<Paragraph>;

// Other colours than the title's count as none: no format writes them.
inline Post fromDocument(const QTextDocument &document, quint32 titleColour)
{
    Post post;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        Paragraph paragraph;
        paragraph.bullet = TextFormat::isBulleted(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            quint8 flags = 0;
            if (TextFormat::isBold(format))
                flags |= Bold;
            if (TextFormat::isItalic(format))
                flags |= Italic;
            if (TextFormat::colour(format) == titleColour)
                flags |= Title;
            const QString text = it.fragment().text();
            paragraph.text += text;
            paragraph.flags.insert(paragraph.flags.end(), size_t(text.size()), flags);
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
            cursor.insertText(QString(paragraph.text[i]), format);
        }
        if (paragraph.bullet) {
            if (list && p > 0 && post[p - 1].bullet) {
                list->add(cursor.block());
            } else {
                QTextListFormat format;
                format.setStyle(QTextListFormat::ListDisc);
                list = cursor.createList(format);
            }
        }
    }
}

// One line per paragraph: "* " before a bulleted one, a formatted stretch as
// {b|...}, {i|...}, {t|...} or combined, e.g. {bit|...}.
inline QString describe(const Post &post)
{
    QString out;
    for (const Paragraph &paragraph : post) {
        if (paragraph.bullet)
            out += QLatin1String("* ");
        qsizetype i = 0;
        while (i < paragraph.text.size()) {
            const quint8 flags = paragraph.flags[size_t(i)];
            qsizetype end = i;
            while (end < paragraph.text.size() && paragraph.flags[size_t(end)] == flags)
                ++end;
            const QString run = paragraph.text.mid(i, end - i);
            if (flags == 0) {
                out += run;
            } else {
                out += QLatin1Char('{');
                if (flags & Bold)
                    out += QLatin1Char('b');
                if (flags & Italic)
                    out += QLatin1Char('i');
                if (flags & Title)
                    out += QLatin1Char('t');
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

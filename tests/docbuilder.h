/*
 * Turns the compact notation into a QTextDocument in one pass. Tags flip flags that are folded
 * into one character format. Plain characters collect in a run that is inserted only when a tag, a
 * line break or the end of the string arrives. Bullets are recorded by block number and turned
 * into disc lists once all the text is in place.
 */
#pragma once

// Builds a formatted document from a compact notation, for tests and benchmarks:
//   [b] bold on/off   [i] italic on/off   [t] title colour on/off
//   [c] another colour on/off   [*] the current paragraph is bulleted
//   \n  a line break, carrying the attributes in force
#include "textformat.h"

#include <QList>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace DocBuilder {

constexpr quint32 TitleColour = 16724736;
constexpr quint32 OtherColour = 0x0000FF; // red

// Clears the document first, so building again on the same document replaces its content instead
// of appending to it.
inline void build(QTextDocument *doc, const QString &notation)
{
    doc->clear();
    QTextCursor cursor(doc);
    QTextCharFormat format;
    format.setFontWeight(QFont::Normal);
    bool bold = false, italic = false, title = false, other = false;
    QList<int> bulleted;
    auto apply = [&] {
        format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(italic);
        // The title colour wins when both colour toggles are on; with neither, the foreground is
        // cleared rather than set.
        if (title)
            TextFormat::setColour(format, TitleColour);
        else if (other)
            TextFormat::setColour(format, OtherColour);
        else
            format.clearForeground();
    };
    QString run;
    auto flush = [&] {
        if (!run.isEmpty())
            cursor.insertText(run, format);
        run.clear();
    };
    for (qsizetype i = 0; i < notation.size(); ++i) {
        const QChar c = notation.at(i);
        // Only a three-character tag counts: in "[bb]" the '[' stays as text, and an unknown
        // letter such as "[x]" is consumed without effect.
        if (c == QLatin1Char('[') && i + 2 < notation.size() && notation.at(i + 2) == QLatin1Char(']')) {
            flush();
            switch (notation.at(i + 1).toLatin1()) {
            case 'b': bold = !bold; break;
            case 'i': italic = !italic; break;
            case 't': title = !title; break;
            case 'c': other = !other; break;
            case '*': bulleted << cursor.block().blockNumber(); break;
            }
            apply();
            i += 2;
        } else if (c == QLatin1Char('\n')) {
            flush();
            // The new paragraph gets the current character format, so bold begun before a line
            // break continues after it.
            cursor.insertBlock(QTextBlockFormat(), format);
        } else {
            run += c;
        }
    }
    flush();
    QTextList *list = nullptr;
    // Consecutive block numbers join the open list and a gap starts a new one: bullets on blocks
    // 1, 2 and 4 give one list of two items and another of one.
    int previous = -2;
    for (int number : std::as_const(bulleted)) {
        const QTextBlock block = doc->findBlockByNumber(number);
        if (list && number == previous + 1) {
            list->add(block);
        } else {
            QTextCursor c(block);
            QTextListFormat lf;
            lf.setStyle(QTextListFormat::ListDisc);
            list = c.createList(lf);
        }
        previous = number;
    }
}

} // namespace DocBuilder

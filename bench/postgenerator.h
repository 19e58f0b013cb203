/*
 * Fills a QTextDocument with sections, each a title-coloured bold name line, six sentences of
 * fourteen words and sometimes a three-item list, until the document's character count reaches the
 * target. The count is checked only between sections, so the result overshoots by up to one
 * section. A fixed seed makes every call draw the same sequence, and the whole fill is one edit
 * block.
 */
#pragma once

// A realistic forum post of a given size: prose with bold and italic runs,
// bold title-coloured name lines, other colours, bulleted lists and letters
// outside ASCII. Deterministic, so runs compare.
#include "textformat.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace PostGenerator {

// This value is passed to TextFormat::setColour for the name lines.
constexpr quint32 TitleColour = 16724736;

inline void generate(QTextDocument *doc, qint64 targetChars)
{
    static const QStringList words = {
        QStringLiteral("the"), QStringLiteral("forum"), QStringLiteral("quest"), QStringLiteral("café"),
        QStringLiteral("dragon"), QStringLiteral("naïve"), QStringLiteral("über"), QStringLiteral("and"),
        QStringLiteral("of"), QStringLiteral("Zoë"), QStringLiteral("rode"), QStringLiteral("north"),
        QStringLiteral("señor"), QStringLiteral("to"), QStringLiteral("a"), QStringLiteral("tavern"),
        QStringLiteral("Ωμέγα"), QStringLiteral("said"), QStringLiteral("quietly"), QStringLiteral("“yes”")};
    static const QStringList names = {QStringLiteral("Aelric"), QStringLiteral("Brónach"),
                                      QStringLiteral("Cassius Vey"), QStringLiteral("Dúnadan")};
    QRandomGenerator rng(42);
    doc->clear();
    QTextCursor c(doc);
    c.beginEditBlock();
    QTextCharFormat plain;
    plain.setFontWeight(QFont::Normal);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat italic = plain;
    italic.setFontItalic(true);
    QTextCharFormat title = bold;
    TextFormat::setColour(title, TitleColour);
    QTextCharFormat green = plain;
    TextFormat::setColour(green, 0x008000);

    QTextListFormat listFormat;
    listFormat.setStyle(QTextListFormat::ListDisc);
    bool first = true;
    // The first call reuses the document's initial empty block. Each later call inserts a new
    // block whose character format is breakFormat, which is why a title line is ended with the
    // title format.
    auto newParagraph = [&](const QTextCharFormat &breakFormat) {
        if (!first)
            c.insertBlock(QTextBlockFormat(), breakFormat);
        first = false;
    };
    while (doc->characterCount() < targetChars) {
        // A name line, then a paragraph of prose, sometimes a list.
        newParagraph(plain);
        c.insertText(names.at(rng.bounded(names.size())), title);
        newParagraph(title);
        for (int sentence = 0; sentence < 6; ++sentence) {
            for (int w = 0; w < 14; ++w) {
                const int pick = rng.bounded(20);
                // bounded(20) gives 0 to 19: the values 0, 1 and 2 choose bold, italic and green,
                // one chance in 20 each, and the other 17 give plain.
                const QTextCharFormat &f = pick == 0 ? bold : pick == 1 ? italic : pick == 2 ? green : plain;
                c.insertText(words.at(rng.bounded(words.size())), f);
                c.insertText(QStringLiteral(" "), plain);
            }
            c.insertText(QStringLiteral(". "), plain);
        }
        // About one section in three gets a list.
        if (rng.bounded(3) == 0) {
            QTextList *list = nullptr;
            for (int item = 0; item < 3; ++item) {
                newParagraph(plain);
                // The first item turns its block into a new list, and each later item's block is
                // added to that list.
                if (!list)
                    list = c.createList(listFormat);
                else
                    list->add(c.block());
                c.insertText(words.at(rng.bounded(words.size())) + QStringLiteral(" item"), plain);
            }
            // The paragraph after the list is taken out of the list if it belongs to one, so the
            // prose that follows is not a bullet.
            newParagraph(plain);
            if (c.block().textList())
                c.block().textList()->remove(c.block());
        }
    }
    c.endEditBlock();
}

} // namespace PostGenerator

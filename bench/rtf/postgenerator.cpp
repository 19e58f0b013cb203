/*
 * Builds a synthetic RTF post of at least the requested size from a fixed-seed QRandomGenerator,
 * so equal sizes give identical bytes. After a fixed header it appends randomly chosen blocks (a
 * name line, a short bullet list, or a prose paragraph with occasional formatted words) until the
 * size is passed, then closes the group. Every choice draws from the one generator, so any change
 * in the order or number of draws changes the output for every size.
 */
#include "postgenerator.h"

#include <QRandomGenerator>

namespace PostGenerator {

namespace {

// Entries are raw RTF fragments and are appended unescaped.
const char *const Words[] = {
    "the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "and", "then", "we", "rode",
    "north", "into", "mountains", "where", "old", "keep", "stood", "against", "grey", "sky",
    "caf\\'e9", "na\\'efve", "\\'fcber", "cost", "\\'80", "5", "\\u20013?\\u25991?", "\\u8721?",
    "\\u-10179?\\u-8704?", "\\ldblquote quoted\\rdblquote", "it's", "a", "{\\i long}", "story",
};
const char *const Names[] = {"Aldric", "Brenna", "Corwin", "Dagny", "Elowen", "Fenwick"};

} // namespace

QByteArray rtf(qsizetype bytes)
{
    QRandomGenerator random(4711);
    QByteArray out;
    // The loop stops only after passing `bytes`, so the last block overshoots; the extra room
    // covers part of that overshoot.
    out.reserve(bytes + 4096);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}"
           "{\\f1\\fnil\\fcharset2 Symbol;}{\\f2\\fnil\\fcharset0 Arial;}}\r\n"
           "{\\colortbl ;\\red0\\green51\\blue255;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\r\n"
           "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n\\pard\\f0\\fs17 ";
    const auto word = [&] { return Words[random.bounded(int(std::size(Words)))]; };
    while (out.size() < bytes) {
        // bounded(6) yields 0 to 5: 0 gives a name line, 1 a bullet list, and 2 to 5 prose, so
        // about four blocks in six are prose.
        switch (random.bounded(6)) {
        case 0: // a name line, bold in the title colour, its break too
            out += "\\cf1\\b ";
            out += Names[random.bounded(int(std::size(Names)))];
            out += "\\par\r\n\\cf0\\b0 ";
            break;
        case 1: { // a bullet list
            // 2 to 5 items of 3 to 8 words each, since bounded(4) yields 0 to 3 and bounded(6)
            // yields 0 to 5.
            const int items = 2 + random.bounded(4);
            out += "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li360 ";
            for (int i = 0; i < items; ++i) {
                if (i > 0)
                    out += "{\\pntext\\f1\\'B7\\tab}";
                for (int w = 0, n = 3 + random.bounded(6); w < n; ++w) {
                    out += word();
                    out += ' ';
                }
                out += "\\par\r\n";
            }
            // Resets paragraph formatting so the next block does not inherit the list's indent and
            // bullet.
            out += "\\pard ";
            break;
        }
        default: { // a paragraph of prose with formatted runs
            // 30 to 89 words; with bounded(20), each of the four styles hits about one word in
            // twenty, and the rest stay plain.
            for (int w = 0, n = 30 + random.bounded(60); w < n; ++w) {
                const int style = random.bounded(20);
                if (style == 0)
                    out += "\\b ";
                else if (style == 1)
                    out += "\\i ";
                else if (style == 2)
                    out += "\\cf2 ";
                else if (style == 3)
                    out += "\\cf3\\f2\\fs20 ";
                out += word();
                if (style == 0)
                    out += "\\b0";
                else if (style == 1)
                    out += "\\i0";
                else if (style == 2)
                    out += "\\cf0";
                else if (style == 3)
                    out += "\\cf0\\f0\\fs17";
                out += ' ';
                // Breaks the source line after every twelfth word (w = 11, 23, ...); a bare CRLF
                // is not text in RTF.
                if (w % 12 == 11)
                    out += "\r\n";
            }
            out += "\\par\r\n";
            break;
        }
        }
    }
    // Closes the outer group the header opened.
    out += "}\r\n";
    return out;
}

} // namespace PostGenerator

/*
 * Turns a QTextDocument into RTF in two stages: a Snapshot copies the format list, raw text and
 * per-block runs, and an RtfWriter built from it does the writing. write() first walks every run
 * so that props() fills the font and colour tables. It then emits the header, and for each
 * paragraph its paragraph controls, link and code groups, only the character controls that differ
 * from those in force, and the escaped text. Output collects in m_out and goes to the device in
 * chunks. KeptSnapshot keeps a Snapshot in step with a live document: it records the span that
 * contentsChange signals touch and, on take(), re-reads only the paragraphs in that span, falling
 * back to a whole snapshot when the counts do not add up.
 */
#include "rtfwriter.h"

#include "textformat.h"

#include <QAbstractTextDocumentLayout>
#include <QIODevice>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace {

// m_out is handed to the device only once it holds at least this many bytes, or on the final
// forced flush.
constexpr qsizetype FlushSize = 64 * 1024;

// The byte of a Windows-1252 character above 0x7F, or 0 when it has none.
uchar windows1252(char16_t c)
{
    if (c >= 0xA0 && c <= 0xFF)
        return uchar(c);
    switch (c) {
    case 0x20AC: return 0x80;
    case 0x201A: return 0x82;
    case 0x0192: return 0x83;
    case 0x201E: return 0x84;
    case 0x2026: return 0x85;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x02C6: return 0x88;
    case 0x2030: return 0x89;
    case 0x0160: return 0x8A;
    case 0x2039: return 0x8B;
    case 0x0152: return 0x8C;
    case 0x017D: return 0x8E;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x02DC: return 0x98;
    case 0x2122: return 0x99;
    case 0x0161: return 0x9A;
    case 0x203A: return 0x9B;
    case 0x0153: return 0x9C;
    case 0x017E: return 0x9E;
    case 0x0178: return 0x9F;
    default: return 0;
    }
}

// Lowercase digits for the two-digit \'hh escapes.
const char Hex[] = "0123456789abcdef";

// Digits are written backwards from the buffer's end and appended in one call; 16 bytes hold the
// 11 characters of the longest int. Example: -42 gives u = 42, writes '2', then '4', then '-', and
// appends "-42".
void appendNumber(QByteArray &out, int value)
{
    char buffer[16];
    char *end = buffer + sizeof buffer;
    char *p = end;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also covers INT_MIN, whose magnitude does not fit in an int:
    // -2147483648 gives u = 2147483648.
    unsigned u = negative ? 0u - unsigned(value) : unsigned(value);
    // A do-while, so that zero still writes one digit "0".
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative)
        *--p = '-';
    out.append(p, end - p);
}

} // namespace

// Runs are appended to shot.runs in block order, so each paragraph's runs form one contiguous
// range and the ranges ascend with the paragraphs.
RtfWriter::Snapshot RtfWriter::snapshot(const QTextDocument &document)
{
    Snapshot shot;
    shot.defaultFont = document.defaultFont();
    shot.formats = document.allFormats();
    shot.text = document.toRawText();
    shot.paragraphs.reserve(document.blockCount());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        shot.paragraphs.append(readParagraph(block, shot.runs));
    return shot;
}

RtfWriter::Snapshot::Paragraph RtfWriter::readParagraph(const QTextBlock &block, QList<Snapshot::Run> &runs,
                                                        qsizetype runBase, QString *text)
{
    Snapshot::Paragraph paragraph;
    paragraph.kind = TextFormat::paragraph(block);
    paragraph.position = block.position();
    // `runs` holds only the runs from runBase on, so the index in the full list is offset by
    // runBase. Example: runBase 10 and 3 runs already in `runs` give firstRun 13.
    paragraph.firstRun = runBase + runs.size();
    // A block's fragments follow each other: positions are counted here
    // rather than looked up in the document for each one.
    int position = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int length = fragment.length();
        runs.append({fragment.charFormatIndex(), position, length});
        position += length;
        // Only the fragments' text is appended, not the block separator; update() adds the
        // separators itself.
        if (text)
            *text += fragment.text();
    }
    paragraph.runCount = runBase + runs.size() - paragraph.firstRun;
    // The next block's char format index stands for the break between the two blocks, which is why
    // the last block keeps breakFormat -1.
    const QTextBlock next = block.next();
    if (next.isValid())
        paragraph.breakFormat = next.charFormatIndex();
    return paragraph;
}

RtfWriter::RtfWriter(const QTextDocument &document)
    : RtfWriter(snapshot(document))
{
}

RtfWriter::RtfWriter(Snapshot snapshot)
    : m_snapshot(std::move(snapshot))
{
    const QFont &font = m_snapshot.defaultFont;
    m_defaultFamily = font.family();
    // pointSizeF() is not positive for a font sized in pixels; 0.75 is 72/96, so 16 px becomes 12
    // pt.
    m_defaultSize = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
}

int RtfWriter::halfPoints(double pointSize)
{
    if (!(pointSize > 0))
        return 24;
    return int(qBound(2.0, std::floor(pointSize * 2 + 0.5), 3276.0));
}

// The position in m_fonts is the \fN number. A family is appended on first use, so the table lists
// families in first-use order and each exact string only once; names differing only in case get
// separate entries.
int RtfWriter::fontIndex(const QString &family)
{
    qsizetype index = m_fonts.indexOf(family);
    if (index < 0) {
        index = m_fonts.size();
        m_fonts.append(family);
    }
    return int(index);
}

// What the text shows: a format without its own family or size takes the
// document's default font.
const RtfWriter::Props &RtfWriter::props(int formatIndex)
{
    // Results are cached per format index, so each format is resolved, and its font and colour
    // registered, only once.
    auto it = m_props.constFind(formatIndex);
    if (it != m_props.constEnd())
        return *it;
    // An index of -1 or one out of range reads as an empty char format, which takes the default
    // family and size.
    const QTextCharFormat format = formatIndex >= 0 && formatIndex < m_formats.size()
                                       ? m_formats.at(formatIndex).toCharFormat()
                                       : QTextCharFormat();
    Props p;
    QString family;
    // The first entry of fontFamilies wins over the FontFamily property, and an empty first entry
    // falls through to it.
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        family = families.first();
    else if (format.hasProperty(QTextFormat::FontFamily))
        family = format.stringProperty(QTextFormat::FontFamily);
    if (family.isEmpty())
        family = m_defaultFamily;
    // Registering the family here during write()'s first pass is what fills the font table before
    // writeHeader() runs.
    p.font = fontIndex(family);

    // A point size takes precedence over a pixel size, and pixel sizes convert with the same 0.75
    // as the constructor.
    double size = m_defaultSize;
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        size = format.fontPointSize();
    else if (format.hasProperty(QTextFormat::FontPixelSize) && format.intProperty(QTextFormat::FontPixelSize) > 0)
        size = format.intProperty(QTextFormat::FontPixelSize) * 0.75;
    p.size = halfPoints(size);

    p.bold = TextFormat::isBold(format);
    p.italic = TextFormat::isItalic(format);
    // 0 is \cf0, the auto colour. A set foreground gets its index in m_colours plus one, because
    // the table's first entry is the empty auto entry: the first distinct colour gets index 0 and
    // is written as \cf1.
    p.colour = 0;
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush) {
        const quint32 value = TextFormat::colour(format);
        qsizetype index = m_colours.indexOf(value);
        if (index < 0) {
            index = m_colours.size();
            m_colours.append(value);
        }
        p.colour = int(index) + 1;
    }
    return *m_props.insert(formatIndex, p);
}

// Cached per format index like props(); an unknown index gives no link and no code.
const RtfWriter::Span &RtfWriter::span(int formatIndex)
{
    auto it = m_spans.constFind(formatIndex);
    if (it != m_spans.constEnd())
        return *it;
    Span s;
    if (formatIndex >= 0 && formatIndex < m_formats.size()) {
        const QTextCharFormat format = m_formats.at(formatIndex).toCharFormat();
        s = {TextFormat::link(format), TextFormat::isCode(format)};
    }
    return *m_spans.insert(formatIndex, s);
}

// m_formats is copied from the snapshot so that props() and span() can look formats up by index.
// The tables must be complete before writeHeader(), because the header comes before all text;
// hence two passes over the paragraphs.
bool RtfWriter::write(QIODevice *device)
{
    m_device = device;
    m_error.clear();
    m_out.clear();
    m_out.reserve(FlushSize + 1024);
    m_formats = m_snapshot.formats;
    const QStringView text(m_snapshot.text);

    // First pass: the fonts and colours the text uses, for the tables.
    bool anyBullet = false;
    bool anyCode = false;
    for (const Snapshot::Paragraph &paragraph : m_snapshot.paragraphs) {
        anyBullet = anyBullet || paragraph.kind.list == TextFormat::ListKind::Bullet;
        anyCode = anyCode || paragraph.kind.code;
        for (qsizetype r = paragraph.firstRun; r < paragraph.firstRun + paragraph.runCount; ++r) {
            const int format = m_snapshot.runs.at(r).format;
            // Called only to register the run's font and colour for the tables; the result is not
            // used here.
            props(format);
            anyCode = anyCode || span(format).code;
        }
        if (paragraph.breakFormat >= 0)
            props(paragraph.breakFormat);
    }
    // Symbol and monospace are added after every text font, so their indexes follow the text
    // fonts; fontIndex reuses an entry if a run already uses the same family name.
    if (anyBullet)
        m_symbolFont = fontIndex(QStringLiteral("Symbol"));
    if (anyCode)
        m_codeFont = fontIndex(QStringLiteral("monospace"));

    writeHeader();

    // `previous` points into m_snapshot.paragraphs, which is const and is not resized during the
    // loop.
    const TextFormat::Paragraph *previous = nullptr;
    int number = 0;
    for (const Snapshot::Paragraph &paragraph : m_snapshot.paragraphs) {
        const TextFormat::Paragraph &kind = paragraph.kind;
        const bool changed = !previous || !(kind == *previous);
        // Items are numbered along a run of paragraphs of one kind, as the
        // converter numbers them.
        number = changed ? 1 : number + 1;
        // A new kind starts with \pard and the number 1; an unchanged kind continues. Example:
        // three numbered paragraphs in a row get 1, 2, 3, and a plain paragraph between two
        // numbered ones makes the second start again at 1.
        writeParagraphStart(kind, changed, number);
        previous = &kind;

        for (qsizetype r = paragraph.firstRun; r < paragraph.firstRun + paragraph.runCount; ++r) {
            const Snapshot::Run &run = m_snapshot.runs.at(r);
            Span s = span(run.format);
            if (kind.code) {
                // A code block holds code, and no links.
                s.code = true;
                s.link.clear();
            }
            // The group opens before the character controls, so those controls land inside it and
            // the group's closing brace restores the state saved outside it.
            openSpan(s);
            Props p = props(run.format);
            // Code spans use the monospace font registered in the first pass, in place of the
            // run's own family.
            if (s.code)
                p.font = m_codeFont;
            writeProps(p);
            // Run positions count from their paragraph's start, so the paragraph's position is
            // added to index the raw text.
            writeText(text.sliced(paragraph.position + run.position, run.length));
            // The buffer is only written once FlushSize is reached; if the device refuses it,
            // writing stops here with m_error set.
            if (!flush(false))
                return false;
        }
        // Every open group is closed before \par, so no link or code group spans two paragraphs.
        closeSpans(true);
        // The paragraph mark carries the format of the break it stands for.
        if (paragraph.breakFormat >= 0)
            writeProps(props(paragraph.breakFormat));
        // RTF readers skip CR and LF, so the line break only separates paragraphs in the file.
        m_out += "\\par\r\n";
    }
    // Closes the {\rtf1 group that writeHeader() opened.
    m_out += "}\r\n";
    return flush(true);
}

void RtfWriter::writeParagraphStart(const TextFormat::Paragraph &kind, bool changed, int number)
{
    using TextFormat::ListKind;
    // For an unchanged kind, a list item only repeats its \pntext and other kinds write nothing,
    // since the properties set after the last \pard carry over. A changed kind resets with \pard
    // and writes the full set below.
    if (kind.list == ListKind::Bullet) {
        // The rich edit control's bullets: \pntext shows the bullet to
        // readers without \pn; \pn makes the paragraph a bulleted one.
        const QByteArray pntext = "{\\pntext\\f" + QByteArray::number(m_symbolFont) + "\\'B7\\tab}";
        if (!changed) {
            m_out += pntext;
            return;
        }
        m_out += "\\pard" + pntext + "{\\*\\pn\\pnlvlblt\\pnf" + QByteArray::number(m_symbolFont)
                 + "\\pnindent0{\\pntxtb\\'B7}}";
    } else if (kind.list == ListKind::Numbered) {
        // Numbered the same way, in decimal, as WordPad numbers.
        const QByteArray pntext = "{\\pntext " + QByteArray::number(number) + ".\\tab}";
        if (!changed) {
            m_out += pntext;
            return;
        }
        m_out += "\\pard" + pntext + "{\\*\\pn\\pnlvlbody\\pnindent0\\pnstart1\\pndec{\\pntxta.}}";
    } else if (changed) {
        m_out += "\\pard";
    } else {
        return;
    }
    // A quote is indented a step per level, a list item a step more.
    const int indent = 360 * (kind.quote + (kind.list != ListKind::None ? 1 : 0));
    if (kind.list != ListKind::None)
        m_out += "\\fi-360";
    if (indent > 0) {
        m_out += "\\li";
        appendNumber(m_out, indent);
    }
    // The space ends the last control word, so a following destination or text is not read as part
    // of it.
    m_out += ' ';
    // The author goes through writeEscaped, so braces and backslashes in it cannot end the
    // destination early.
    if (kind.quote > 0) {
        m_out += "{\\*\\qvquote";
        appendNumber(m_out, kind.quote);
        m_out += ' ';
        writeEscaped(kind.author, false);
        m_out += '}';
    }
    if (kind.code)
        m_out += "{\\*\\qvcodeblock}";
}

// The code group is opened inside the link group, so it is closed first. Each close sets m_current
// back to the state saved when that group opened, as an RTF reader restores character formatting
// at '}'. With link false only the code group is closed.
void RtfWriter::closeSpans(bool link)
{
    if (m_codeOpen) {
        m_out += '}';
        m_codeOpen = false;
        m_current = m_outsideCode;
        m_haveCurrent = m_haveOutsideCode;
    }
    if (link && !m_openLink.isEmpty()) {
        // Two braces: one ends \fldrslt, one ends \field.
        m_out += "}}";
        m_openLink.clear();
        m_current = m_outsideLink;
        m_haveCurrent = m_haveOutsideLink;
    }
}

void RtfWriter::openSpan(const Span &next)
{
    // A different link closes both groups, code included, because the code group sits inside the
    // link; the code group is then reopened below if the run needs it. Example: two runs with one
    // link, the first code and the second not, keep the field open and close only the code group.
    if (next.link != m_openLink) {
        closeSpans(true);
        if (!next.link.isEmpty()) {
            // Saved before the field opens, so closing it restores what was in force outside.
            m_outsideLink = m_current;
            m_haveOutsideLink = m_haveCurrent;
            // Word's field syntax: a backslash or quote in the address is
            // escaped with a backslash, and RTF escapes that backslash again.
            QString address;
            for (const QChar c : next.link) {
                if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
                    address += QLatin1Char('\\');
                address += c;
            }
            m_out += "{\\field{\\*\\fldinst HYPERLINK \"";
            writeEscaped(address, false);
            m_out += "\"}{\\fldrslt\\ul ";
            m_openLink = next.link;
        }
    }
    if (next.code != m_codeOpen) {
        // Closes only the code group and leaves a link field open.
        closeSpans(false);
        if (next.code) {
            m_outsideCode = m_current;
            m_haveOutsideCode = m_haveCurrent;
            m_out += "{\\cs1 ";
            m_codeOpen = true;
        }
    }
}

void RtfWriter::writeHeader()
{
    // Must run after write()'s first pass, since both tables are read from m_fonts and m_colours;
    // \deff0 makes the first registered font the default.
    m_out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl";
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        m_out += "{\\f";
        appendNumber(m_out, int(i));
        // The Symbol entry gets \fcharset2, the symbol charset.
        if (i == m_symbolFont)
            m_out += "\\fnil\\fcharset2 ";
        else if (i == m_codeFont)
            m_out += "\\fmodern\\fprq1\\fcharset0 "; // a fixed-pitch family, for readers without it
        else
            m_out += "\\fnil\\fcharset0 ";
        // With fontName true a semicolon in the name is written as \'3b, since ';' ends a font
        // table entry.
        writeEscaped(m_fonts.at(i), true);
        m_out += ";}";
    }
    // The lone ';' after \colortbl is the empty auto entry 0, which is why m_colours entry i is
    // written as \cf(i+1).
    m_out += "}\r\n{\\colortbl ;";
    for (const quint32 colour : std::as_const(m_colours)) {
        m_out += "\\red";
        // The colour value holds red in its low byte, then green, then blue.
        appendNumber(m_out, int(colour & 0xFF));
        m_out += "\\green";
        appendNumber(m_out, int((colour >> 8) & 0xFF));
        m_out += "\\blue";
        appendNumber(m_out, int((colour >> 16) & 0xFF));
        m_out += ';';
    }
    m_out += "}\r\n";
    // Code is in the character style word processors have for it.
    if (m_codeFont >= 0)
        m_out += "{\\stylesheet{\\*\\cs1\\additive Source Text;}}\r\n";
    m_out += "{\\*\\generator Quorvane;}\\viewkind4\\uc1\r\n";
}

void RtfWriter::writeProps(const Props &next)
{
    // Only the controls whose value differs from m_current are written, and all five when no state
    // is known yet. Example: from bold 12 pt to bold 14 pt only "\fs28 " is written.
    if (m_haveCurrent && next == m_current)
        return;
    const qsizetype before = m_out.size();
    if (!m_haveCurrent || next.font != m_current.font) {
        m_out += "\\f";
        appendNumber(m_out, next.font);
    }
    if (!m_haveCurrent || next.size != m_current.size) {
        m_out += "\\fs";
        appendNumber(m_out, next.size);
    }
    if (!m_haveCurrent || next.colour != m_current.colour) {
        m_out += "\\cf";
        appendNumber(m_out, next.colour);
    }
    if (!m_haveCurrent || next.bold != m_current.bold)
        m_out += next.bold ? "\\b" : "\\b0";
    if (!m_haveCurrent || next.italic != m_current.italic)
        m_out += next.italic ? "\\i" : "\\i0";
    // The space ends the last control word so the following text is not read as part of it; it is
    // added only if a control was written.
    if (m_out.size() != before)
        m_out += ' ';
    m_current = next;
    m_haveCurrent = true;
}

void RtfWriter::writeText(QStringView text)
{
    writeEscaped(text, false);
}

void RtfWriter::writeEscaped(QStringView text, bool fontName)
{
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c >= 0x20 && c < 0x7F) {
            if (c == '\\' || c == '{' || c == '}') {
                m_out += '\\';
            } else if (fontName && c == ';') {
                m_out += "\\'3b"; // a semicolon would end the name
                continue;
            }
            m_out += char(c);
            continue;
        }
        switch (c) {
        case '\t':
            m_out += "\\tab ";
            continue;
        case 0x00A0:
            m_out += "\\~";
            continue;
        case 0x00AD:
            m_out += "\\-";
            continue;
        case 0x2011:
            m_out += "\\_";
            continue;
        default:
            break;
        }
        if (const uchar byte = windows1252(c)) {
            const char escape[4] = {'\\', '\'', Hex[byte >> 4], Hex[byte & 0xF]};
            m_out.append(escape, 4);
            continue;
        }
        // Everything else, surrogate halves included, as signed 16-bit \uN
        // with a question mark for readers without Unicode.
        m_out += "\\u";
        appendNumber(m_out, c > 0x7FFF ? int(c) - 0x10000 : int(c));
        m_out += '?';
    }
}

bool RtfWriter::flush(bool force)
{
    // Below FlushSize an unforced flush only keeps buffering.
    if (!force && m_out.size() < FlushSize)
        return true;
    // A short write counts as a failure, and the buffer is left as it was.
    if (m_device->write(m_out) != m_out.size()) {
        m_error = m_device->errorString();
        if (m_error.isEmpty())
            m_error = QStringLiteral("The data could not be written.");
        return false;
    }
    m_out.clear();
    return true;
}

// ---- KeptSnapshot ---------------------------------------------------------------------

KeptSnapshot::~KeptSnapshot()
{
    // The lambda captures `this`, so the connection is cut before the object goes away.
    QObject::disconnect(m_connection);
}

bool KeptSnapshot::follow(const QTextDocument *document)
{
    // Following the same non-null document again keeps the snapshot; any other call drops it, so
    // the next take() reads the whole document. follow(nullptr) returns true even when no document
    // was followed.
    if (document && document == m_document)
        return false;
    QObject::disconnect(m_connection);
    m_document = document;
    m_valid = false;
    m_dirty = false;
    m_shot = {};
    if (!document)
        return true;
    // A document without a layout tells no one of its changes.
    document->documentLayout();
    // The document is the context object, so the connection also ends when the document is
    // destroyed.
    m_connection = QObject::connect(document, &QTextDocument::contentsChange, document,
                                    [this](int position, int removed, int added) {
                                        changed(position, removed, added);
                                    });
    return true;
}

void KeptSnapshot::changed(int position, int removed, int added)
{
    // Until a snapshot exists, take() reads the whole document anyway, so changes need not be
    // tracked.
    if (!m_valid)
        return;
    if (position < 0 || removed < 0 || added < 0) {
        m_valid = false;
        return;
    }
    // [position, position + removed) is in the document as it was just
    // before this change: past the part already changed, that is m_shot's
    // text moved by m_delta.
    if (!m_dirty) {
        // Example: typing "ab" at 10 gives m_from 10, m_to 10, m_delta 2.
        m_dirty = true;
        m_from = position;
        m_to = position + removed;
        m_delta = added - removed;
        return;
    }
    // The change's end is in the current document, so subtracting m_delta gives the same place in
    // m_shot's text. Continuing the example: deleting one character at 20 gives end 21, m_to =
    // max(10, 21 - 2) = 19 and m_delta 1, so [10, 19) of the snapshot is now [10, 20).
    const int end = position + removed;
    m_from = qMin(m_from, position);
    m_to = qMax(m_to, end - m_delta);
    m_delta += added - removed;
}

qsizetype KeptSnapshot::paragraphAt(int position) const
{
    const QList<RtfWriter::Snapshot::Paragraph> &paragraphs = m_shot.paragraphs;
    // upper_bound finds the first paragraph starting after `position`; the one before it holds the
    // position. Example: paragraphs at 0, 5 and 12 with position 5 give index 1. Positions before
    // the first paragraph, or an empty list, give 0.
    auto it = std::upper_bound(paragraphs.begin(), paragraphs.end(), position,
                               [](int p, const RtfWriter::Snapshot::Paragraph &paragraph) {
                                   return p < paragraph.position;
                               });
    return qMax<qsizetype>(0, (it - paragraphs.begin()) - 1);
}

// False means the kept snapshot cannot be patched and take() reads the whole document instead.
bool KeptSnapshot::update()
{
    using Paragraph = RtfWriter::Snapshot::Paragraph;
    using Run = RtfWriter::Snapshot::Run;
    const QTextDocument &document = *m_document;
    QList<Paragraph> &paragraphs = m_shot.paragraphs;
    QList<Run> &runs = m_shot.runs;
    const qsizetype count = paragraphs.size();
    if (count == 0)
        return false;
    const int oldLength = int(m_shot.text.size());
    // The clamps keep the recorded range inside the kept text.
    const int from = qBound(0, m_from, oldLength);
    const int to = qBound(from, m_to, oldLength);

    // The changed paragraphs, and the one before: an edit at a paragraph's
    // start can touch the break in front of it.
    const qsizetype first = qMax<qsizetype>(0, paragraphAt(from) - 1);
    const qsizetype last = paragraphAt(to);
    const int start = paragraphs.at(first).position;
    // oldEnd is where the paragraph after the changed ones started in the kept text, and newEnd is
    // the same place in the document now.
    const int oldEnd = last + 1 < count ? paragraphs.at(last + 1).position : oldLength;
    const int newEnd = oldEnd + m_delta;

    // Paragraph `first` starts before the edit, so the document must still have a block starting
    // at that same position.
    QTextBlock block = document.findBlock(start);
    if (!block.isValid() || block.position() != start)
        return false;
    QList<Paragraph> fresh;
    QList<Run> freshRuns;
    QString text;
    const qsizetype firstRun = paragraphs.at(first).firstRun;
    for (;;) {
        // runBase firstRun numbers the fresh paragraphs' runs as if they already stood in place of
        // the old ones.
        fresh.append(RtfWriter::readParagraph(block, freshRuns, firstRun, &text));
        const QTextBlock next = block.next();
        // The separator character before the next block is added so the text matches the raw text,
        // which keeps block separators.
        if (next.isValid())
            text += document.characterAt(next.position() - 1);
        if (!next.isValid()) {
            // The document ended while kept paragraphs after the change remain, so the two do not
            // match.
            if (last + 1 != count)
                return false;
            break;
        }
        // Up to the paragraphs after the change, which must start where the
        // kept ones, moved, say they do; or to the end.
        if (last + 1 < count && next.position() >= newEnd) {
            if (next.position() != newEnd)
                return false;
            break;
        }
        block = next;
    }
    // The re-read text must exactly fill the changed span.
    if (start + text.size() != newEnd)
        return false;

    // Put the fresh paragraphs, runs and text in place of the old ones.
    const qsizetype oldRunEnd = paragraphs.at(last).firstRun + paragraphs.at(last).runCount;
    const qsizetype runDelta = freshRuns.size() - (oldRunEnd - firstRun);
    m_shot.text.replace(start, oldEnd - start, text);
    // Overwrites the common prefix in place, then removes surplus old entries or inserts default
    // ones and moves the rest in; entries outside [at, at + oldCount) are untouched. Example: 3
    // old and 5 new entries move 3, insert 2 defaults and fill them.
    auto replace = [](auto &list, qsizetype at, qsizetype oldCount, auto &replacement) {
        const qsizetype common = qMin(oldCount, replacement.size());
        for (qsizetype i = 0; i < common; ++i)
            list[at + i] = std::move(replacement[i]);
        if (oldCount > common)
            list.remove(at + common, oldCount - common);
        else if (replacement.size() > common)
            list.insert(at + common, replacement.size() - common, typename std::decay_t<decltype(list)>::value_type{});
        for (qsizetype i = common; i < replacement.size(); ++i)
            list[at + i] = std::move(replacement[i]);
    };
    replace(runs, firstRun, oldRunEnd - firstRun, freshRuns);
    const qsizetype after = first + fresh.size();
    replace(paragraphs, first, last + 1 - first, fresh);
    // Later paragraphs shift by the text and run deltas; their runs count from the paragraph's
    // start and need no change.
    if (m_delta != 0 || runDelta != 0) {
        for (qsizetype i = after; i < paragraphs.size(); ++i) {
            Paragraph &p = paragraphs[i];
            p.position += m_delta;
            p.firstRun += runDelta;
        }
    }
    // A final check against the document: one paragraph per block, and text one shorter than
    // characterCount().
    return paragraphs.size() == document.blockCount() && m_shot.text.size() == document.characterCount() - 1;
}

RtfWriter::Snapshot KeptSnapshot::take()
{
    // With no document an empty snapshot is returned.
    if (!m_document)
        return {};
    m_lastWhole = false;
    if (!m_valid || (m_dirty && !update())) {
        m_shot = RtfWriter::snapshot(*m_document);
        m_valid = true;
        m_lastWhole = true;
    }
    // Reset after a patch and after a whole read alike, so the next change starts a fresh range.
    m_dirty = false;
    m_delta = 0;
    // The default font and format list are copied anew on every take; a patch only updates the
    // text, paragraphs and runs.
    m_shot.defaultFont = m_document->defaultFont();
    m_shot.formats = m_document->allFormats();
    return m_shot;
}

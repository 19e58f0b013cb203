/*
 * Reads RTF bytes into a QTextDocument. Tokens from RtfTokenizer pass through a stack of State
 * entries, one per open group, each holding the current destination, character properties and
 * paragraph properties. Control words are looked up in the sorted Words table through a hash
 * index, and each one either changes the top state, fills one of the file's tables (fonts,
 * colours, lists, styles, links, authors), or emits text. Text bytes are decoded in the current
 * font's code page and collected into a run, which is written through m_cursor with one char
 * format whenever the formatting changes or a paragraph ends. Limits on depth, lines, runs and
 * table sizes stop reading early, and a file that might exceed the line limit is first read once
 * in counting mode without building anything.
 */
#include "rtfreader.h"

#include "textformat.h"

#include <QColor>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <QVarLengthArray>

#include <algorithm>

namespace {

using Dest = RtfReader::Destination;

// What a control word does once found; the entry's arg is read only by the actions whose comments
// name it, and by Destination, Character and CodePage.
enum class Act : quint8 {
    Destination, // arg: the Destination
    Bold,
    Italic,
    Colour,
    FontNumber,
    FontSize,
    Plain,
    Pard,
    UnicodeCount,
    Unicode,
    AnsiCodePage,
    CodePage,    // arg: the code page \ansi, \mac, \pc, \pca stand for
    DefaultFont,
    FontCharset,
    FontCodePage,
    Red,
    Green,
    Blue,
    ListOverride, // \ls
    ListLevel,    // \ilvl
    FirstIndent,
    Break,
    Cell,
    Row,
    Character,   // arg: the character
    PnContinue,
    List,
    ListId,
    LevelStart,  // \listlevel
    LevelFormat, // \levelnfc, \levelnfcn
    OverrideEntry,
    Hidden,      // \v: hidden text is not shown, so not read
    CharStyle,   // \cs
    ParaStyle,   // \s
    PnNumbered,  // \pndec and the other numbering styles of \pn
    PnBullet,    // \pnlvlblt
    CodeBlock,   // RtfWriter's code-block mark
};

// One entry of the word table: the name is matched exactly and case-sensitively, without the
// backslash or the numeric parameter.
struct Word {
    std::string_view name;
    Act action;
    int arg;
};

// The skip destination as an int, so that it fits the arg field of a table entry.
constexpr int skip = int(Dest::Skip);

// Words not listed are ignored; an unknown word after \* skips its group.
// Destinations listed as skipped are those some producer writes without \*.
constexpr Word Words[] = {
    {"aftncn", Act::Destination, skip},
    {"aftnsep", Act::Destination, skip},
    {"aftnsepc", Act::Destination, skip},
    {"annotation", Act::Destination, skip},
    {"ansi", Act::CodePage, 1252},
    {"ansicpg", Act::AnsiCodePage, 0},
    {"atnauthor", Act::Destination, skip},
    {"atndate", Act::Destination, skip},
    {"atnid", Act::Destination, skip},
    {"atnparent", Act::Destination, skip},
    {"atnref", Act::Destination, skip},
    {"atntime", Act::Destination, skip},
    {"atrfend", Act::Destination, skip},
    {"atrfstart", Act::Destination, skip},
    {"author", Act::Destination, skip},
    {"b", Act::Bold, 0},
    {"background", Act::Destination, skip},
    {"bkmkend", Act::Destination, skip},
    {"bkmkstart", Act::Destination, skip},
    {"blue", Act::Blue, 0},
    {"bullet", Act::Character, 0x2022},
    {"buptim", Act::Destination, skip},
    {"category", Act::Destination, skip},
    {"cell", Act::Cell, 0},
    {"cf", Act::Colour, 0},
    {"colortbl", Act::Destination, int(Dest::ColourTable)},
    {"comment", Act::Destination, skip},
    {"company", Act::Destination, skip},
    {"cpg", Act::FontCodePage, 0},
    {"creatim", Act::Destination, skip},
    {"cs", Act::CharStyle, 0},
    {"datafield", Act::Destination, skip},
    {"deff", Act::DefaultFont, 0},
    {"do", Act::Destination, skip},
    {"doccomm", Act::Destination, skip},
    {"docvar", Act::Destination, skip},
    {"emdash", Act::Character, 0x2014},
    {"emspace", Act::Character, 0x2003},
    {"endash", Act::Character, 0x2013},
    {"enspace", Act::Character, 0x2002},
    {"f", Act::FontNumber, 0},
    {"fcharset", Act::FontCharset, 0},
    {"fi", Act::FirstIndent, 0},
    {"field", Act::Destination, int(Dest::Body)},
    {"fldinst", Act::Destination, int(Dest::FieldInstruction)},
    {"fldrslt", Act::Destination, int(Dest::Body)},
    {"fonttbl", Act::Destination, int(Dest::FontTable)},
    {"footer", Act::Destination, skip},
    {"footerf", Act::Destination, skip},
    {"footerl", Act::Destination, skip},
    {"footerr", Act::Destination, skip},
    {"footnote", Act::Destination, skip},
    {"fs", Act::FontSize, 0},
    {"ftncn", Act::Destination, skip},
    {"ftnsep", Act::Destination, skip},
    {"ftnsepc", Act::Destination, skip},
    {"generator", Act::Destination, skip},
    {"green", Act::Green, 0},
    {"header", Act::Destination, skip},
    {"headerf", Act::Destination, skip},
    {"headerl", Act::Destination, skip},
    {"headerr", Act::Destination, skip},
    {"i", Act::Italic, 0},
    {"ilvl", Act::ListLevel, 0},
    {"info", Act::Destination, skip},
    {"keywords", Act::Destination, skip},
    {"ldblquote", Act::Character, 0x201C},
    {"levelnfc", Act::LevelFormat, 0},
    {"levelnfcn", Act::LevelFormat, 0},
    {"line", Act::Break, 0},
    {"list", Act::List, 0},
    {"listid", Act::ListId, 0},
    {"listlevel", Act::LevelStart, 0},
    {"listoverride", Act::OverrideEntry, 0},
    {"listoverridetable", Act::Destination, int(Dest::ListOverrideTable)},
    {"listtable", Act::Destination, int(Dest::ListTable)},
    {"listtext", Act::Destination, skip},
    {"lquote", Act::Character, 0x2018},
    {"ls", Act::ListOverride, 0},
    {"ltrmark", Act::Character, 0x200E},
    {"mac", Act::CodePage, 10000},
    {"manager", Act::Destination, skip},
    {"nestcell", Act::Cell, 0},
    {"nesttableprops", Act::Destination, skip},
    {"nonesttables", Act::Destination, skip},
    {"nonshppict", Act::Destination, skip},
    {"objdata", Act::Destination, skip},
    {"object", Act::Destination, skip},
    {"operator", Act::Destination, skip},
    {"page", Act::Break, 0},
    {"par", Act::Break, 0},
    {"pard", Act::Pard, 0},
    {"pc", Act::CodePage, 437},
    {"pca", Act::CodePage, 850},
    {"pgdsctbl", Act::Destination, skip},
    {"pict", Act::Destination, skip},
    {"plain", Act::Plain, 0},
    {"pn", Act::Destination, int(Dest::Pn)},
    {"pndec", Act::PnNumbered, 0},
    {"pnlcltr", Act::PnNumbered, 0},
    {"pnlcrm", Act::PnNumbered, 0},
    {"pnlvlblt", Act::PnBullet, 0},
    {"pnlvlcont", Act::PnContinue, 0},
    {"pnseclvl", Act::Destination, skip},
    {"pntext", Act::Destination, skip},
    {"pntxta", Act::Destination, skip},
    {"pntxtb", Act::Destination, skip},
    {"pnucltr", Act::PnNumbered, 0},
    {"pnucrm", Act::PnNumbered, 0},
    {"printim", Act::Destination, skip},
    {"private", Act::Destination, skip},
    {"qmspace", Act::Character, 0x2005},
    {"qvcodeblock", Act::CodeBlock, 0},
    {"qvquote", Act::Destination, int(Dest::QuoteMark)},
    {"rdblquote", Act::Character, 0x201D},
    {"red", Act::Red, 0},
    {"result", Act::Destination, skip},
    {"revtbl", Act::Destination, skip},
    {"revtim", Act::Destination, skip},
    {"row", Act::Row, 0},
    {"rquote", Act::Character, 0x2019},
    {"rsidtbl", Act::Destination, skip},
    {"rtlmark", Act::Character, 0x200F},
    {"rxe", Act::Destination, skip},
    {"s", Act::ParaStyle, 0},
    {"sect", Act::Break, 0},
    {"shp", Act::Destination, skip},
    {"shpgrp", Act::Destination, skip},
    {"shppict", Act::Destination, skip},
    {"stylesheet", Act::Destination, int(Dest::StyleSheet)},
    {"subject", Act::Destination, skip},
    {"tab", Act::Character, '\t'},
    {"tc", Act::Destination, skip},
    {"tcn", Act::Destination, skip},
    {"template", Act::Destination, skip},
    {"themedata", Act::Destination, skip},
    {"title", Act::Destination, skip},
    {"txe", Act::Destination, skip},
    {"u", Act::Unicode, 0},
    {"uc", Act::UnicodeCount, 0},
    {"userprops", Act::Destination, skip},
    {"v", Act::Hidden, 0},
    {"xe", Act::Destination, skip},
    {"xmlnstbl", Act::Destination, skip},
    {"zwbo", Act::Character, 0x200B},
    {"zwj", Act::Character, 0x200D},
    {"zwnbo", Act::Character, 0x2060},
    {"zwnj", Act::Character, 0x200C},
};

// Checked at compile time: each name must be strictly greater than the one before, so a duplicate
// name fails the check as well.
constexpr bool wordsSorted()
{
    for (size_t i = 1; i < std::size(Words); ++i) {
        // string_view ordering is lexicographic by char, which is the order the table is written
        // in.
        if (!(Words[i - 1].name < Words[i].name))
            return false;
    }
    return true;
}
static_assert(wordsSorted(), "the word table must stay sorted for the binary search");

// Words are looked up through a small open-addressing hash table built once
// from the sorted list: the lookup runs for every control word of the file.
class WordIndex
{
public:
    // Every slot starts at -1, meaning empty; each word's index is then placed at its hash slot,
    // or at the next free one after it (linear probing with wrap-around).
    WordIndex()
    {
        m_slots.fill(-1);
        for (int i = 0; i < int(std::size(Words)); ++i) {
            size_t slot = hash(Words[i].name) & Mask;
            // This loop always ends: the static_assert keeps the table at most a third full, so a
            // free slot always exists.
            while (m_slots[slot] >= 0)
                slot = (slot + 1) & Mask;
            // A word index fits in qint16 because there are fewer than Size / 3 words.
            m_slots[slot] = qint16(i);
        }
    }

    // Probes from the name's hash slot until it finds the matching name or reaches an empty slot,
    // which means the name is not in the table. The probe order is the same one the constructor
    // used, so every listed word is found.
    const Word *find(std::string_view name) const
    {
        for (size_t slot = hash(name) & Mask;; slot = (slot + 1) & Mask) {
            const int index = m_slots[slot];
            if (index < 0)
                return nullptr;
            if (Words[index].name == name)
                return &Words[index];
        }
    }

private:
    // A power of two, so that masking with Size - 1 gives the same result as taking the remainder.
    static constexpr size_t Size = 512; // more than three times the words: short probes
    static constexpr size_t Mask = Size - 1;
    // Also guarantees that at least one slot stays empty, which is what stops find() for an
    // unknown name.
    static_assert(std::size(Words) * 3 < Size);

    // FNV-1a with its 32-bit offset basis and prime. The final xor-shift folds higher bits into
    // the low nine bits that the mask keeps.
    static size_t hash(std::string_view name)
    {
        size_t h = 2166136261u;
        for (const char c : name)
            h = (h ^ uchar(c)) * 16777619u;
        return h ^ (h >> 15);
    }

    // Each slot holds an index into Words, or -1 when empty.
    std::array<qint16, Size> m_slots;
};

const Word *findWord(std::string_view name)
{
    // Built on the first lookup only; the C++ standard makes the initialisation of a
    // function-local static happen once, even with several threads.
    static const WordIndex index;
    return index.find(name);
}

// Windows code page of an RTF \fcharset; 0 for "the document's".
int charsetCodePage(int charset)
{
    // Mac charsets map to Mac code pages and Windows charsets to Windows code pages. For example,
    // \fcharset204 gives 1251. Any charset not listed returns 0, so currentCodePage uses
    // m_docCodePage instead.
    switch (charset) {
    case 77: return 10000;
    case 78: return 10001;
    case 79: return 10003;
    case 80: return 10008;
    case 81: return 10002;
    case 83: return 10005;
    case 84: return 10004;
    case 85: return 10006;
    case 86: return 10081;
    case 87: return 10021;
    case 88: return 10029;
    case 89: return 10007;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0; // ANSI, default, symbol: the document's code page
    }
}

// Code pages in which one character can take more than one byte. Their bytes are gathered in
// m_bytes and decoded together by flushBytes, never one byte at a time through a table.
bool isMultiByte(int codePage)
{
    switch (codePage) {
    case 932: case 936: case 949: case 950: case 1361:
    case 10001: case 10002: case 10003: case 10008:
    case 65001:
        return true;
    default:
        return false;
    }
}

// The name handed to QStringDecoder for a code page. If Qt does not know the name, decoder()
// caches a null decoder and callers fall back to Windows-1252.
QByteArray codecName(int codePage)
{
    switch (codePage) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 932: return "windows-31j";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 1361: return "johab";
    case 10000: return "macintosh";
    case 10001: return "x-mac-japanese";
    case 10007: return "x-mac-cyrillic";
    case 20866: return "KOI8-R";
    case 65001: return "UTF-8";
    default: break;
    }
    // For example, 28595 becomes "ISO-8859-5". Any page not matched by a case or a range falls
    // through to "cp" and its number, such as "cp10029".
    if (codePage >= 28591 && codePage <= 28605)
        return "ISO-8859-" + QByteArray::number(codePage - 28590);
    if ((codePage >= 1250 && codePage <= 1258) || codePage == 874)
        return "windows-" + QByteArray::number(codePage);
    return "cp" + QByteArray::number(codePage);
}

// Items one QTextList holds before the next list starts (see finishBlock);
// numbered lists show their numbers, so a chunk holds more.
constexpr int ListChunk = 16;
// Larger, so a numbered run keeps counting longer before a new list begins.
constexpr int NumberedChunk = 256;

// Character styles for code: LibreOffice's, Word's and our own.
bool isCodeStyleName(const QString &name)
{
    // Built once on first use; callers trim the name before asking.
    static const QStringList names{QStringLiteral("Source Text"), QStringLiteral("HTML Code"),
                                   QStringLiteral("HTML Typewriter"), QStringLiteral("Code"),
                                   QStringLiteral("Source Code"), QStringLiteral("Verbatim Char")};
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

RtfReader::RtfReader() = default;

// The limits bound the number of lines, runs, table entries and links for each file read.
RtfReader::RtfReader(const Limits &limits)
    : m_limits(limits)
{
}
RtfReader::~RtfReader() = default;

// Everything one file set, so that a reader can read another.
void RtfReader::reset()
{
    m_stack.clear();
    // Windows-1252 until \ansicpg, \ansi, \mac, \pc or \pca says otherwise.
    m_docCodePage = 1252;
    m_defaultFont = 0;
    m_shadow = 0;
    m_ended = false;
    m_tooDeep = false;
    m_tooMuch.clear();
    m_errorPos = 0;
    // Counts from 1: the first paragraph exists before any break.
    m_lines = 1;
    m_runs = 0;
    m_fonts.clear();
    m_fontIndex = -1;
    m_colours.clear();
    // -1 means that component was not given for the colour being built.
    m_red = m_green = m_blue = -1;
    m_lists.clear();
    m_overrides.clear();
    m_overrideListId = 0;
    m_levelIndex = 0;
    m_bytes.clear();
    m_run.clear();
    m_runProps = CharProps();
    m_pendingBreak = false;
    m_breakFormat = QTextCharFormat();
    m_pendingTabs = 0;
    m_tabProps = CharProps();
    m_list = nullptr;
    m_listKind = TextFormat::ListKind::None;
    m_listItems = 0;
    m_formatCache.clear();
    m_fieldInstruction.clear();
    m_links.clear();
    m_styleName.clear();
    m_charStyle = -1;
    m_codeStyles.clear();
    m_quoteAuthor.clear();
    m_authors.clear();
    // The decoder and table caches are not cleared: they depend only on the code page, not on the
    // file.
    m_quoteLevel = 1;
}

RtfReader::Result RtfReader::read(QByteArrayView data, QTextDocument *document)
{
    // Every line of a document costs Qt far more than reading its mark, so a
    // file that could hold more lines than allowed is first read without
    // building anything, counting, and refused at the speed of reading. Each
    // line end needs a control word: fewer backslashes than the limit cannot
    // reach it, and a normal file is read once.
    if (qsizetype(std::count(data.begin(), data.end(), '\\')) >= m_limits.lines) {
        // The scratch document never receives text, because m_counting stops every cursor
        // insertion. It only gives readInto a document it can clear and hold.
        QTextDocument scratch;
        m_counting = true;
        const Result counted = readInto(data, &scratch);
        m_counting = false;
        // A file refused in counting mode leaves the caller's document empty, not partly built.
        if (!counted.ok) {
            document->clear();
            return counted;
        }
    }
    // Both passes call reset, so nothing counted in the first pass carries over into the real
    // read.
    return readInto(data, document);
}

RtfReader::Result RtfReader::readInto(QByteArrayView data, QTextDocument *document)
{
    Result result;
    reset();
    m_document = document;
    // Cleared before building, so that load replaces the content.
    document->clear();
    const bool undo = document->isUndoRedoEnabled();
    // The load itself does not go on the undo stack; the caller's setting is restored after
    // reading.
    document->setUndoRedoEnabled(false);
    m_cursor = QTextCursor(document);
    m_cursor.beginEditBlock();

    m_stack.reserve(64);
    // The bottom entry is the outermost group's state. groupEnd ends reading when that group
    // closes, instead of popping it.
    m_stack.append(State());

    RtfTokenizer tokenizer(data);
    bool started = false;
    // Stops at the close of the outermost group, on a group nested too deeply, or as soon as a
    // limit message is set.
    while (!m_ended && !m_tooDeep && m_tooMuch.isEmpty()) {
        const RtfTokenizer::Token token = tokenizer.next();
        if (token.type == RtfTokenizer::End)
            break;
        if (!started) {
            // Everything up to the outermost group belongs to no document.
            if (token.type != RtfTokenizer::GroupStart)
                continue;
            // The first '{' is taken by the base state already on the stack; no state is pushed
            // for it.
            started = true;
            continue;
        }
        switch (token.type) {
        case RtfTokenizer::GroupStart:
            // The tokenizer is already past the '{': minus one points at the brace itself.
            m_errorPos = tokenizer.position() - 1;
            groupStart();
            break;
        case RtfTokenizer::GroupEnd:
            groupEnd();
            break;
        case RtfTokenizer::ControlWord:
            // Pending multibyte text is decoded before the word runs, because the word may change
            // the font or destination that decides its code page.
            if (!m_bytes.isEmpty())
                flushBytes();
            // Inside a Unicode fallback, a control word is one skipped unit and has no other
            // effect.
            if (!consumeShadow())
                handleWord(token);
            break;
        case RtfTokenizer::ControlSymbol:
            if (!m_bytes.isEmpty())
                flushBytes();
            if (!consumeShadow())
                handleSymbol(token.symbol);
            break;
        case RtfTokenizer::Text:
            // Text is not checked here, since one token can hold many fallback units: handleText
            // skips them itself.
            handleText(token.text);
            break;
        case RtfTokenizer::HexByte:
            if (!consumeShadow())
                handleHexByte(token.param);
            break;
        case RtfTokenizer::Binary:
            consumeShadow(); // \binN data is never text
            break;
        case RtfTokenizer::End:
            break;
        }
    }

    // Writes the last run and block before the edit block closes. The cursor is then released so
    // that the reader no longer refers to the document.
    finishDocument();
    m_cursor.endEditBlock();
    m_cursor = QTextCursor();
    document->setUndoRedoEnabled(undo);
    // A document just read from a file counts as unmodified.
    document->setModified(false);

    // A limit message wins over a depth error. The document keeps what was built before the limit
    // was hit, and the position is where the tokenizer stopped.
    if (!m_tooMuch.isEmpty()) {
        result.error = m_tooMuch;
        result.position = tokenizer.position();
        return result;
    }
    if (m_tooDeep) {
        result.error = QStringLiteral("The file nests groups more than %1 deep (at byte %2).")
                           .arg(MaxDepth)
                           .arg(m_errorPos);
        result.position = m_errorPos;
        return result;
    }
    // A file that ends before all its groups close still reads as ok: the End token simply ends
    // the loop.
    result.ok = true;
    return result;
}

// Returns true when the token was swallowed as part of the fallback.
bool RtfReader::consumeShadow()
{
    // The "unicode shadow": after \uN the next \uc units (a byte, a \'hh or a
    // control word each) are the fallback for readers without Unicode.
    if (m_shadow <= 0)
        return false;
    --m_shadow;
    return true;
}

void RtfReader::groupStart()
{
    if (!m_bytes.isEmpty())
        flushBytes();
    // A group boundary ends any fallback still being skipped.
    m_shadow = 0;
    // The depth counts stack entries, including the base one.
    if (m_stack.size() >= MaxDepth) {
        m_tooDeep = true;
        return;
    }
    // A child group inherits all of its parent's state except the \* flag, which applies only to
    // the word right after it.
    State next = state();
    next.starred = false;
    m_stack.append(next);
}

void RtfReader::groupEnd()
{
    if (!m_bytes.isEmpty())
        flushBytes();
    m_shadow = 0;
    const State &closing = state();
    // The last colour of a table may lack its semicolon: in {\colortbl;\red255\green0\blue0} the
    // ';' adds the auto colour, and the closing brace adds the red one.
    if (closing.destination == Dest::ColourTable && (m_red >= 0 || m_green >= 0 || m_blue >= 0))
        endColour();
    // Closing the outermost group ends reading; anything after it is ignored.
    if (m_stack.size() <= 1) {
        m_ended = true;
        return;
    }
    const Dest closed = closing.destination;
    m_stack.removeLast();
    State &outer = state();
    // Runs only when the outermost instruction group closes; nested instruction groups keep adding
    // to the same text.
    if (closed == Dest::FieldInstruction && outer.destination != Dest::FieldInstruction) {
        // The field's result takes the link; any other field leaves its text plain.
        const QString address = hyperlinkAddress(m_fieldInstruction);
        m_fieldInstruction.clear();
        // The link is set on the \field group's state, so the \fldrslt group opened next inherits
        // it. A field that is no hyperlink sets -1, so a link from any enclosing field does not
        // reach its text.
        outer.chars.link = -1;
        if (!address.isEmpty()) {
            qsizetype index = m_links.indexOf(address);
            // Addresses are shared by index. Once the table is full, only addresses already in it
            // are found; a new one leaves the index at -1, so its text carries no link.
            if (index < 0 && m_links.size() < m_limits.tableEntries) {
                index = m_links.size();
                m_links.append(address);
            }
            outer.chars.link = int(index);
        }
    } else if (closed == Dest::QuoteMark && outer.destination == Dest::Body) {
        // The quote level and author go to the paragraph state around the \qvquote group. Authors
        // are shared and capped like the links.
        outer.para.quote = m_quoteLevel;
        outer.para.author = -1;
        const QString author = m_quoteAuthor.trimmed();
        m_quoteAuthor.clear();
        if (!author.isEmpty()) {
            qsizetype index = m_authors.indexOf(author);
            if (index < 0 && m_authors.size() < m_limits.tableEntries) {
                index = m_authors.size();
                m_authors.append(author);
            }
            outer.para.author = int(index);
        }
    }
}

void RtfReader::handleWord(const RtfTokenizer::Token &token)
{
    State &s = state();
    // Any word, known or not, uses up the \* flag.
    const bool starred = s.starred;
    s.starred = false;
    // A skipped group ignores every word, and groups inside it inherit Skip when they are copied.
    if (s.destination == Dest::Skip)
        return;

    const Word *word = findWord(token.name);
    if (!word) {
        // An unknown word after \* skips the rest of its group; an unknown word without \* is just
        // ignored.
        if (starred)
            s.destination = Dest::Skip;
        return;
    }
    const int param = token.param;
    const bool hasParam = token.hasParam;
    const Dest dest = s.destination;

    switch (word->action) {
    case Act::Destination: {
        const Dest target = Dest(word->arg);
        // The top state is the \pn group's own. The paragraph it marks is the state below it,
        // which stays marked after the \pn group closes.
        if (target == Dest::Pn) {
            // A \pn group marks the paragraph around it as numbered or bulleted.
            if (m_stack.size() >= 2 && dest == Dest::Body)
                m_stack[m_stack.size() - 2].para.pnList = true;
        }
        // Outside the body, \field and \fldrslt leave the destination unchanged.
        if (target == Dest::Body && dest != Dest::Body)
            return; // \field and \fldrslt stay in whatever holds them
        // Nested instruction groups keep adding to the same instruction text.
        if (target == Dest::FieldInstruction && dest != Dest::FieldInstruction)
            m_fieldInstruction.clear();
        if (target == Dest::QuoteMark) {
            if (dest != Dest::Body) {
                s.destination = Dest::Skip;
                return;
            }
            m_quoteAuthor.clear();
            // \qvquote without a number, or with one below 1, gives level 1; \qvquote100 gives 64.
            m_quoteLevel = qBound(1, hasParam ? param : 1, 64);
        }
        s.destination = target;
        return;
    }
    default:
        break;
    }
    // \*\cs and the code-block mark are acted on even after \*, unlike other non-destination
    // words.
    if (starred && word->action != Act::CharStyle && word->action != Act::CodeBlock) {
        // \* before a word that is no destination: the group is optional, skip it.
        s.destination = Dest::Skip;
        return;
    }

    switch (word->action) {
    case Act::Destination:
        break;
    case Act::Bold:
        // \b and \b1 turn bold on; \b0 turns it off.
        s.chars.bold = !hasParam || param != 0;
        break;
    case Act::Italic:
        s.chars.italic = !hasParam || param != 0;
        break;
    case Act::Colour:
        // \cf0 and any negative value select entry 0.
        s.chars.colour = qMax(0, param);
        break;
    case Act::FontNumber:
        // Inside the font table \fN starts a new font entry; elsewhere it selects a font for the
        // text that follows.
        if (dest == Dest::FontTable)
            startFont(param);
        else
            s.chars.font = param;
        break;
    case Act::FontSize:
        // \fs0 or less means the default; above 1638 pt is beyond any producer.
        s.chars.size = (hasParam && param > 0) ? qMin(param, 3276) : 24;
        break;
    case Act::Plain: {
        // Resets character properties to their defaults with the default font. It keeps the link
        // and shows hidden text again.
        CharProps plain;
        plain.font = m_defaultFont;
        plain.link = s.chars.link; // the field's, not a character property
        s.chars = plain;
        s.hidden = false;
        break;
    }
    case Act::Pard:
        // Resets paragraph properties for the current group, including its list, quote and
        // code-block marks.
        s.para = ParaProps();
        break;
    case Act::UnicodeCount:
        // Clamped to 0..16; child groups inherit it because they copy the state.
        s.uc = qBound(0, param, 16);
        break;
    case Act::Unicode: {
        if (!hasParam)
            break;
        // Values above 32767 are written negative (RTF's signed 16 bits).
        int value = param < 0 ? param + 65536 : param;
        if (value < 0 || value > 0xFFFF)
            value = 0xFFFD;
        appendChar(char16_t(value));
        // The next uc units after the character are its fallback and are skipped.
        m_shadow = s.uc;
        break;
    }
    case Act::AnsiCodePage:
        // \ansicpg0, or \ansicpg without a number, keeps the current document code page.
        if (hasParam && param > 0)
            m_docCodePage = param;
        break;
    case Act::CodePage:
        m_docCodePage = word->arg;
        break;
    case Act::DefaultFont:
        m_defaultFont = param;
        // States with no font yet (-1) take the new default, so text in groups that are already
        // open uses it.
        for (State &each : m_stack) {
            if (each.chars.font < 0)
                each.chars.font = param;
        }
        break;
    case Act::FontCharset:
        if (dest == Dest::FontTable && m_fontIndex >= 0)
            m_fonts[m_fontIndex].codePage = charsetCodePage(param);
        break;
    case Act::FontCodePage:
        if (dest == Dest::FontTable && m_fontIndex >= 0 && param > 0)
            m_fonts[m_fontIndex].codePage = param;
        break;
    case Act::Red:
        if (dest == Dest::ColourTable)
            m_red = qBound(0, param, 255);
        break;
    case Act::Green:
        if (dest == Dest::ColourTable)
            m_green = qBound(0, param, 255);
        break;
    case Act::Blue:
        if (dest == Dest::ColourTable)
            m_blue = qBound(0, param, 255);
        break;
    case Act::ListOverride:
        if (dest == Dest::ListOverrideTable) {
            // Maps an \ls number to the \listid given before it in the same override entry. A full
            // table still accepts \ls numbers it already holds.
            if (m_overrides.size() < m_limits.tableEntries || m_overrides.contains(param))
                m_overrides.insert(param, m_overrideListId);
        }
        else if (dest == Dest::Body)
            s.para.listOverride = qMax(0, param);
        break;
    case Act::ListLevel:
        // Stored unclamped; only levels 0 to 8 have formats, so any other level reads as a bullet.
        s.para.listLevel = param;
        break;
    case Act::FirstIndent:
        s.para.firstIndent = param;
        break;
    case Act::Break:
        // \par, \line, \page and \sect all end the paragraph, but only in the body.
        if (dest == Dest::Body)
            endParagraph();
        break;
    case Act::Cell:
        if (dest == Dest::Body) {
            // Cells write nothing right away: they count pending tabs and keep the format of the
            // first cell.
            if (m_pendingTabs == 0)
                m_tabProps = s.chars;
            ++m_pendingTabs;
        }
        break;
    case Act::Row:
        if (dest == Dest::Body) {
            // Cells are separated by a tab: the last cell's is dropped.
            if (m_pendingTabs > 0)
                --m_pendingTabs;
            endParagraph();
        }
        break;
    case Act::Character:
        appendChar(char16_t(word->arg));
        break;
    case Act::PnContinue:
        // \pnlvlcont marks a paragraph that continues a list item, not a new item.
        if (dest == Dest::Pn && m_stack.size() >= 2)
            m_stack[m_stack.size() - 2].para.pnList = false;
        break;
    case Act::List:
        // Once the table is full, further \list words add nothing. Setting the level index to -1
        // makes the first \listlevel level 0.
        if (dest == Dest::ListTable && m_lists.size() < m_limits.tableEntries) {
            m_lists.append(ListInfo());
            m_levelIndex = -1;
        }
        break;
    case Act::ListId:
        if (dest == Dest::ListTable && !m_lists.isEmpty())
            m_lists.last().listId = param;
        else if (dest == Dest::ListOverrideTable)
            m_overrideListId = param;
        break;
    case Act::LevelStart:
        if (dest == Dest::ListTable)
            ++m_levelIndex;
        break;
    case Act::LevelFormat:
        // RTF lists have nine levels; more are ignored.
        if (dest == Dest::ListTable && !m_lists.isEmpty() && m_levelIndex >= 0 && m_levelIndex < 9)
            m_lists.last().numberFormats.insert(m_levelIndex, param);
        break;
    case Act::Hidden:
        // \v hides the text that follows; \v0 shows it again.
        s.hidden = !hasParam || param != 0;
        break;
    case Act::OverrideEntry:
        if (dest == Dest::ListOverrideTable)
            m_overrideListId = 0;
        break;
    case Act::CharStyle:
        if (dest == Dest::StyleSheet) {
            // In the stylesheet, \csN starts a character style whose name is collected up to its
            // ';'. In the body it marks the text as code if that style was noted as a code style.
            m_charStyle = param;
            m_styleName.clear();
        } else if (dest == Dest::Body) {
            s.chars.code = m_codeStyles.contains(param);
        }
        break;
    case Act::ParaStyle:
        if (dest == Dest::StyleSheet) {
            // A paragraph style's name must not be taken for a character style's.
            m_charStyle = -1;
            m_styleName.clear();
        }
        break;
    case Act::PnNumbered:
    case Act::PnBullet:
        if (dest == Dest::Pn && m_stack.size() >= 2)
            m_stack[m_stack.size() - 2].para.pnNumbered = word->action == Act::PnNumbered;
        break;
    case Act::CodeBlock:
        // Marks the paragraph around the mark, then skips the rest of the mark's own group.
        if (dest == Dest::Body && m_stack.size() >= 2)
            m_stack[m_stack.size() - 2].para.codeBlock = true;
        s.destination = Dest::Skip;
        break;
    }
}

void RtfReader::handleSymbol(char symbol)
{
    State &s = state();
    // \* only sets the flag; the next word reads it and clears it.
    if (symbol == '*') {
        s.starred = true;
        return;
    }
    s.starred = false;
    if (s.destination == Dest::Skip)
        return;
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        // Escaped braces and backslashes go in as text bytes, so they join the current run.
        handleText(std::string_view(&symbol, 1));
        break;
    case '~':
        // \~ is a no-break space, \- a soft hyphen and \_ a non-breaking hyphen.
        appendChar(0x00A0);
        break;
    case '-':
        appendChar(0x00AD);
        break;
    case '_':
        appendChar(0x2011);
        break;
    // A backslash followed by a newline ends the paragraph, like \par.
    case '\n':
        if (s.destination == Dest::Body)
            endParagraph();
        break;
    case '\t':
        appendChar('\t');
        break;
    default:
        break; // \| \: and anything else carry no text
    }
}

void RtfReader::handleText(std::string_view bytes)
{
    if (m_shadow > 0) {
        const qsizetype skipped = qMin<qsizetype>(m_shadow, qsizetype(bytes.size()));
        m_shadow -= int(skipped);
        bytes.remove_prefix(size_t(skipped));
    }
    if (bytes.empty())
        return;
    switch (state().destination) {
    case Dest::Body:
        addBytes(bytes);
        break;
    case Dest::FontTable:
        // A semicolon ends the font's name.
        while (!bytes.empty()) {
            // A single text token can end one font name and start another, so the loop splits at
            // each ';'.
            const size_t semicolon = bytes.find(';');
            if (m_fontIndex >= 0)
                addBytes(bytes.substr(0, semicolon));
            if (semicolon == std::string_view::npos)
                break;
            if (!m_bytes.isEmpty())
                flushBytes();
            if (m_fontIndex >= 0)
                m_fonts[m_fontIndex].name = m_fonts[m_fontIndex].name.trimmed();
            // Text after the semicolon is ignored until the next \f starts a new entry.
            m_fontIndex = -1;
            bytes.remove_prefix(semicolon + 1);
        }
        break;
    case Dest::ColourTable:
        // Only semicolons count here; each one adds a colour from the components read since the
        // last one.
        for (const char c : bytes) {
            if (c == ';')
                endColour();
        }
        break;
    case Dest::StyleSheet:
        // A semicolon ends a style's name: a character style for code is noted.
        while (!bytes.empty()) {
            const size_t semicolon = bytes.find(';');
            addBytes(bytes.substr(0, semicolon));
            if (semicolon == std::string_view::npos)
                break;
            if (!m_bytes.isEmpty())
                flushBytes();
            // Only character styles are noted as code; a paragraph style has already set
            // m_charStyle to -1.
            if (m_charStyle >= 0 && m_codeStyles.size() < m_limits.tableEntries
                && isCodeStyleName(m_styleName.trimmed()))
                m_codeStyles.insert(m_charStyle);
            m_styleName.clear();
            m_charStyle = -1;
            bytes.remove_prefix(semicolon + 1);
        }
        break;
    case Dest::FieldInstruction:
    case Dest::QuoteMark:
        addBytes(bytes);
        break;
    default:
        break;
    }
}

// The address of a HYPERLINK field as Word and LibreOffice write it:
// HYPERLINK "address" or unquoted, with switches (\l "anchor" adds a
// fragment; \o "tip", \t "frame" take an argument; \m \n \h none). Empty
// when the field is no hyperlink or its address is not a safe one.
QString RtfReader::hyperlinkAddress(const QString &instruction)
{
    // Splits the instruction into words, noting for each whether it was quoted, so that a quoted
    // word starting with a backslash is not taken for a switch.
    QStringList words;
    QList<bool> quoted;
    const QString text = instruction.trimmed();
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i).isSpace()) {
            ++i;
            continue;
        }
        QString word;
        if (text.at(i) == QLatin1Char('"')) {
            // Inside quotes a backslash escapes the next character.
            for (++i; i < text.size() && text.at(i) != QLatin1Char('"'); ++i) {
                if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size())
                    ++i;
                word += text.at(i);
            }
            // Steps past the closing quote. If the quote is never closed, this moves past the end
            // and the loop stops.
            ++i;
            quoted.append(true);
        } else {
            while (i < text.size() && !text.at(i).isSpace())
                word += text.at(i++);
            quoted.append(false);
        }
        words.append(word);
    }
    if (words.isEmpty() || words.first().compare(QLatin1String("HYPERLINK"), Qt::CaseInsensitive) != 0)
        return QString();
    QString address, fragment;
    for (qsizetype w = 1; w < words.size(); ++w) {
        const QString &word = words.at(w);
        // Unquoted words starting with a backslash are switches. \l, \o and \t take the next word
        // as their argument; any other switch stands alone.
        if (!quoted.at(w) && word.startsWith(QLatin1Char('\\'))) {
            const QString name = word.mid(1).toLower();
            if ((name == u"l" || name == u"o" || name == u"t") && w + 1 < words.size()) {
                if (name == u"l")
                    fragment = words.at(w + 1);
                ++w;
            }
            continue;
        }
        // The first word that is no switch is the address; any later ones are ignored.
        if (address.isEmpty())
            address = word;
    }
    // For example, HYPERLINK "a" \l "b" gives "a#b". A fragment without an address is dropped.
    if (!fragment.isEmpty() && !address.isEmpty())
        address += QLatin1Char('#') + fragment;
    // Anything TextFormat::isSafeLink refuses gives an empty string, so the text is left without a
    // link.
    return TextFormat::isSafeLink(address) ? address : QString();
}

void RtfReader::handleHexByte(int byte)
{
    const Dest dest = state().destination;
    // Hex bytes count only where text is collected; in any other destination they are dropped.
    if (dest != Dest::Body && dest != Dest::FontTable && dest != Dest::FieldInstruction && dest != Dest::QuoteMark
        && dest != Dest::StyleSheet)
        return;
    if (dest == Dest::FontTable && m_fontIndex < 0)
        return;
    // The common case, one byte of a single-byte code page, without detours.
    if (m_bytes.isEmpty() && byte >= 0x20) {
        const int codePage = currentCodePage();
        if (!isMultiByte(codePage)) {
            appendChar((*singleByteTable(codePage))[uchar(byte)]);
            return;
        }
    }
    const char c = char(byte);
    addBytes(std::string_view(&c, 1));
}

// 8-bit text in the current font's code page, else the document's (\ansicpg).
int RtfReader::currentCodePage() const
{
    const State &s = state();
    // Inside the font table the font being defined decides the code page, so its name decodes in
    // its own charset. Elsewhere the state's font is used, or the default font when it has none.
    const int font = s.destination == Dest::FontTable ? m_fontIndex
                                                      : (s.chars.font >= 0 ? s.chars.font : m_defaultFont);
    const auto it = m_fonts.constFind(font);
    if (it != m_fonts.constEnd() && it->codePage != 0)
        return it->codePage;
    return m_docCodePage;
}

void RtfReader::addBytes(std::string_view bytes)
{
    bool plain = true;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        // Printable ASCII reads the same in every code page handled here, so it takes the fast
        // path. This applies only when no multibyte bytes are waiting; otherwise the order of the
        // text would break.
        if (u < 0x20 || u >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain && m_bytes.isEmpty()) {
        appendLatin1(bytes);
        return;
    }
    const int codePage = currentCodePage();
    if (isMultiByte(codePage)) {
        // Multibyte bytes wait in m_bytes until the next control word, group boundary, single
        // character or paragraph end flushes them.
        m_bytes.append(bytes.data(), qsizetype(bytes.size()));
        return;
    }
    const std::array<char16_t, 256> &table = *singleByteTable(codePage);
    QVarLengthArray<QChar, 256> out(qsizetype(bytes.size()));
    QChar *end = out.data();
    for (const char c : bytes)
        *end++ = QChar(table[uchar(c)]);
    appendText(QStringView(out.data(), end - out.data()));
}

void RtfReader::flushBytes()
{
    // The buffer is cleared before decoding: appendText can end a paragraph, and endParagraph
    // flushes whatever is still in m_bytes.
    const QByteArray bytes = m_bytes;
    m_bytes.clear();
    // The code page in force at the time of the flush decides the decoding, which is why callers
    // flush before anything can change the font.
    QStringDecoder *dec = decoder(currentCodePage());
    QString text = dec ? dec->decode(bytes) : QString();
    // With no decoder, or on any decoding error, the whole buffer is read again byte by byte as
    // Windows-1252.
    if (!dec || dec->hasError()) {
        // Unknown or invalid for its code page: read it as Windows-1252.
        const std::array<char16_t, 256> &table = *singleByteTable(1252);
        text.clear();
        for (const char c : bytes)
            text += QChar(table[uchar(c)]);
    }
    appendText(text);
}

QStringDecoder *RtfReader::decoder(int codePage)
{
    // Decoders are cached per code page, including null entries, so a name Qt does not know is
    // tried only once.
    auto it = m_decoders.find(codePage);
    // A decoder's error flag sticks: one that saw an error is made afresh.
    if (it != m_decoders.end() && *it && (*it)->hasError()) {
        m_decoders.erase(it);
        it = m_decoders.end();
    }
    if (it == m_decoders.end()) {
        // Qt's ICU converter may keep the name's pointer: the name lives as long as we do.
        m_codecNames.append(codecName(codePage));
        // Stateless: each decode call starts fresh, so bytes left over from one call do not change
        // the next.
        auto dec = std::make_shared<QStringDecoder>(m_codecNames.last().constData(),
                                                    QStringConverter::Flag::Stateless);
        if (!dec->isValid())
            dec.reset();
        it = m_decoders.insert(codePage, dec);
    }
    return it->get();
}

const std::array<char16_t, 256> *RtfReader::singleByteTable(int codePage)
{
    auto it = m_tables.constFind(codePage);
    if (it != m_tables.constEnd())
        return it->get();
    auto table = std::make_shared<std::array<char16_t, 256>>();
    QStringDecoder *dec = decoder(codePage);
    // A code page with no decoder uses the Windows-1252 table.
    if (!dec && codePage != 1252)
        return singleByteTable(1252);
    // All 256 bytes in one call: a decoder's error flag would stick across calls.
    char bytes[256];
    for (int b = 0; b < 256; ++b)
        bytes[b] = char(b);
    const QString all = dec ? dec->decode(QByteArrayView(bytes, 256)) : QString();
    for (int b = 0; b < 256; ++b)
        (*table)[b] = all.size() == 256 ? all.at(b).unicode() : char16_t(b);
    m_tables.insert(codePage, table);
    return table.get();
}

void RtfReader::appendChar(char16_t c)
{
    // Pending multibyte text goes first, so the characters stay in file order.
    if (!m_bytes.isEmpty())
        flushBytes();
    const QChar ch(c);
    appendText(QStringView(&ch, 1));
}

void RtfReader::appendLatin1(std::string_view text)
{
    switch (state().destination) {
    case Dest::Body:
        // Hidden text is dropped.
        if (state().hidden)
            break;
        prepareBody();
        // No line-end check is needed here: the bytes are all in 0x20..0x7F.
        m_run.append(QLatin1StringView(text.data(), qsizetype(text.size())));
        break;
    case Dest::FontTable:
        if (m_fontIndex >= 0)
            m_fonts[m_fontIndex].name.append(QLatin1StringView(text.data(), qsizetype(text.size())));
        break;
    case Dest::FieldInstruction:
    case Dest::QuoteMark:
    case Dest::StyleSheet:
        // These go through appendText, which applies the length cap.
        appendText(QString::fromLatin1(text.data(), qsizetype(text.size())));
        break;
    default:
        break;
    }
}

void RtfReader::appendText(QStringView text)
{
    if (text.isEmpty())
        return;
    const Dest dest = state().destination;
    // Short texts outside the body, each with a cap: no file makes them big.
    if (dest == Dest::FieldInstruction || dest == Dest::QuoteMark || dest == Dest::StyleSheet) {
        QString &into = dest == Dest::FieldInstruction ? m_fieldInstruction
                        : dest == Dest::QuoteMark      ? m_quoteAuthor
                                                       : m_styleName;
        // Capped at 8192 UTF-16 units; anything beyond that is silently dropped.
        if (into.size() < 8192)
            into.append(text.left(8192 - into.size()));
        return;
    }
    if ((dest != Dest::Body && dest != Dest::FontTable) || (dest == Dest::Body && state().hidden)
        || (dest == Dest::FontTable && m_fontIndex < 0))
        return;
    // Characters that would make a paragraph of their own in Qt end the line
    // here, where the line limit counts it, or are dropped.
    qsizetype start = 0;
    // The loop runs one step past the end, using a sentinel, so the last segment is written too.
    // For example, "ab", a line end, then "cd" gives "ab", a paragraph end, then "cd". Characters
    // that read as nothing are cut out.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const char16_t c = i < text.size() ? text.at(i).unicode() : u'\0';
        const bool lineEnd = TextFormat::readsAsLineEnd(c);
        if (i < text.size() && !lineEnd && !TextFormat::readsAsNothing(c))
            continue;
        if (i > start) {
            if (dest == Dest::Body) {
                prepareBody();
                m_run.append(text.sliced(start, i - start));
            } else {
                m_fonts[m_fontIndex].name.append(text.sliced(start, i - start));
            }
        }
        if (lineEnd && dest == Dest::Body)
            endParagraph();
        start = i + 1;
    }
}

// Before body text: make the block a pending \par promised, the tabs of
// finished cells, and start a new run when the formatting changed.
void RtfReader::prepareBody()
{
    if (m_pendingBreak) {
        m_pendingBreak = false;
        // Lines are counted when a block is really made, in both passes; the error message is set
        // once.
        if (++m_lines > m_limits.lines && m_tooMuch.isEmpty())
            m_tooMuch = QStringLiteral("The file has more than %1 lines.").arg(m_limits.lines);
        // A break becomes a block only when text follows, so a final \par leaves no empty line.
        // The new block takes the character format that was in force at the break.
        if (!m_counting)
            m_cursor.insertBlock(QTextBlockFormat(), m_breakFormat);
    }
    if (m_pendingTabs > 0) {
        // The tabs keep the format of the cells they end.
        if (!m_run.isEmpty() && !(m_runProps == m_tabProps))
            flushRun();
        if (m_run.isEmpty())
            m_runProps = m_tabProps;
        m_run.append(QString(m_pendingTabs, QLatin1Char('\t')));
        m_pendingTabs = 0;
    }
    const CharProps &props = state().chars;
    // If the new text's format differs from the run's, which may now be the tabs', that run is
    // written before a new one starts.
    if (m_run.isEmpty()) {
        m_runProps = props;
    } else if (!(m_runProps == props)) {
        flushRun();
        m_runProps = props;
    }
}

void RtfReader::flushRun()
{
    if (m_run.isEmpty())
        return;
    // Each run is counted in both passes, so the counting pass also refuses files with too many
    // format changes.
    if (++m_runs > m_limits.runs && m_tooMuch.isEmpty())
        m_tooMuch = QStringLiteral("The file changes its formatting more than %1 times.").arg(m_limits.runs);
    if (!m_counting)
        m_cursor.insertText(m_run, charFormat(m_runProps));
    // truncate keeps the buffer's capacity for the next run.
    m_run.truncate(0); // keeps the buffer for the next run
}

QTextCharFormat RtfReader::charFormat(const CharProps &props)
{
    // A linear search through at most 64 entries. startFont and endColour clear the cache, because
    // a format depends on the font and colour tables.
    for (const FormatCacheEntry &entry : std::as_const(m_formatCache)) {
        if (entry.props == props)
            return entry.format;
    }
    QTextCharFormat format;
    // A state with no font (-1) uses the default font.
    const int fontIndex = props.font >= 0 ? props.font : m_defaultFont;
    const auto font = m_fonts.constFind(fontIndex);
    if (font != m_fonts.constEnd() && !font->name.isEmpty())
        format.setFontFamilies({font->name});
    // Converts half-points to points, so \fs24 gives 12 pt.
    format.setFontPointSize(props.size / 2.0);
    if (props.bold)
        format.setFontWeight(QFont::Bold);
    if (props.italic)
        format.setFontItalic(true);
    // No \cf, a missing entry and an empty entry are the auto colour.
    if (props.colour >= 0 && props.colour < m_colours.size() && m_colours.at(props.colour).isValid())
        format.setForeground(m_colours.at(props.colour));
    if (props.code)
        TextFormat::setCode(format, true);
    if (props.link >= 0 && props.link < m_links.size())
        TextFormat::setLink(format, m_links.at(props.link));
    // When the cache is full, the oldest entry goes first.
    if (m_formatCache.size() >= 64)
        m_formatCache.removeFirst();
    m_formatCache.append({props, format});
    return format;
}

void RtfReader::endParagraph()
{
    if (!m_bytes.isEmpty())
        flushBytes();
    // Pending tabs and a pending break are made real first, so \par\par gives an empty paragraph,
    // and cells with no text after them still leave their tabs.
    if (m_pendingTabs > 0 || m_pendingBreak)
        prepareBody();
    flushRun();
    finishBlock();
    m_pendingBreak = true;
    // Kept both for the block that the next text will create and for the empty line's character
    // format.
    m_breakFormat = charFormat(state().chars);
}

TextFormat::ListKind RtfReader::paragraphList() const
{
    using TextFormat::ListKind;
    const ParaProps &para = state().para;
    // A \pn mark decides first; then \ls with the list tables.
    if (para.pnList)
        return para.pnNumbered ? ListKind::Numbered : ListKind::Bullet;
    if (para.listOverride <= 0)
        return ListKind::None;
    // A list level whose number format is "none" (255) shows no bullet;
    // 23 is a bullet, the others count (decimal, letters, roman...).
    const auto listId = m_overrides.constFind(para.listOverride);
    // An \ls that no override maps, a list id with no list entry, and a level with no format all
    // read as a bullet.
    if (listId == m_overrides.constEnd())
        return ListKind::Bullet;
    for (const ListInfo &list : m_lists) {
        if (list.listId == *listId) {
            // Level formats come from the \levelnfc words stored for this list.
            const int format = list.numberFormats.value(para.listLevel, 23);
            if (format == 255)
                return ListKind::None;
            return format == 23 ? ListKind::Bullet : ListKind::Numbered;
        }
    }
    return ListKind::Bullet;
}

// pandoc writes list items as a typed marker and a tab in a paragraph with a
// hanging indent ("\bullet\tab", "1.\tab"): take those as bullet paragraphs.
TextFormat::ListKind RtfReader::takeListMarker()
{
    using TextFormat::ListKind;
    // Only paragraphs with a hanging indent (negative \fi) are checked.
    if (state().para.firstIndent >= 0)
        return ListKind::None;
    const QTextBlock block = m_cursor.block();
    const QString text = block.text();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    // The tab must come after one to six characters of marker.
    if (tab <= 0 || tab > 6)
        return ListKind::None;
    const QStringView marker = QStringView(text).left(tab);
    bool isMarker = false;
    bool numbered = false;
    // A one-character marker must be one of the bullet-like characters listed here.
    if (marker.size() == 1) {
        const char16_t c = marker.at(0).unicode();
        isMarker = c == 0x2022 || c == 0x00B7 || c == 0x25E6 || c == 0x25AA || c == 0x2013
                   || c == '-' || c == '*' || c == 'o';
    } else {
        // A longer marker ends in '.' or ')' and is otherwise letters or digits, with an optional
        // leading '('. "12." and "(a)" are numbered; "1.2." is not a marker, because its inner '.'
        // is neither a letter nor a digit.
        const QChar last = marker.last();
        isMarker = last == QLatin1Char('.') || last == QLatin1Char(')');
        for (qsizetype i = 0; isMarker && i + 1 < marker.size(); ++i)
            isMarker = marker.at(i).isLetterOrNumber() || (i == 0 && marker.at(i) == QLatin1Char('('));
        numbered = isMarker;
    }
    if (!isMarker)
        return ListKind::None;
    // The marker and its tab are removed, since the list's own bullet or number takes their place.
    QTextCursor cut(m_document);
    cut.setPosition(block.position());
    cut.setPosition(block.position() + int(tab) + 1, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    return numbered ? ListKind::Numbered : ListKind::Bullet;
}

void RtfReader::finishBlock()
{
    // The counting pass changes nothing in the document.
    if (m_counting)
        return;
    using TextFormat::ListKind;
    ListKind list = paragraphList();
    if (list == ListKind::None)
        list = takeListMarker();
    QTextBlock block = m_cursor.block();
    // An empty first block has no character to carry a format, so the block's char format gets it
    // instead.
    if (block.blockNumber() == 0 && block.length() == 1)
        m_cursor.setBlockCharFormat(charFormat(state().chars));
    const ParaProps &para = state().para;
    if (para.quote > 0 || para.codeBlock) {
        QTextBlockFormat format = m_cursor.blockFormat();
        const QString author = para.author >= 0 && para.author < m_authors.size() ? m_authors.at(para.author) : QString();
        TextFormat::setQuote(format, para.quote, author);
        TextFormat::setCodeBlock(format, para.codeBlock);
        m_cursor.setBlockFormat(format);
    }
    if (list == ListKind::None) {
        // A paragraph that is no list item ends the current list, so the next list item starts a
        // new list.
        m_list = nullptr;
        return;
    }
    // QTextList::add marks every block already in the list as changed, so one
    // list of n items costs n*n/2 steps (a 40,000-item list took minutes). A
    // run of bullets is read as consecutive lists of a few items each: it
    // shows, converts and saves the same (any list is a bullet), in linear time.
    if (m_list && m_listKind == list && m_listItems < (list == ListKind::Numbered ? NumberedChunk : ListChunk)) {
        m_list->add(block);
        ++m_listItems;
    } else {
        QTextListFormat format;
        format.setStyle(list == ListKind::Numbered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
        format.setIndent(1);
        // createList makes the current block the new list's first item.
        m_list = m_cursor.createList(format);
        m_listKind = list;
        m_listItems = 1;
    }
}

void RtfReader::finishDocument()
{
    if (!m_bytes.isEmpty())
        flushBytes();
    // A row cut short: its last cell needs no tab after it.
    if (m_pendingTabs > 0 && --m_pendingTabs > 0)
        prepareBody();
    flushRun();
    // The last paragraph mark ends the last paragraph: no empty line after it.
    if (!m_pendingBreak)
        finishBlock();
    m_pendingBreak = false;
}

void RtfReader::startFont(int index)
{
    if (!m_bytes.isEmpty())
        flushBytes();
    // A full table still accepts a font index it already holds; redefining one starts its entry
    // afresh.
    if (m_fonts.size() >= m_limits.tableEntries && !m_fonts.contains(index)) {
        m_fontIndex = -1; // beyond the limit: text in it takes the default font
        return;
    }
    m_fontIndex = index;
    m_fonts.insert(index, Font());
    // Cached formats may name the old font, so the cache is cleared.
    m_formatCache.clear();
}

void RtfReader::endColour()
{
    // Once the table is full, the components are dropped and no entry is added, so a \cf past the
    // end reads as the auto colour.
    if (m_colours.size() >= m_limits.tableEntries) {
        m_red = m_green = m_blue = -1;
        return;
    }
    // An entry with no components is an invalid QColor, which charFormat treats as the auto
    // colour.
    if (m_red < 0 && m_green < 0 && m_blue < 0)
        m_colours.append(QColor()); // no components: the auto colour
    else
        m_colours.append(QColor(qMax(0, m_red), qMax(0, m_green), qMax(0, m_blue)));
    m_red = m_green = m_blue = -1;
    // Cached formats may use the colour table, so the cache is cleared.
    m_formatCache.clear();
}

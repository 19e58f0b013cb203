#pragma once

#include "rtftokenizer.h"
#include "textformat.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

#include <array>
#include <memory>
#include <string_view>

class QStringDecoder;
class QTextDocument;
class QTextList;

// Reads RTF into a QTextDocument as the program's documents are made (see
// textformat.h): text, bold, italic, colour, font name and size per character,
// one block per line, a list kind per paragraph (bullet or numbered), links
// from HYPERLINK fields (safe addresses only; others leave their text), code
// from a code character style, and the quote and code-block marks RtfWriter
// writes. Everything else in the
// file (pictures, tables' layout, headers, styles...) is skipped; tables read
// as text, a tab between cells and a line per row.
class RtfReader
{
public:
    // Deeper nesting than this is refused: no real producer comes near it.
    static constexpr int MaxDepth = 1024;

    // What one document may hold, so that no file can take the memory and time
    // of a document without bounds (each line costs Qt about 100 bytes, each
    // change of formatting about 60). A long post has some thousand lines and
    // some ten thousand runs.
    struct Limits {
        qsizetype lines = 2'000'000;
        qsizetype runs = 4'000'000;
        qsizetype tableEntries = 65'536; // fonts, colours, lists, list overrides
    };

    struct Result {
        bool ok = false;
        QString error;
        qsizetype position = 0; // byte offset the error refers to
    };

    RtfReader();
    explicit RtfReader(const Limits &limits);
    ~RtfReader();
    RtfReader(const RtfReader &) = delete;
    RtfReader &operator=(const RtfReader &) = delete;

    // Replaces `document`'s content with what `data` holds. Truncated files and
    // unbalanced braces load what they hold.
    Result read(QByteArrayView data, QTextDocument *document);

    // Where text and control words of a group go (public for the word table).
    enum class Destination : quint8 {
        Body,
        FontTable,
        ColourTable,
        ListTable,
        ListOverrideTable,
        Pn,        // the rich edit control's paragraph numbering
        StyleSheet,
        FieldInstruction,
        QuoteMark, // RtfWriter's quote level and author
        Skip,      // ignored, groups inside included
    };

private:
    struct CharProps {
        int font = -1;
        int size = 24; // half-points; RTF's default is 12 pt
        int colour = -1; // \cf index; -1 for none (the auto colour)
        bool bold = false;
        bool italic = false;
        bool code = false;
        int link = -1; // index in m_links
        bool operator==(const CharProps &) const = default;
    };

    struct ParaProps {
        int listOverride = 0; // \lsN, 0 for none
        int listLevel = 0;
        int firstIndent = 0;
        bool pnList = false;  // a \pn paragraph (rich edit, WordPad)
        bool pnNumbered = false;
        int quote = 0;
        int author = -1; // index in m_authors
        bool codeBlock = false;
    };

    struct State {
        CharProps chars;
        ParaProps para;
        Destination destination = Destination::Body;
        int uc = 1;
        bool starred = false; // \* seen: an unknown word skips the group
        bool hidden = false;  // \v
    };

    struct Font {
        QString name;
        int codePage = 0; // 0: the document's
    };

    struct ListInfo {
        int listId = 0;
        QHash<int, int> numberFormats; // level -> \levelnfc
    };

    void handleWord(const RtfTokenizer::Token &token);
    void handleSymbol(char symbol);
    void handleText(std::string_view bytes);
    void handleHexByte(int byte);
    void reset();
    Result readInto(QByteArrayView data, QTextDocument *document);
    void groupStart();
    void groupEnd();

    bool consumeShadow();
    void addBytes(std::string_view bytes);
    void flushBytes();
    void decodeBytes(const char *bytes, qsizetype count);
    void appendText(QStringView text);
    void appendLatin1(std::string_view text);
    void appendChar(char16_t c);
    void prepareBody();
    void flushRun();
    void endParagraph();
    void finishBlock();
    void finishDocument();
    TextFormat::ListKind paragraphList() const;
    void endFieldInstruction();
    static QString hyperlinkAddress(const QString &instruction);
    TextFormat::ListKind takeListMarker();

    void startFont(int index);
    void endColour();

    int currentCodePage() const;
    const std::array<char16_t, 256> *singleByteTable(int codePage);
    QStringDecoder *decoder(int codePage);
    QTextCharFormat charFormat(const CharProps &props);

    State &state() { return m_stack.last(); }
    const State &state() const { return m_stack.last(); }

    QList<State> m_stack;
    QTextDocument *m_document = nullptr;
    QTextCursor m_cursor;

    int m_docCodePage = 1252;
    int m_defaultFont = 0; // \deff; font 0 when a file names none
    int m_shadow = 0;       // bytes still to skip after \uN
    bool m_ended = false;   // the outermost group has closed
    bool m_tooDeep = false;
    QString m_tooMuch;      // the limit the file went beyond
    Limits m_limits;
    qsizetype m_lines = 1;
    qsizetype m_runs = 0;
    qsizetype m_errorPos = 0;

    QHash<int, Font> m_fonts;
    int m_fontIndex = -1;   // the font table entry being read
    QList<QColor> m_colours; // index 0 may be the auto colour (invalid)
    int m_red = -1, m_green = -1, m_blue = -1;

    QString m_fieldInstruction;
    QStringList m_links;
    QString m_styleName;
    int m_charStyle = -1;   // the \cs entry of the style sheet being read
    QSet<int> m_codeStyles;
    QString m_quoteAuthor;
    int m_quoteLevel = 1;
    QStringList m_authors;

    QList<ListInfo> m_lists;
    QHash<int, int> m_overrides; // \ls -> \listid
    int m_overrideListId = 0;
    int m_levelIndex = 0;

    QByteArray m_bytes;     // undecoded 8-bit text
    QString m_run;          // body text waiting for its format
    CharProps m_runProps;
    bool m_runOpen = false;

    bool m_pendingBreak = false; // a \par whose new block is made only if more follows
    // Reading only to count lines and runs: nothing goes into the document.
    bool m_counting = false;
    QTextCharFormat m_breakFormat;
    int m_pendingTabs = 0;       // \cell tabs, the last of a row dropped
    CharProps m_tabProps;
    QTextList *m_list = nullptr;  // the list the previous block joined
    TextFormat::ListKind m_listKind = TextFormat::ListKind::None;
    int m_listItems = 0;          // blocks in m_list

    QHash<int, std::shared_ptr<std::array<char16_t, 256>>> m_tables;
    QHash<int, std::shared_ptr<QStringDecoder>> m_decoders;
    QList<QByteArray> m_codecNames;
    struct FormatCacheEntry {
        CharProps props;
        QTextCharFormat format;
    };
    QList<FormatCacheEntry> m_formatCache;
};

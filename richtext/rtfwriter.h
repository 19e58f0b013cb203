#pragma once

#include <QByteArray>
#include <QFont>
#include <QTextFormat>

#include "textformat.h"
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTextDocument>
#include <QString>
#include <QStringList>

class QIODevice;
class QTextBlock;
class QTextDocument;
class QTextFormat;

// Writes a document as 7-bit RTF that the rich edit control (WordPad), Word and
// LibreOffice read: per run \b \i \cfN \fN \fsN, Windows-1252 characters as
// \'hh and all others as \uN?, bullets and numbers the rich edit way. Links are
// HYPERLINK fields; code is a monospace font in the "Source Text" character
// style; a quote is indented by \li. What RTF has no word for goes in
// destinations other readers skip: {\*\qvquoteN author} (the quote's level and
// author) and {\*\qvcodeblock}. What RtfReader reads back is the same text,
// formatting, paragraph kinds and line-break formats.
//
// Sizes are stored as RTF half-points: a size between two half-points is
// written as the nearer one, halves rounded up (9.75 pt -> 10 pt, 8.25 pt ->
// 8.5 pt), and reads back as that size on every later save.
class RtfWriter
{
public:
    // What the writer reads of a document. Taking it is a fraction of the
    // writing, and it needs nothing of the document afterwards: it is taken on
    // the document's thread and the RTF made on another.
    struct Snapshot {
        struct Run {
            int format = -1;
            int position = 0; // from its paragraph's start
            int length = 0;
        };
        // Run positions count from their paragraph, so that an edit moves
        // only the paragraphs after it, not each of their runs.
        struct Paragraph {
            TextFormat::Paragraph kind;
            int position = 0; // in text
            int breakFormat = -1; // the format of the break after it; -1 for the last
            qsizetype firstRun = 0;
            qsizetype runCount = 0;
            bool operator==(const Paragraph &) const = default;
        };
        QFont defaultFont;
        QList<QTextFormat> formats;
        QString text; // the document's raw text
        QList<Paragraph> paragraphs;
        QList<Run> runs;
    };
    static Snapshot snapshot(const QTextDocument &document);
    // `block` as a snapshot's paragraph whose runs are appended to `runs`,
    // itself holding the runs from `runBase` on; with `text`, the runs' text
    // is appended there.
    static Snapshot::Paragraph readParagraph(const QTextBlock &block, QList<Snapshot::Run> &runs,
                                             qsizetype runBase = 0, QString *text = nullptr);

    explicit RtfWriter(const QTextDocument &document);
    explicit RtfWriter(Snapshot snapshot);

    // False when the device refuses the data; errorString() says why.
    bool write(QIODevice *device);
    QString errorString() const { return m_error; }

    static int halfPoints(double pointSize);

private:
    struct Props {
        int font = -1;
        int size = -1;
        int colour = -1; // colour table index, 0 for auto
        bool bold = false;
        bool italic = false;
        bool operator==(const Props &) const = default;
    };
    // What a run is besides its look: a link's address, code. Each is a group
    // of its own around the runs that share it.
    struct Span {
        QString link;
        bool code = false;
    };

    const Props &props(int formatIndex);
    const Span &span(int formatIndex);
    int fontIndex(const QString &family);
    void writeParagraphStart(const TextFormat::Paragraph &kind, bool changed, int number);
    void openSpan(const Span &next);
    void closeSpans(bool link);
    void writeHeader();
    void writeProps(const Props &next);
    void writeText(QStringView text);
    void writeEscaped(QStringView text, bool fontName);
    bool flush(bool force);

    const Snapshot m_snapshot;
    QIODevice *m_device = nullptr;
    QByteArray m_out;
    QString m_error;

    QString m_defaultFamily;
    double m_defaultSize = 12;
    QList<QTextFormat> m_formats;
    QHash<int, Props> m_props;
    QHash<int, Span> m_spans;
    QStringList m_fonts;
    QList<quint32> m_colours; // table entries after the auto colour
    int m_symbolFont = -1;
    int m_codeFont = -1;
    Props m_current;
    bool m_haveCurrent = false;
    // The open link field and code group, and the formatting in force
    // outside each (a group's end takes its own back).
    QString m_openLink;
    bool m_codeOpen = false;
    Props m_outsideLink;
    bool m_haveOutsideLink = false;
    Props m_outsideCode;
    bool m_haveOutsideCode = false;
};

// A snapshot of one document kept up to date as it changes: take() re-reads
// only the paragraphs changed since the last take and reuses the rest, so
// taking a draft of a long post while typing costs about the same as of a
// short one. Whatever it cannot follow for sure (counts Qt reports that do
// not add up, another document) makes the next take a whole one.
class KeptSnapshot
{
public:
    KeptSnapshot() = default;
    ~KeptSnapshot();
    KeptSnapshot(const KeptSnapshot &) = delete;
    KeptSnapshot &operator=(const KeptSnapshot &) = delete;

    // Follows `document` from now on; nullptr follows none. False when it
    // already followed `document`, and nothing changes.
    bool follow(const QTextDocument *document);
    const QTextDocument *document() const { return m_document; }

    // The document as it is now, as RtfWriter::snapshot() reads it.
    RtfWriter::Snapshot take();
    // Whether the last take read the whole document.
    bool lastTakeWasWhole() const { return m_lastWhole; }

private:
    void changed(int position, int removed, int added);
    bool update();
    // The paragraph whose text (with the break after it) holds `position`.
    qsizetype paragraphAt(int position) const;

    QPointer<const QTextDocument> m_document;
    QMetaObject::Connection m_connection;
    RtfWriter::Snapshot m_shot;
    bool m_valid = false;
    bool m_lastWhole = true;
    // What changed since m_shot: [m_from, m_to) of m_shot's text is now
    // [m_from, m_to + m_delta) of the document's.
    bool m_dirty = false;
    int m_from = 0;
    int m_to = 0;
    int m_delta = 0;
};

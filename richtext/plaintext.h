#pragma once

#include <QByteArray>
#include <QString>
#include <QStringConverter>

#include <optional>

class QTextDocument;

// The editor's Text: the lines of a document joined by CR LF, and plain text
// files read as lines.
namespace PlainText {

// The document's lines joined by CR LF.
QString fromDocument(const QTextDocument &document);

// UTF-16 or UTF-32 after their BOM; otherwise UTF-8 (a BOM is dropped) in
// which every byte that is not part of a valid sequence is a Windows-1252
// character, so one stray 8-bit byte does not turn the rest into mojibake.
QString decode(const QByteArray &data);

// The Unicode encoding a BOM at the start of `data` names, and the BOM's
// length; nothing when there is none.
struct Bom {
    QStringConverter::Encoding encoding;
    qsizetype length;
};
std::optional<Bom> byteOrderMark(QByteArrayView data);

// More lines than this are refused, as in RTF files (see RtfReader::Limits).
constexpr qsizetype MaxLines = 2'000'000;

// Replaces the document's content; CR LF, LF, CR, U+2028 and U+2029 each end
// a line; control characters other than tab and Qt's frame markers are
// dropped. False, with the reason and the document untouched, beyond MaxLines.
bool toDocument(const QString &text, QTextDocument *document, QString *error);

} // namespace PlainText

#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// The editor's Text: the lines of a document joined by CR LF, and plain text
// files read as lines.
namespace PlainText {

// The document's lines joined by CR LF.
QString fromDocument(const QTextDocument &document);

// UTF-8 when the bytes are valid UTF-8 (a BOM is dropped), else Windows-1252.
QString decode(const QByteArray &data);

// More lines than this are refused, as in RTF files (see RtfReader::Limits).
constexpr qsizetype MaxLines = 2'000'000;

// Replaces the document's content; CR LF, LF, CR, U+2028 and U+2029 each end
// a line; control characters other than tab and Qt's frame markers are
// dropped. False, with the reason and the document untouched, beyond MaxLines.
bool toDocument(const QString &text, QTextDocument *document, QString *error);

} // namespace PlainText

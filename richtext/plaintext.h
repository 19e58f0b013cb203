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

// Replaces the document's content; CR LF, LF and CR each end a line.
void toDocument(const QString &text, QTextDocument *document);

} // namespace PlainText

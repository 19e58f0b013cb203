#pragma once

#include "rtfwriter.h"

#include <QString>

class QTextDocument;

// Loading and saving a document as RTF (type 0) or plain text (type 1).
namespace RichTextFile {

enum Type { Rtf = 0, PlainText = 1 };

struct Result {
    bool ok = false;
    QString error; // the reason, for a message that also names the path
    int type = Rtf; // how a loaded file was read: RTF, or plain text
};

// Replaces `document`'s content. A type-0 file that does not begin with
// "{\rtf" loads as plain text. On failure the document may be partly filled:
// callers load into a fresh document and keep theirs on failure.
Result load(const QString &path, int type, QTextDocument *document);
Result save(const QString &path, int type, const QTextDocument &document);
// Saves as RTF what was taken of a document: on any thread.
Result saveRtf(const QString &path, const RtfWriter::Snapshot &snapshot);

} // namespace RichTextFile

#include "plaintext.h"

#include "textfile.h"
#include "textformat.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace PlainText {

QString fromDocument(const QTextDocument &document)
{
    QString text;
    text.reserve(document.characterCount() + document.blockCount());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            text += QLatin1String("\r\n");
        text += block.text();
    }
    return text;
}

QString decode(const QByteArray &data)
{
    QByteArrayView bytes(data);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return TextFile::decode(data);
    return text;
}

bool toDocument(const QString &text, QTextDocument *document, QString *error)
{
    // Every line end counts, a last one too: "a\r\n" is a line and an empty line,
    // as the editor's Text shows it. CR LF is one end; U+2028 and U+2029 end a
    // line too.
    const auto lineEnd = [&text](qsizetype i) -> qsizetype { // length of the end at i, or 0
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') || TextFormat::readsAsLineEnd(c.unicode()))
            return 1;
        if (c != QLatin1Char('\r'))
            return 0;
        return (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
    };
    qsizetype ends = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const qsizetype n = lineEnd(i)) {
            ++ends;
            i += n - 1;
        }
    }
    if (ends >= MaxLines) {
        *error = QStringLiteral("The file has more than %1 lines.").arg(MaxLines);
        return false;
    }

    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    document->clear();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // A line without the characters Qt would split it at, or that are no text.
    const auto insertLine = [&cursor](QStringView line) {
        QString clean;
        qsizetype start = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (!TextFormat::readsAsNothing(line.at(i).unicode()))
                continue;
            clean += line.sliced(start, i - start);
            start = i + 1;
        }
        if (start == 0) {
            cursor.insertText(line.toString());
            return;
        }
        clean += line.sliced(start);
        cursor.insertText(clean);
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const qsizetype n = i < text.size() ? lineEnd(i) : 1;
        if (n == 0)
            continue;
        if (start > 0)
            cursor.insertBlock();
        if (i > start)
            insertLine(QStringView(text).sliced(start, i - start));
        start = i + n;
        i += n - 1;
    }
    cursor.endEditBlock();
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
    return true;
}

} // namespace PlainText

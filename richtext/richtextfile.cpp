#include "richtextfile.h"

#include "textfile.h"

#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>

// Plain text only for now; RTF reading and writing come with the RTF codec.
namespace RichTextFile {

Result load(const QString &path, int type, QTextDocument *document)
{
    Q_UNUSED(type);
    Result result;
    QByteArray data;
    if (!TextFile::readBytes(path, &data, &result.error))
        return result;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = TextFile::decode(data);
    document->clear();
    QTextCursor cursor(document);
    const QStringList lines = TextFile::splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(lines.at(i));
    }
    result.ok = true;
    return result;
}

Result save(const QString &path, int type, const QTextDocument &document)
{
    Q_UNUSED(type);
    Result result;
    QString text = document.toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    result.ok = TextFile::writeBytes(path, text.toUtf8(), &result.error);
    return result;
}

} // namespace RichTextFile

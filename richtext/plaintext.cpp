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

std::optional<Bom> byteOrderMark(QByteArrayView data)
{
    // UTF-32 LE's BOM begins with UTF-16 LE's: it is looked at first.
    static const struct {
        QByteArrayView bytes;
        QStringConverter::Encoding encoding;
    } marks[] = {
        {QByteArrayView("\xFF\xFE\x00\x00", 4), QStringConverter::Utf32LE},
        {QByteArrayView("\x00\x00\xFE\xFF", 4), QStringConverter::Utf32BE},
        {QByteArrayView("\xFF\xFE", 2), QStringConverter::Utf16LE},
        {QByteArrayView("\xFE\xFF", 2), QStringConverter::Utf16BE},
        {QByteArrayView("\xEF\xBB\xBF", 3), QStringConverter::Utf8},
    };
    for (const auto &mark : marks)
        if (data.startsWith(mark.bytes))
            return Bom{mark.encoding, mark.bytes.size()};
    return std::nullopt;
}

namespace {

// The length of the valid UTF-8 sequence at `p` (no overlong forms, no
// surrogates, nothing above U+10FFFF), 0 when there is none.
int sequenceLength(const uchar *p, const uchar *end)
{
    const uchar b = p[0];
    int length;
    uchar low = 0x80, high = 0xBF; // the second byte's range
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (end - p < length || p[1] < low || p[1] > high)
        return 0;
    for (int k = 2; k < length; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    return length;
}

// UTF-8 whose invalid bytes are each read as Windows-1252.
QString decodeMixed(QByteArrayView bytes)
{
    static const QString windows1252 = [] {
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        QString table;
        // Byte by byte: the bytes Windows-1252 leaves undefined come back as
        // the Latin-1 control of that number.
        for (int b = 0; b < 256; ++b)
            table += TextFile::decode(all.mid(b, 1));
        return table;
    }();
    QString text;
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const uchar *end = p + bytes.size();
    while (p < end) {
        const uchar *run = p;
        int length;
        while (p < end && (length = sequenceLength(p, end)) > 0)
            p += length;
        if (p > run)
            text += QString::fromUtf8(reinterpret_cast<const char *>(run), p - run);
        if (p < end)
            text += windows1252[*p++];
    }
    return text;
}

} // namespace

QString decode(const QByteArray &data)
{
    QByteArrayView bytes(data);
    const std::optional<Bom> bom = byteOrderMark(bytes);
    if (bom)
        bytes = bytes.sliced(bom->length);
    if (bom && bom->encoding != QStringConverter::Utf8) {
        // What does not decode becomes U+FFFD: there is no byte to keep.
        QStringDecoder decoder(bom->encoding, QStringDecoder::Flag::Stateless);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return decodeMixed(bytes);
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

#include "richtextfile.h"

#include "plaintext.h"
#include "rtfreader.h"
#include "rtfwriter.h"
#include "textfile.h"

#include <QTextDocument>

namespace RichTextFile {

namespace {

// Rich edit's own test: a file is RTF when it starts with "{\rtf". A BOM in
// front is allowed: some converters write one, and an editor that saved RTF
// as UTF-16 leaves 7-bit text that reads as RTF once decoded.
bool looksLikeRtf(QByteArray *data)
{
    const std::optional<PlainText::Bom> bom = PlainText::byteOrderMark(*data);
    if (!bom)
        return data->startsWith("{\\rtf");
    if (bom->encoding == QStringConverter::Utf8)
        return QByteArrayView(*data).sliced(bom->length).startsWith("{\\rtf");
    const QString text = PlainText::decode(*data);
    if (!text.startsWith(QLatin1String("{\\rtf")))
        return false;
    *data = TextFile::encode(text);
    return true;
}

} // namespace

Result load(const QString &path, int type, QTextDocument *document)
{
    Result result;
    QByteArray data;
    if (!TextFile::readBytes(path, &data, &result.error))
        return result;
    if (type == Rtf && looksLikeRtf(&data)) {
        RtfReader reader;
        const RtfReader::Result read = reader.read(data, document);
        result.ok = read.ok;
        result.error = read.error;
        return result;
    }
    result.type = RichTextFile::PlainText;
    result.ok = PlainText::toDocument(PlainText::decode(data), document, &result.error);
    return result;
}

Result save(const QString &path, int type, const QTextDocument &document)
{
    Result result;
    if (type != Rtf) {
        const QByteArray text = PlainText::fromDocument(document).toUtf8();
        result.ok = TextFile::writeBytes(path, text, &result.error);
        return result;
    }
    return saveRtf(path, RtfWriter::snapshot(document));
}

Result saveRtf(const QString &path, const RtfWriter::Snapshot &snapshot)
{
    Result result;
    // Streams through the one crash-safe writer: the earlier file stays
    // until every byte is on the disk.
    result.ok = TextFile::save(
        path,
        [&snapshot](QIODevice *device, QString *error) {
            RtfWriter writer(snapshot);
            if (writer.write(device))
                return true;
            *error = writer.errorString();
            return false;
        },
        &result.error);
    return result;
}

} // namespace RichTextFile

#include "textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace TextFile {

namespace {
constexpr auto Codec = "windows-1252";
}

QString decode(const QByteArray &bytes)
{
    QStringDecoder decoder(Codec);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QByteArray encode(const QString &text)
{
    QStringEncoder encoder(Codec);
    return encoder.encode(text);
}

bool canEncode(const QString &text)
{
    QStringEncoder encoder(Codec);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return false;
    // ICU replaces some unmapped characters with '?' without raising an error.
    return decode(bytes) == text;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool readBytes(const QString &path, QByteArray *data, QString *error, qint64 maxSize)
{
    QString ignored;
    if (!error)
        error = &ignored;
    const QFileInfo info(path);
    if (info.isDir()) {
        *error = QStringLiteral("It is a folder, not a file.");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.size() > maxSize) {
        *error = QStringLiteral("The file is larger than %1 MB.").arg(maxSize / (1024 * 1024));
        return false;
    }
    *data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    return true;
}

ReadResult readLines(const QString &path)
{
    ReadResult result;
    QByteArray data;
    if (!readBytes(path, &data, &result.error))
        return result;
    result.lines = splitLines(decode(data));
    result.ok = true;
    return result;
}

bool writeBytes(const QString &path, const QByteArray &data, QString *error)
{
    QString ignored;
    if (!error)
        error = &ignored;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool writeLines(const QString &path, const QStringList &lines, QString *error)
{
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1String("\r\n");
    return writeBytes(path, encode(text), error);
}

QString wholeNumber(qint64 value)
{
    return (value < 0 ? QString::number(value) : QLatin1Char(' ') + QString::number(value))
           + QLatin1Char(' ');
}

} // namespace TextFile
